#include "help/caption_width.h"
#include "help/help_window.h"

#include "temp_dir.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

using help::HelpBook;
using help::HelpWindow;

// QTest::keyClicks knows only Latin keys; Cyrillic is typed as key events carrying text.
void typeText(QWidget* widget, const QString& text) {
    // The key code is 0 because a line edit inserts the text an event carries. One event goes out
    // per UTF-16 unit, which is one letter for Cyrillic.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

class HelpWindowTest : public ::testing::Test {
protected:
    HelpWindowTest() {
        dir.writeFile("1.html",
                      "<html><head><title>Содержание</title></head><body>"
                      "<a href=\"19.html\">Схема</a> <a href=\"5.html\">Нет</a></body></html>");
        dir.writeFile("19.html", "<html><head><title>Схема процесса</title>"
                                 "<meta name=\"keywords\" content=\"схема; опрос\"></head>"
                                 "<body>Схема</body></html>");
        dir.writeFile("91.html", "<html><head><title>Окно сообщений</title>"
                                 "<meta name=\"keywords\" content=\"сообщения; опрос\"></head>"
                                 "<body>Сообщения</body></html>");
        // The book is made after the pages are written, so it finds them whenever it reads the
        // folder.
        window = std::make_unique<HelpWindow>(HelpBook(QString::fromStdString(dir.path())));
    }

    QTextBrowser* page() const {
        return window->findChild<QTextBrowser*>(QStringLiteral("txtPage"));
    }
    template <typename T> T* child(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    // Declared before the window so that it is destroyed after it: the folder outlives the book
    // that was opened on it.
    talisk::test::TempDir dir;
    std::unique_ptr<HelpWindow> window;
};

TEST_F(HelpWindowTest, TopicShowsItsPageAndMarksItInTheContents) {
    window->showTopic(19);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->currentContext(), 19);
    EXPECT_TRUE(page()->toPlainText().contains(QStringLiteral("Схема")));
    EXPECT_EQ(child<QListWidget>("lstContents")->currentItem()->text(),
              QStringLiteral("Схема процесса"));
}

TEST_F(HelpWindowTest, TopicWithoutPageSaysSo) {
    window->showTopic(66);
    // -1 stands for no current topic; the number asked for survives only in the message, checked
    // below.
    EXPECT_EQ(window->currentContext(), -1);
    EXPECT_TRUE(page()->toPlainText().contains(QStringLiteral("не найден")));
    EXPECT_TRUE(page()->toPlainText().contains(QStringLiteral("66")));
}

TEST_F(HelpWindowTest, LinksOpenTopicsAndBackReturns) {
    window->showContents();
    ASSERT_EQ(window->currentContext(), 1);
    // Emitting the signal follows a link without having to find its place in the laid-out text.
    // The URL is relative, as in the page's own markup.
    Q_EMIT page()->anchorClicked(QUrl(QStringLiteral("19.html")));
    EXPECT_EQ(window->currentContext(), 19);
    auto* back = child<QPushButton>("cmdBack");
    ASSERT_TRUE(back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(window->currentContext(), 1);
    // The contents page links to 5.html, but the fixture writes no such page.
    Q_EMIT page()->anchorClicked(QUrl(QStringLiteral("5.html")));
    EXPECT_TRUE(page()->toPlainText().contains(QStringLiteral("не найден")));
}

TEST_F(HelpWindowTest, KeywordSearchFindsTopicsByFirstLetters) {
    window->showKeywordSearch();
    auto* keyword = child<QLineEdit>("edtKeyword");
    ASSERT_TRUE(keyword);
    // Capitals are typed on purpose: the keyword is stored as опрос, so the match on first letters
    // must ignore case.
    typeText(keyword, QStringLiteral("ОП"));
    EXPECT_EQ(child<QListWidget>("lstKeywords")->currentItem()->text(), QStringLiteral("опрос"));
    auto* topics = child<QListWidget>("lstKeywordTopics");
    ASSERT_EQ(topics->count(), 2);
    EXPECT_EQ(topics->item(0)->text(), QStringLiteral("Схема процесса"));
    EXPECT_EQ(topics->item(1)->text(), QStringLiteral("Окно сообщений"));
    // The second row is chosen so that Return has to open the selected topic, 91, and not simply
    // the first one, 19.
    topics->setCurrentRow(1);
    QTest::keyClick(keyword, Qt::Key_Return);
    EXPECT_EQ(window->currentContext(), 91);

    keyword->clear();
    typeText(keyword, QStringLiteral("яя"));
    // No keyword starts with these letters, so the earlier selection and its two topics must both
    // go.
    EXPECT_EQ(child<QListWidget>("lstKeywords")->currentItem(), nullptr);
    EXPECT_EQ(topics->count(), 0);
}

// F1 in a modal dialog: the help opens over the dialog and answers the mouse while the
// dialog stays open (a window the dialog blocks would drop the click).
TEST_F(HelpWindowTest, HelpFromAModalDialogTakesClicksWhileTheDialogStaysOpen) {
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Текст"));
    int shownUnderDialog = -1;
    bool dialogStillOpen = false;
    QTimer::singleShot(0, &dialog, [&] {
        window->showTopic(19);
        auto* contents = child<QListWidget>("lstContents");
        QListWidgetItem* messages =
            contents->findItems(QStringLiteral("Окно сообщений"), Qt::MatchExactly).value(0);
        if (messages != nullptr) {
            // Through the window system, as a person's click comes: a blocked window drops it.
            const QPoint at = contents->viewport()->mapTo(
                window.get(), contents->visualItemRect(messages).center());
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        }
        shownUnderDialog = window->currentContext();
        dialogStillOpen = dialog.isVisible();
        dialog.accept();
    });
    dialog.exec();
    EXPECT_TRUE(dialogStillOpen);
    EXPECT_EQ(shownUnderDialog, 91);
}

// The width a box needs for its caption: the whole caption in a bold title font, and room
// for the title bar's buttons.
TEST(CaptionWidth, HoldsTheWholeCaptionInBoldAndTheTitleBarsButtons) {
    QWidget box;
    box.setWindowTitle(QStringLiteral("О программе Talisk Process Manager"));
    QFont bold = box.font();
    bold.setBold(true);
    const int caption = QFontMetrics(bold).horizontalAdvance(box.windowTitle());
    EXPECT_GT(help::CaptionWidth(box), caption + 100);
}

TEST(HelpWindowEmpty, BookWithoutPagesSaysTheHelpIsMissing) {
    HelpWindow window{HelpBook(QStringLiteral("/nonexistent/help"))};
    window.showContents();
    const auto* page = window.findChild<QTextBrowser*>(QStringLiteral("txtPage"));
    EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("Справка не найдена")));
}

} // namespace
