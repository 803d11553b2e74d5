/*
 * Builds the help window and steers its page pane from the contents list, the keyword index, links
 * and the history buttons. Requests for a numbered topic meet in showTopic, which loads the page
 * or a notice in its place and then calls present to bring the window to the front. In the index,
 * typing selects a keyword, the selected keyword fills the list of topics, and the current topic
 * is what Enter or the button opens. currentContext_ follows the source of the page pane, except
 * for notices, where showTopic resets it by hand.
 */
#include "help/help_window.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>

namespace help {

namespace {

// Items of both the contents list and the topics list carry their context number under this role,
// so either can be passed to showTopic.
constexpr int kContextRole = Qt::UserRole;

QString missingTopicPage(int context) {
    return QStringLiteral("<h2>Раздел справки не найден</h2>"
                          "<p>Для этого окна (раздел %1) страница справки не написана.</p>"
                          "<p>Откройте «Содержание», чтобы найти нужный раздел.</p>")
        .arg(context);
}

QString emptyBookPage(const QString& folder) {
    return QStringLiteral("<h2>Справка не найдена</h2><p>В папке «%1» нет страниц справки.</p>")
        .arg(folder.toHtmlEscaped());
}

// "12.html" at the end of a link's path names a topic by its context number.
int contextOfUrl(const QUrl& url) {
    // Only a file name made wholly of digits counts: "/talisk/help/12.html" gives 12, "a12.html"
    // gives -1. The path excludes any "#" part of the link.
    static const QRegularExpression page(QStringLiteral("(?:^|/)(\\d+)\\.html$"));
    const auto match = page.match(url.path());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

HelpWindow::HelpWindow(HelpBook book, QWidget* parent)
    : QWidget(parent, Qt::Window), book_(std::move(book)) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Справка Talisk"));
    resize(820, 600);

    contents_ = new QListWidget;
    contents_->setObjectName(QStringLiteral("lstContents"));
    contents_->setAccessibleName(QStringLiteral("Содержание"));
    for (const HelpTopic& topic : book_.topics()) {
        auto* item = new QListWidgetItem(topic.title, contents_);
        item->setData(kContextRole, topic.context);
    }
    connect(contents_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { showTopic(item->data(kContextRole).toInt()); });
    // Activation covers Enter and, on many platforms, only a double click, so a single click needs
    // a connection of its own.
    connect(contents_, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { showTopic(item->data(kContextRole).toInt()); });

    auto* indexPage = new QWidget;
    auto* keywordLabel = new QLabel(QStringLiteral("&Введите первые буквы ключевого слова:"));
    keyword_ = new QLineEdit;
    keyword_->setObjectName(QStringLiteral("edtKeyword"));
    keywordLabel->setBuddy(keyword_);
    keywords_ = new QListWidget;
    keywords_->setObjectName(QStringLiteral("lstKeywords"));
    keywords_->setAccessibleName(QStringLiteral("Ключевые слова"));
    keywords_->addItems(book_.keywords());
    auto* topicsLabel = new QLabel(QStringLiteral("&Разделы:"));
    keywordTopics_ = new QListWidget;
    keywordTopics_->setObjectName(QStringLiteral("lstKeywordTopics"));
    topicsLabel->setBuddy(keywordTopics_);
    auto* showButton = new QPushButton(QStringLiteral("Показать"));
    showButton->setObjectName(QStringLiteral("cmdShow"));
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->addWidget(keywordLabel);
    indexLayout->addWidget(keyword_);
    indexLayout->addWidget(keywords_, 3);
    indexLayout->addWidget(topicsLabel);
    indexLayout->addWidget(keywordTopics_, 1);
    indexLayout->addWidget(showButton);
    // textEdited reports the user's typing but not setText, which is why showKeywordSearch calls
    // filterKeywords itself.
    connect(keyword_, &QLineEdit::textEdited, this, &HelpWindow::filterKeywords);
    connect(keyword_, &QLineEdit::returnPressed, this, &HelpWindow::openKeywordTopic);
    connect(keywords_, &QListWidget::currentRowChanged, this, &HelpWindow::showKeywordTopics);
    connect(keywords_, &QListWidget::itemActivated, this, &HelpWindow::openKeywordTopic);
    connect(keywordTopics_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { showTopic(item->data(kContextRole).toInt()); });
    connect(showButton, &QPushButton::clicked, this, &HelpWindow::openKeywordTopic);

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("tabsHelp"));
    tabs_->addTab(contents_, QStringLiteral("&Содержание"));
    tabs_->addTab(indexPage, QStringLiteral("&Указатель"));

    page_ = new QTextBrowser;
    page_->setObjectName(QStringLiteral("txtPage"));
    page_->setAccessibleName(QStringLiteral("Страница справки"));
    // Keeps the browser from loading a clicked link on its own; anchorClicked still fires and
    // followLink decides.
    page_->setOpenLinks(false);
    connect(page_, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);

