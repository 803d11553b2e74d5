// The help window of both programs: a contents list, a keyword index with
// search by first letters, and the page itself, with back and forward.
#pragma once

#include "help/help_book.h"

#include <QWidget>

class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextBrowser;

namespace help {

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(HelpBook book = HelpBook(), QWidget* parent = nullptr);

    // The one help window of the program, made on first use with the built-in pages.
    static HelpWindow& shared();

    // F1: the page of a context number; a number without a page says so.
    void showTopic(int context);
    // "Содержание": the contents page.
    void showContents();
    // "Поиск справки о...": the keyword index with keyword typed in.
    void showKeywordSearch(const QString& keyword = QString());
    // "Использование справки": how to use this window.
    void showUsingHelp();

    const HelpBook& book() const { return book_; }
    // Context number of the page shown, or -1 for any other page.
    int currentContext() const { return currentContext_; }

private:
    void present();
    void showKeywordTopics();
    void openKeywordTopic();
    void filterKeywords(const QString& prefix);
    void followLink(const QUrl& url);

    HelpBook book_;
    int currentContext_ = -1;
    QTabWidget* tabs_ = nullptr;
    QListWidget* contents_ = nullptr;
    QLineEdit* keyword_ = nullptr;
    QListWidget* keywords_ = nullptr;
    QListWidget* keywordTopics_ = nullptr;
    QTextBrowser* page_ = nullptr;
};

} // namespace help
