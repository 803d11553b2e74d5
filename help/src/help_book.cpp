/*
 * Reads a folder of HTML help pages once, in the constructor, and answers lookups from memory
 * afterwards. Each numbered page passes through pageText, titleOf and keywordsOf into topics_, and
 * its keywords also go into index_ under their lower-case form. Page addresses are built from
 * folder_ alone, without checking that the page exists.
 */
#include "help/help_book.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace help {

namespace {

// A page that cannot be opened gives an empty text, so it still becomes a topic, with its file
// name as title and no keywords.
QString pageText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString titleOf(const QString& html) {
    static const QRegularExpression title(QStringLiteral("<title>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    return title.match(html).captured(1).simplified();
}

QStringList keywordsOf(const QString& html) {
    // The pattern wants name before content and double quotes around both; a tag written otherwise
    // yields no keywords.
    static const QRegularExpression meta(
        QStringLiteral("<meta\\s+name=\"keywords\"\\s+content=\"([^\"]*)\""),
        QRegularExpression::CaseInsensitiveOption);
    QStringList keywords;
    const auto list = meta.match(html).captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& keyword : list) {
        const QString trimmed = keyword.simplified();
        if (!trimmed.isEmpty())
            keywords << trimmed;
    }
    return keywords;
}

QUrl urlOf(const QString& path) {
    // Pages built into the program have the qrc scheme; pages on disk are files.
    if (path.startsWith(QLatin1Char(':')))
        return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(path);
}

} // namespace

HelpBook::HelpBook(const QString& folder) : folder_(folder) {
    const QDir dir(folder);
    static const QRegularExpression pageName(QStringLiteral("^(\\d+)\\.html$"));
    for (const QString& name : dir.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        const auto match = pageName.match(name);
        if (!match.hasMatch())
            continue;
        const QString html = pageText(dir.filePath(name));
        HelpTopic topic{match.captured(1).toInt(), titleOf(html), keywordsOf(html)};
        if (topic.title.isEmpty())
            topic.title = name;
        for (const QString& keyword : topic.keywords) {
            auto& entry = index_[keyword.toLower()];
            // The first spelling met is the one shown: "Port" and "port" share the entry "port".
            if (entry.first.isEmpty())
                entry.first = keyword;
            entry.second.push_back(topic.context);
        }
        topics_.push_back(std::move(topic));
    }
    std::sort(topics_.begin(), topics_.end(),
              [](const HelpTopic& a, const HelpTopic& b) { return a.context < b.context; });
    // The folder is listed by name, which puts 10.html before 2.html, so contexts are put in
    // numeric order here.
    for (auto& entry : index_)
        std::sort(entry.second.begin(), entry.second.end());
}

const HelpTopic* HelpBook::topic(int context) const {
    const auto it = std::find_if(topics_.begin(), topics_.end(),
                                 [context](const HelpTopic& t) { return t.context == context; });
    // The pointer leads into topics_, so it is good only as long as this book is.
    return it == topics_.end() ? nullptr : &*it;
}

QUrl HelpBook::pageUrl(int context) const {
    return urlOf(QDir(folder_).filePath(QStringLiteral("%1.html").arg(context)));
}

QUrl HelpBook::usingHelpUrl() const {
    return urlOf(QDir(folder_).filePath(QStringLiteral("using_help.html")));
}

QStringList HelpBook::keywords() const {
    QStringList shown;
    for (const auto& entry : index_)
        shown << entry.first;
    return shown;
}

std::vector<int> HelpBook::contextsFor(const QString& keyword) const {
    // The same folding as in the constructor, so case and extra blanks do not matter.
    const auto it = index_.find(keyword.simplified().toLower());
    return it == index_.end() ? std::vector<int>{} : it->second;
}

} // namespace help
