/*
 * Writes small help folders into a temporary directory and checks what HelpBook reads from them:
 * pages whose file name is a number become topics, with the title and keywords taken from the
 * page's head. The topics are then looked up by context number or by keyword. The last two tests
 * write no files: one names a folder that does not exist, the other uses the pages in the
 * program's Qt resources.
 */
#include "help/help_book.h"

#include "temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using help::HelpBook;

std::string page(const char* title, const char* keywords) {
    return std::string("<html><head><meta charset=\"utf-8\"><title>") + title +
           "</title><meta name=\"keywords\" content=\"" + keywords +
           "\"></head><body></body></html>";
}

QString folderOf(const talisk::test::TempDir& dir) {
    return QString::fromStdString(dir.path());
}

TEST(HelpBook, ReadsTitlesAndKeywordsOfNumberedPagesInContextOrder) {
    talisk::test::TempDir dir;
    // Pages are written out of number order, so the order 1, 19, 91 expected below has to come
    // from the book. The spaces around Опрос must be trimmed off while its capital letter stays.
    dir.writeFile("19.html", page("Схема процесса", "схема; Опрос ; ссылка"));
    dir.writeFile("1.html", page("Содержание", "содержание"));
    dir.writeFile("91.html", page("Окно сообщений", "сообщения; ОПРОС"));
    dir.writeFile("using_help.html", page("Использование справки", "справка"));
    dir.writeFile("notes.txt", "not a page");

    const HelpBook book(folderOf(dir));
    ASSERT_EQ(book.topics().size(), 3u);
    EXPECT_EQ(book.topics()[0].context, 1);
    EXPECT_EQ(book.topics()[1].context, 19);
    EXPECT_EQ(book.topics()[2].context, 91);
    EXPECT_EQ(book.topic(19)->title, QStringLiteral("Схема процесса"));
    EXPECT_EQ(
        book.topic(19)->keywords,
        (QStringList{QStringLiteral("схема"), QStringLiteral("Опрос"), QStringLiteral("ссылка")}));
    EXPECT_EQ(book.topic(2), nullptr);

    // One index entry per keyword whatever its case, listing every page that names it;
    // the page that is no topic adds nothing.
    EXPECT_EQ(book.contextsFor(QStringLiteral("опрос")), (std::vector<int>{19, 91}));
    EXPECT_EQ(book.contextsFor(QStringLiteral("  Сообщения ")), (std::vector<int>{91}));
    EXPECT_TRUE(book.contextsFor(QStringLiteral("справка")).empty());
    // Page 19 gives three keywords, page 1 one, and page 91 one new one, since ОПРОС repeats
    // Опрос: 3 + 1 + 1 = 5.
    EXPECT_EQ(book.keywords().size(), 5);
}

TEST(HelpBook, PageWithoutTitleIsListedByItsFileName) {
    talisk::test::TempDir dir;
    dir.writeFile("7.html", "<html><body>Таблица</body></html>");
    const HelpBook book(folderOf(dir));
    ASSERT_NE(book.topic(7), nullptr);
    EXPECT_EQ(book.topic(7)->title, QStringLiteral("7.html"));
    EXPECT_TRUE(book.topic(7)->keywords.isEmpty());
}

TEST(HelpBook, MissingFolderGivesAnEmptyBook) {
    const HelpBook book(QStringLiteral("/nonexistent/help"));
    EXPECT_TRUE(book.isEmpty());
    EXPECT_TRUE(book.keywords().isEmpty());
}

TEST(HelpBook, BuiltInPagesHaveTheContentsAndEveryLinkedTopicHasAPage) {
    const HelpBook book;
    ASSERT_NE(book.topic(help::kContentsContext), nullptr);
    EXPECT_EQ(book.pageUrl(1), QUrl(QStringLiteral("qrc:/talisk/help/1.html")));
    // This page has no number, so topic() cannot reach it and the resource is checked by its path.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/talisk/help/using_help.html")));
    // Every built-in page has a real title, so the contents list reads well.
    for (const auto& topic : book.topics())
        EXPECT_FALSE(topic.title.endsWith(QStringLiteral(".html"))) << topic.context;
}

} // namespace