    auto* back = new QPushButton(QStringLiteral("&Назад"));
    back->setObjectName(QStringLiteral("cmdBack"));
    back->setShortcut(QKeySequence::Back);
    back->setEnabled(false);
    auto* forward = new QPushButton(QStringLiteral("&Вперёд"));
    forward->setObjectName(QStringLiteral("cmdForward"));
    forward->setShortcut(QKeySequence::Forward);
    forward->setEnabled(false);
    auto* usingHelp = new QPushButton(QStringLiteral("&Использование справки"));
    usingHelp->setObjectName(QStringLiteral("cmdUsingHelp"));
    connect(back, &QPushButton::clicked, page_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, page_, &QTextBrowser::forward);
    connect(page_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(page_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    // Back and forward change the page without passing through showTopic, so the context number is
    // taken from the new address here.
    connect(page_, &QTextBrowser::sourceChanged, this,
            [this](const QUrl& url) { currentContext_ = contextOfUrl(url); });
    connect(usingHelp, &QPushButton::clicked, this, &HelpWindow::showUsingHelp);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch();
    buttons->addWidget(usingHelp);

    auto* splitter = new QSplitter;
    splitter->addWidget(tabs_);
    splitter->addWidget(page_);
    splitter->setStretchFactor(1, 1);
    // The two widths add up to the 820 set above; when the window is resized, the stretch factor
    // gives the extra width to the page.
    splitter->setSizes({260, 560});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(splitter);

    auto* close = new QAction(this);
    close->setShortcut(QKeySequence(Qt::Key_Escape));
    // Closing merely hides the window, as WA_DeleteOnClose is not set; the pointer kept by
    // shared() depends on that.
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
}

HelpWindow& HelpWindow::shared() {
    // Made on the first F1 and kept for the life of the program, as a help viewer is.
    static auto* window = new HelpWindow;
    return *window;
}

void HelpWindow::showTopic(int context) {
    if (book_.isEmpty()) {
        page_->setHtml(emptyBookPage(book_.folder()));
        // setHtml does not emit sourceChanged, so the number of the page shown before would
        // otherwise remain.
        currentContext_ = -1;
    } else if (!book_.topic(context)) {
        page_->setHtml(missingTopicPage(context));
        currentContext_ = -1;
    } else {
        page_->setSource(book_.pageUrl(context));
        // Marks the topic in the contents list whichever way it was reached. setCurrentRow emits
        // neither itemActivated nor itemClicked, so this does not call showTopic again.
        for (int row = 0; row < contents_->count(); ++row) {
            if (contents_->item(row)->data(kContextRole).toInt() == context)
                contents_->setCurrentRow(row);
        }
    }
    present();
}

void HelpWindow::showContents() {
    tabs_->setCurrentIndex(0);
    showTopic(kContentsContext);
}

void HelpWindow::showKeywordSearch(const QString& keyword) {
    tabs_->setCurrentIndex(1);
    keyword_->setText(keyword);
    filterKeywords(keyword);
    // A page already being read is left in place; the contents page is loaded only when the pane
    // has no source yet.
    if (book_.isEmpty())
        page_->setHtml(emptyBookPage(book_.folder()));
    else if (page_->source().isEmpty())
        page_->setSource(
            book_.pageUrl(kContentsContext)); // an empty pane beside the index looks broken
    present();
    keyword_->setFocus();
}

void HelpWindow::showUsingHelp() {
    page_->setSource(book_.usingHelpUrl());
    present();
}

void HelpWindow::present() {
    // A modal dialog blocks every window but its own: help asked for from one becomes
    // the dialog's companion window, so it comes up in front of the dialog and takes
    // clicks and keys while the dialog stays open. Opened elsewhere it stands alone.
    const QWidget* modal = QApplication::activeModalWidget();
    // With no modal dialog the owner is null, which also detaches the window from a dialog it
    // accompanied earlier. The window must not become its own owner, hence the comparison with
    // this.
    QWindow* owner = modal != nullptr && modal != this ? modal->window()->windowHandle() : nullptr;
    // Before the first show there is no native window and windowHandle() would be null on the next
    // line; winId() forces its creation.
    winId(); // the native window that carries the owner
    if (windowHandle()->transientParent() != owner) {
        // The blocked state of a window is settled when it is shown.
        hide();
        windowHandle()->setTransientParent(owner);
    }
    show();
    raise();
    activateWindow();
}

void HelpWindow::filterKeywords(const QString& prefix) {
    // Select the first keyword that starts with what was typed, as help indexes do.
    for (int row = 0; row < keywords_->count(); ++row) {
        // Every text starts with an empty prefix, so an empty field selects the first keyword.
        if (keywords_->item(row)->text().startsWith(prefix.trimmed(), Qt::CaseInsensitive)) {
            keywords_->setCurrentRow(row);
            keywords_->scrollToItem(keywords_->item(row), QAbstractItemView::PositionAtTop);
            return;
        }
    }
    // With no match the selection is cleared, which empties the topics through showKeywordTopics
    // and leaves Enter and the button with nothing to open.
    keywords_->setCurrentRow(-1);
}

void HelpWindow::showKeywordTopics() {
    keywordTopics_->clear();
    const QListWidgetItem* current = keywords_->currentItem();
    if (!current)
        return;
    for (int context : book_.contextsFor(current->text())) {
        auto* item = new QListWidgetItem(book_.topic(context)->title, keywordTopics_);
        item->setData(kContextRole, context);
    }
    // The first topic becomes current at once, so Enter in the keyword field opens it without a
    // visit to this list.
    keywordTopics_->setCurrentRow(0);
}

void HelpWindow::openKeywordTopic() {
    const QListWidgetItem* topic = keywordTopics_->currentItem();
    if (topic)
        showTopic(topic->data(kContextRole).toInt());
}

// The kind of address decides before the number does: a web link ending in "12.html" also yields
// context 12, yet is ignored. Numbered pages go through showTopic to get the missing-page notice
// and the mark in the contents; other local links are resolved against the current page, so
// "a.html" on "qrc:/talisk/help/3.html" becomes "qrc:/talisk/help/a.html".
void HelpWindow::followLink(const QUrl& url) {
    const int context = contextOfUrl(url);
    if (url.scheme() == QLatin1String("qrc") || url.isRelative() || url.isLocalFile()) {
        if (context >= 0)
            showTopic(context);
        else
            page_->setSource(page_->source().resolved(url));
        return;
    }
    // Help pages link only to their own topics; anything else is not followed.
}

} // namespace help
