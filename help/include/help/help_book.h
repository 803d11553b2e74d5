// The help book: one HTML page per help context number, read from a folder
// (the pages built into the program by default). Each page names its topic in
// <title> and its index keywords in <meta name="keywords" content="a; b; c">.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace help {

// Where the pages built into the program live.
inline constexpr char kBuiltInPages[] = ":/talisk/help";
// The contents page: context 1 in both programs.
inline constexpr int kContentsContext = 1;

struct HelpTopic {
    int context = 0;
    QString title;
    QStringList keywords;
};

class HelpBook {
public:
    // Reads the titles and keywords of every page "N.html" in folder.
    // A folder without pages gives an empty book (the window then says so).
    explicit HelpBook(const QString& folder = QString::fromLatin1(kBuiltInPages));

    const QString& folder() const { return folder_; }
    bool isEmpty() const { return topics_.empty(); }
    // Topics ordered by context number.
    const std::vector<HelpTopic>& topics() const { return topics_; }
    const HelpTopic* topic(int context) const;
    QUrl pageUrl(int context) const;
    // The page that explains the help window itself.
    QUrl usingHelpUrl() const;

    // Every keyword in alphabetical order, without regard to case.
    QStringList keywords() const;
    // Contexts of the pages that list keyword (case ignored), in context order.
    std::vector<int> contextsFor(const QString& keyword) const;

private:
    QString folder_;
    std::vector<HelpTopic> topics_;
    // Lower-cased keyword -> (shown keyword, contexts).
    QMap<QString, std::pair<QString, std::vector<int>>> index_;
};

} // namespace help
