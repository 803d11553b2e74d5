/*
 * Runs the main window: it loads event files on a background thread, shows them as a table and a
 * graph, and offers selection, printing and copying. A load goes from startLoad to loadDone, which
 * installs the new EventSet and requests a graph; graphDrawn then ends the busy state. Until that
 * moment busy_ blocks further commands. Table and graph follow each other through recordChanged
 * and plotClicked. Closing waits for both workers before it releases the data they use.
 */
#include "window/main_window.h"

#include "historian_fetch.h"

#include "window/about_dialog.h"
#include "window/copy_dialog.h"
#include "window/event_table_model.h"
#include "window/event_table_view.h"
#include "window/graph_page.h"
#include "window/graph_renderer.h"
#include "window/graph_settings_dialog.h"
#include "window/help_key.h"
#include "window/legend_window.h"
#include "window/print_dialog.h"
#include "window/selection_dialog.h"

#include <graph/cursor.h>
#include <graph/page_texts.h>
#include <help/help_window.h>
#include <reader/protocol_name.h>
#include <reader/protocol_reader.h>
#include <reader/protocol_schema.h>

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabWidget>

#include <cstdlib>

namespace els::window {

namespace {

// The window's first size: the table's six columns with room for the descriptions.
constexpr int kReadableWidth = 1000;
constexpr int kReadableHeight = 640;

const QString kReadingArchive = QStringLiteral("Чтение архива:");
const QString kReadingData = QStringLiteral("Чтение данных:");
const QString kMerging = QStringLiteral("Слияние файлов:");
const QString kFetching = QStringLiteral("Загрузка с сервера:");

} // namespace

// What a load does: open one file, merge several, or load another query of the open data.
struct MainWindow::LoadRequest {
    enum class Kind { Open, Merge, Reload, Historian } kind = Kind::Open;
    QString path;               // the file to read (Open, Reload)
    QStringList sources;        // Merge
    QString folder;             // Merge
    HistorianRequest historian; // Historian
    // Opening, merging and fetching leave this default and load every event; only a Reload brings
    // a query of its own.
    QString query = schema::kAllEventsQuery;
};

// Filled on the loader's thread and read on the window's thread once loadDone has been posted, so
// the two do not touch it at the same time. A non-empty error means there is no set to show; merge
// stays null for Open and Reload.
struct MainWindow::LoadResult {
    std::shared_ptr<EventSet> set;
    std::shared_ptr<MergeResult> merge;
    QString error;
    bool cancelled = false; // the user stopped it: nothing to tell
};

MainWindow::MainWindow(Options options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Talisk Report Viewer"));
    // A read error is only kept here; showEvent reports it when there is a window to show the
    // message over.
    settings_ = readViewerSettings(IniFile::read(options_.settingsPath, &settingsError_));
    // One thread means loads can only run one after another.
    loader_.setMaxThreadCount(1);
    fileChooser_ = [this] {
        QFileDialog dialog(this, QStringLiteral("Открыть архив(ы)"),
                           folders_->startFolder(help::FileDialogKind::Open),
                           QStringLiteral("Файлы архивов (*.ksl);;Все файлы (*)"));
        // Several files may be picked; openFiles then treats the choice as a merge.
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        installHelpKey(&dialog, 21);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
    };
    archiveChooser_ = [this] { return askForArchive(this, options_.settingsPath); };
    immediateExit_ = [] { std::_Exit(0); };
    renderer_ = new GraphRenderer(this);
    // The second half of the bar belongs to the drawing: 40 percent drawn shows as 50 + 20 = 70.
    // Redraws that are not part of a load have another request number and leave the bar alone.
    connect(renderer_, &GraphRenderer::progress, this, [this](int request, int percent) {
        if (request == graphRequest_)
            progress_->setValue(50 + percent / 2);
    });
    connect(renderer_, &GraphRenderer::finished, this, &MainWindow::graphDrawn);
    // The order matters: updateCommands further down uses the actions that buildMenus creates, and
    // the legend's handler uses legendToggle_.
    buildPages();
    buildMenus();
    installHelpKey(this, 7);

    legend_ = new LegendWindow(this);
    connect(legend_, &LegendWindow::closedByUser, this, [this](const LegendWindowState& place) {
        // Keeping the place lets legendCommand open the legend again where the user left it.
        settings_.legend = place;
        legendShown_ = false;
        legendToggle_->setChecked(false);
    });
    removeLeftovers(options_.tempDir);
    legendShown_ = settings_.legend.show; // shown with the window, where it finds room
    legendToggle_->setChecked(legendShown_);
    updateCommands();
    // A size that shows every column of the table readably, as far as the screen allows; the
    // window opens centred at it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // The screen limits the size first and the layout's minimum has the last word. An
        // available area of 1000 by 700 allows 900 by 630; a minimum larger than that would still
        // win.
        const QSize readable = QSize(kReadableWidth, kReadableHeight)
                                   .boundedTo(available.size() * 9 / 10)
                                   .expandedTo(minimumSizeHint());
        resize(readable);
        move(available.center() - QPoint(readable.width() / 2, readable.height() / 2));
    }
}

QRect MainWindow::legendArea() const {
    // The pages below the tab bar, in screen coordinates.
    const QWidget* page = tabs_->currentWidget();
    // An invalid rectangle tells showAt that there is no area to place the legend in.
    return page != nullptr ? QRect(page->mapToGlobal(QPoint(0, 0)), page->size()) : QRect();
}

MainWindow::~MainWindow() {
    // The loader's job holds a plain pointer to this window, so the window must outlive it. Calls
    // still queued for the window are discarded by Qt when it is destroyed.
    loader_.waitForDone();
    renderer_->waitForDone();
}

void MainWindow::buildPages() {
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("TabStrip1"));
    model_ = new EventTableModel(this);
    table_ = new EventTableView(model_, tabs_);
    graphPage_ = new GraphPage(tabs_);
    tabs_->addTab(table_, QStringLiteral("Таблица"));
    // Tips are set by page index, so the table has to stay the first tab and the graph the second.
    tabs_->setTabToolTip(0, QStringLiteral("Отображение в форме таблицы"));
    tabs_->addTab(graphPage_, QStringLiteral("График"));
    tabs_->setTabToolTip(1, QStringLiteral("Отображение в форме графика"));
    connect(table_, &EventTableView::currentRecordChanged, this, &MainWindow::recordChanged);
    connect(graphPage_, &GraphPage::plotClicked, this, &MainWindow::plotClicked);
    // A resize during a load is not drawn here; endBusy notices the different size and asks for
    // the graph then.
    connect(graphPage_, &GraphPage::plotResized, this, [this] {
        if (!busy_ && set_)
            requestGraph(false);
    });

    // The status area: date and process, or the operation and its progress while busy.
    status_ = new QStackedWidget(this);
    auto* texts = new QFrame(status_);
    texts->setObjectName(QStringLiteral("Frame1"));
    auto* dateLabel = new QLabel(QStringLiteral("Дата:"), texts);
    dateValue_ = new QLabel(texts);
    dateValue_->setObjectName(QStringLiteral("DateText"));
    dateValue_->setAccessibleName(QStringLiteral("Дата"));
    auto* projectLabel = new QLabel(QStringLiteral("Процесс:"), texts);
    projectValue_ = new QLabel(texts);
    projectValue_->setObjectName(QStringLiteral("ProjectText"));
    projectValue_->setAccessibleName(QStringLiteral("Процесс"));
    projectValue_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* textsLayout = new QHBoxLayout(texts);
    textsLayout->setContentsMargins(0, 0, 0, 0);
    textsLayout->addWidget(dateLabel);
    textsLayout->addWidget(dateValue_);
    textsLayout->addSpacing(16);
    textsLayout->addWidget(projectLabel);
    textsLayout->addWidget(projectValue_, 1);
    auto* busy = new QFrame(status_);
    operation_ = new QLabel(busy);
    operation_->setObjectName(QStringLiteral("OperationText"));
    progress_ = new QProgressBar(busy);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setRange(0, 100);
    progress_->setAccessibleName(QStringLiteral("Ход операции"));
    auto* busyLayout = new QHBoxLayout(busy);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    busyLayout->addWidget(operation_);
    busyLayout->addWidget(progress_, 1);
    cancelFetch_ = new QPushButton(QStringLiteral("Отмена"), busy);
    cancelFetch_->setObjectName(QStringLiteral("CancelFetch"));
    cancelFetch_->setAccessibleName(QStringLiteral("Прервать загрузку с сервера"));
    cancelFetch_->hide();
    connect(cancelFetch_, &QPushButton::clicked, this, [this] {
        // This only asks the fetch to stop. The load still ends through loadDone, and the button
        // stays disabled until the next fetch.
        cancelFetch(fetchCancel_.get());
        cancelFetch_->setEnabled(false);
    });
    busyLayout->addWidget(cancelFetch_);
    // beginBusy and endBusy switch these pages by index: 0 is the date and process, 1 is the
    // operation with its bar.
    status_->addWidget(texts);
    status_->addWidget(busy);

    exitButton_ = new QPushButton(QStringLiteral("Выход"), this);
    exitButton_->setObjectName(QStringLiteral("Command1"));
    connect(exitButton_, &QPushButton::clicked, this, &MainWindow::exitAtOnce);

    auto* central = new QWidget(this);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(exitButton_);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(tabs_, 1);
    layout->addLayout(bottom);
    setCentralWidget(central);
}

void MainWindow::buildMenus() {
    QMenu* fileMenu = menuBar()->addMenu(QStringLiteral("&Файл"));
    open_ = fileMenu->addAction(QStringLiteral("&Открыть..."), this, &MainWindow::openCommand);
    open_->setShortcut(QKeySequence::Open);
    archive_ = fileMenu->addAction(QStringLiteral("Открыть из &архива..."), this,
                                   &MainWindow::archiveCommand);
    archive_->setVisible(historianBuilt());
    saveAs_ = fileMenu->addMenu(QStringLiteral("&Сохранить как"));
    for (const exports::FormatInfo& info : exports::allFormats()) {
        // A copy for the lambda, which runs long after the loop's reference is gone.
        const exports::ExportFormat format = info.format;
        QAction* entry =
            saveAs_->addAction(info.menuText, this, [this, format] { exportCommand(format); });
        // The FoxPro entry is there, hidden and disabled.
        entry->setVisible(format != exports::ExportFormat::FoxPro);
        entry->setEnabled(format != exports::ExportFormat::FoxPro);
        exportActions_.append(entry);
    }
    print_ =
        fileMenu->addAction(QStringLiteral("&Печать графика..."), this, &MainWindow::printCommand);
    copy_ = fileMenu->addAction(QStringLiteral("&Копирование графика..."), this,
                                &MainWindow::copyCommand);
    fileMenu->addSeparator();
    QAction* exit = fileMenu->addAction(QStringLiteral("&Выход"), this, &MainWindow::exitAtOnce);
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));

    viewMenu_ = menuBar()->addMenu(QStringLiteral("&Просмотр"));
    allEvents_ =
        viewMenu_->addAction(QStringLiteral("&Все события"), this, &MainWindow::allEventsCommand);
    // A checkable action flips its own mark before its command runs, so the commands below have to
    // put the marks right themselves.
    allEvents_->setCheckable(true);
    chosenEvents_ = viewMenu_->addAction(QStringLiteral("&Избранные события..."), this,
                                         &MainWindow::chosenEventsCommand);
    chosenEvents_->setCheckable(true);
    viewMenu_->addSeparator();
    legendToggle_ =
        viewMenu_->addAction(QStringLiteral("&Легенда"), this, &MainWindow::legendCommand);
    legendToggle_->setCheckable(true);
    graphSettings_ = viewMenu_->addAction(QStringLiteral("&Параметры отображения графика..."), this,
                                          &MainWindow::graphSettingsCommand);

    QMenu* helpMenu = menuBar()->addMenu(QStringLiteral("&Справка"));
    helpMenu->addAction(QStringLiteral("&Содержание"), this,
                        [] { help::HelpWindow::shared().showContents(); });
    helpMenu->addAction(QStringLiteral("&Поиск справки о..."), this, [] {
        QApplication::clipboard()->clear();
        help::HelpWindow::shared().showKeywordSearch();
    });
    helpMenu->addAction(QStringLiteral("&Использование справки"), this,
                        [] { help::HelpWindow::shared().showUsingHelp(); });
    helpMenu->addSeparator();
    helpMenu->addAction(QStringLiteral("&О программе..."), this, [this] {
        AboutDialog about(this);
        about.exec();
    });
}

// Replaces the file dialog used by openCommand; the function returns the chosen paths, or an empty
// list when nothing was chosen.
void MainWindow::setFileChooser(std::function<QStringList()> chooser) {
    fileChooser_ = std::move(chooser);
}

void MainWindow::setImmediateExit(std::function<void()> exit) {
    immediateExit_ = std::move(exit);
}

QString MainWindow::dateText() const {
    return dateValue_->text();
}

QString MainWindow::projectText() const {
    return projectValue_->text();
}

QString MainWindow::operationText() const {
    return operation_->text();
}

// Derives the enabled state of the commands from busy_, loadedOnce_ and the start options. It has
// to run after a change of these; loadDone sets loadedOnce_ and relies on endBusy to call it.
void MainWindow::updateCommands() {
    const bool idle = !busy_;
    open_->setEnabled(idle && options_.start.fileCommandOn);
    archive_->setEnabled(idle && options_.start.fileCommandOn && historianBuilt());
    viewMenu_->setEnabled(idle && loadedOnce_);
    saveAs_->setEnabled(idle && loadedOnce_);
    // Printing to a PDF file is always there, so a loaded graph can always be printed.
    print_->setEnabled(idle && loadedOnce_);
    copy_->setEnabled(idle && loadedOnce_);
}

void MainWindow::setStatusTexts(const QString& date, const QString& project) {
    dateValue_->setText(date);
    projectValue_->setText(project);
}

void MainWindow::showWarning(const QString& text) {
    QMessageBox::warning(this, QStringLiteral("ВНИМАНИЕ!"), text);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window is shown again after being hidden, but the start-up steps below belong to the first
    // time only.
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // The first size is the smallest: the window's layout is kept from it.
    setMinimumSize(size());
    // The legend waits until now because its default place is worked out from the position of the
    // pages on the screen.
    if (legendShown_)
        legend_->showAt(settings_.legend, legendArea());
    // Queued, so that the message box with its own event loop opens after this handler has
    // returned.
    if (!settingsError_.isEmpty())
        QMetaObject::invokeMethod(
            this, [this] { showWarning(settingsError_); }, Qt::QueuedConnection);
    // A historian request takes precedence: the start path is then not looked at.
    if (options_.historian) {
        const HistorianRequest request = *options_.historian;
        QMetaObject::invokeMethod(
            this, [this, request] { openHistorian(request); }, Qt::QueuedConnection);
        return;
    }
    if (options_.start.path.isEmpty())
        return;
    if (options_.start.show == StartRequest::Show::Graph)
        tabs_->setCurrentWidget(graphPage_);
    const QString path = options_.start.path;
    QMetaObject::invokeMethod(
        this, [this, path] { openFiles({path}); }, Qt::QueuedConnection);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Activation changes arrive both when the window gains and when it loses activation; only the
    // gain matters, and only while the legend is visible.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow() || !legend_->isVisible())
        return;
    // The legend belongs over its window. Shown before the window manager had the window, it
    // was taken for a window of its own and stays below: shown again once the window is active,
    // it is known as the window's own tool window.
    if (!activatedOnce_) {
        legend_->hide();
        legend_->show();
    }
    legend_->raise();
    activatedOnce_ = true;
}

void MainWindow::openCommand() {
    if (busy_)
        return;
    const QStringList paths = fileChooser_();
    if (!paths.isEmpty())
        folders_->remember(help::FileDialogKind::Open, paths.first());
    openFiles(paths);
}

// Entry point for the open command and for the file given at start. The choice is sorted into
// nothing, invalid, one file or a merge, and only the last two start a load.
void MainWindow::openFiles(const QStringList& paths) {
    if (busy_)
        return;
    const OpenChoice choice = classifyOpenChoice(paths);
    switch (choice.kind) {
    case OpenChoice::Kind::None:
        return;
    case OpenChoice::Kind::Invalid:
        showWarning(choice.error);
        return;
    case OpenChoice::Kind::Single: {
        const QString& path = choice.paths.front();
        // Besides refusing the file, this keeps a promise to loadDone, which takes the date from
        // the same name without testing it again.
        if (!protocolDate(QFileInfo(path).fileName())) {
            showWarning(QStringLiteral("Файл \"%1\" не открыт: имя файла протокола составляется "
                                       "из даты — месяц, день и год (ММДДГГГГ), например "
                                       "02142009.ksl.")
                            .arg(QFileInfo(path).fileName()));
            return;
        }
        LoadRequest request;
        request.kind = LoadRequest::Kind::Open;
        request.path = path;
        startLoad(request);
        return;
    }
    case OpenChoice::Kind::Merge: {
        LoadRequest request;
        request.kind = LoadRequest::Kind::Merge;
        request.sources = choice.paths;
        request.folder = choice.folder;
        startLoad(request);
        return;
    }
    }
}

void MainWindow::setArchiveChooser(std::function<std::optional<HistorianRequest>()> chooser) {
    archiveChooser_ = std::move(chooser);
}

void MainWindow::archiveCommand() {
    if (busy_)
        return;
    // No request means the dialog was not accepted, and the window stays as it is.
    if (const auto request = archiveChooser_())
        openHistorian(*request);
}

void MainWindow::openHistorian(const HistorianRequest& request) {
    if (busy_)
        return;
    // The menu entry is hidden in such a build, but a request in the start options arrives here
    // too.
    if (!historianBuilt()) {
        showWarning(serverNotBuiltMessage());
        return;
    }
    LoadRequest load;
    load.kind = LoadRequest::Kind::Historian;
    load.historian = request;
    startLoad(load);
}

// Must be matched by one endBusy: override cursors are stacked, so an extra call would leave the
// busy cursor on. The pages are disabled so that the old data cannot be used while the new is
// loading.
void MainWindow::beginBusy(const QString& operation) {
    busy_ = true;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    tabs_->setEnabled(false);
    setOperation(operation, 0);
    status_->setCurrentIndex(1);
    updateCommands();
}

void MainWindow::setOperation(const QString& operation, int percent) {
    operation_->setText(operation);
    progress_->setValue(percent);
}

void MainWindow::endBusy() {
    busy_ = false;
    // No load is waiting for a graph any more, so later redraws do not move the bar or end a busy
    // state.
    graphRequest_ = 0;
    status_->setCurrentIndex(0);
    tabs_->setEnabled(true);
    QApplication::restoreOverrideCursor();
    // Reads busy_, so it comes after the flag has been cleared.
    updateCommands();
    // The window may have changed size meanwhile.
    if (set_ && graphPage_->plotSize() != drawnPlotSize_)
        requestGraph(false);
}

// Starts the load on the loader's thread and returns at once. Merge and Historian first produce a
// file in the temporary folder and then go the same way as a single file: read the events, fill
// the result, post loadDone. Every exit of the job posts loadDone, since the window would
// otherwise stay busy.
void MainWindow::startLoad(const LoadRequest& request) {
    const bool merging = request.kind == LoadRequest::Kind::Merge;
    const bool fetching = request.kind == LoadRequest::Kind::Historian;
    // A Reload reads the merge file when there is one, so the text speaks of data and not of an
    // archive.
    const bool mergedData = request.kind == LoadRequest::Kind::Reload && mergeFile_ != nullptr;
    const QString reading = merging || mergedData || fetching ? kReadingData : kReadingArchive;
    beginBusy(merging ? kMerging : fetching ? kFetching : reading);
    auto result = std::make_shared<LoadResult>();
    const QString tempDir = options_.tempDir;
    std::shared_ptr<FetchCancel> cancel;
    if (fetching) {
        // Held twice: the window needs it for the cancel button, and the job's copy keeps it alive
        // while the fetch runs.
        cancel = fetchCancel_ = makeFetchCancel();
        cancelFetch_->setEnabled(true);
        cancelFetch_->show();
    }
    MainWindow* self = this; // the window waits for its loader before it ends
    // Captures by value, because the caller's request is a local variable that is gone before the
    // job ends.
    loader_.start([self, request, result, tempDir, reading, cancel] {
        // Widgets may only be touched on the window's thread, so updates are queued there. They
        // are delivered in the order of posting, which puts the progress reports before loadDone.
        auto post = [self](std::function<void()> f) {
            QMetaObject::invokeMethod(self, std::move(f), Qt::QueuedConnection);
        };
        QString path = request.path;
        if (request.kind == LoadRequest::Kind::Historian) {
            WindowFetch fetched = fetchForWindow(
                request.historian, tempDir,
                [&](int percent) {
                    post([self, percent] { self->setOperation(kFetching, percent); });
                },
                cancel.get());
            // Hidden as soon as the fetch is over, with or without success: reading the fetched
            // file cannot be cancelled.
            post([self] { self->cancelFetch_->hide(); });
            if (!fetched.error.isEmpty()) {
                result->error = fetched.error;
                result->cancelled = fetched.cancelled;
                post([self, request, result] { self->loadDone(request, result); });
                return;
            }
            result->merge = std::make_shared<MergeResult>();
            // Only the file is filled in; the file is wrapped in a MergeResult so that it travels
            // to loadDone like that of a merge.
            result->merge->file = std::move(fetched.file);
            path = result->merge->file->path();
            post([self, reading] { self->setOperation(reading, 0); });
        }
        if (request.kind == LoadRequest::Kind::Merge) {
            auto merged = mergeProtocols(request.sources, tempDir, [&](int percent) {
                post([self, percent] { self->setOperation(kMerging, percent); });
            });
            if (!merged) {
                result->error = merged.error().message;
                post([self, request, result] { self->loadDone(request, result); });
                return;
            }
            result->merge = std::make_shared<MergeResult>(std::move(merged).value());
            path = result->merge->file->path();
            post([self, reading] { self->setOperation(reading, 0); });
        }
        auto set = readEvents(path, request.query, [&](int percent) {
            // Reading fills the first half of the bar: 60 percent read shows as 30. The rest is
            // left for drawing the graph.
            post([self, reading, percent] { self->setOperation(reading, percent / 2); });
        });
        if (set)
            result->set = std::shared_ptr<EventSet>(std::move(set).value());
        else
            result->error = set.error().message;
        post([self, request, result] { self->loadDone(request, result); });
    });
}

// Takes over the result on the window's thread. On failure it ends the busy state itself; on
// success the window stays busy until graphDrawn receives the graph requested here, and only then
// is loadFinished(true) sent.
void MainWindow::loadDone(const LoadRequest& request, const std::shared_ptr<LoadResult>& result) {
    if (closing_)
        return; // a merge file it made goes with the result
    fetchCancel_.reset();
    if (!result->error.isEmpty()) {
        // The data shown before stays.
        endBusy();
        // A stop by the user gives no warning, but it still counts as an unsuccessful load for
        // listeners.
        if (!result->cancelled)
            showWarning(result->error);
        Q_EMIT loadFinished(false);
        return;
    }
    std::shared_ptr<EventSet> set = result->set;
    switch (request.kind) {
    case LoadRequest::Kind::Open: {
        showsHistorian_ = false;
        // The old merge file is released before the temporary folder is cleared. The other cases
        // do not clear the folder, as they have a file made there to keep or may still be reading
        // from one.
        mergeFile_.reset();
        removeLeftovers(options_.tempDir);
        const QFileInfo info(request.path);
        setStatusTexts(els::dateText(*protocolDate(info.fileName())),
                       projectFileOf(info.absolutePath()));
        break;
    }
    case LoadRequest::Kind::Merge:
        showsHistorian_ = false;
        // Only the file is moved out; the lists of sources in the result are still needed, here
        // and for the warning at the end.
        mergeFile_ = std::move(result->merge->file);
        set->mergeSources = result->merge->sources;
        set->mergeDir = request.folder;
        break;
    case LoadRequest::Kind::Historian:
        // A merge of days that come from the server: its days and its site.
        showsHistorian_ = true;
        mergeFile_ = std::move(result->merge->file);
        setStatusTexts(historianDaysText(request.historian), request.historian.site);
        break;
    case LoadRequest::Kind::Reload:
        // set_ is still the previous set at this point. The newly read one does not know its
        // sources, so they are carried over before it is replaced.
        set->mergeSources = set_->mergeSources;
        set->mergeDir = set_->mergeDir;
        break;
    }
    if (set->mergeSources.size() >= 2) {
        // A merge shows the span of its days.
        QDate first = set->firstDate();
        QDate last = set->lastDate();
        // Without events there are no dates to take, so the names of the first and last source
        // supply them; a name that is no date gives a null date.
        if (!set->hasData()) {
            first = protocolDate(QFileInfo(set->mergeSources.front().path).fileName())
                        .value_or(QDate());
            last =
                protocolDate(QFileInfo(set->mergeSources.back().path).fileName()).value_or(QDate());
        }
        setStatusTexts(els::dateText(first) + QStringLiteral(" - ") + els::dateText(last),
                       projectFileOf(set->mergeDir));
    }
    set_ = set;
    if (!showsHistorian_) // the merge file of the historian's days is no place to start from
        folders_->setDocumentFolder(set_->mergeSources.size() >= 2
                                        ? set_->mergeDir
                                        : QFileInfo(set_->databasePath).absolutePath());
    // A Reload skips this on purpose: its set holds only the selected events, while the selection
    // dialog must go on offering the range and references of the whole file.
    if (request.kind != LoadRequest::Kind::Reload) {
        // Every open starts the selection from the whole file.
        rangeFromDate_ = set_->firstDate();
        rangeFromTime_ = set_->firstTime();
        rangeToDate_ = set_->lastDate();
        rangeToTime_ = set_->lastTime();
        selection_.selectableReferences = set_->loggedReferences;
        allEvents_->setChecked(true);
        chosenEvents_->setChecked(false);
    }
    loadedOnce_ = true;
    // If this moves the current row, recordChanged ignores it because the window is busy;
    // graphDrawn sets the cursor once the new graph is there.
    model_->setEventSet(set_);
    graphPage_->setEventSet(set_);
    legend_->setContent(set_, settings_.screen.colors);
    requestGraph(true);
    // Comes last because the box waits for the user, and by then the graph has already been
    // requested.
    if (request.kind == LoadRequest::Kind::Merge && !result->merge->emptySources.isEmpty()) {
        QStringList names;
        for (const QString& path : result->merge->emptySources)
            names.append(QFileInfo(path).fileName());
        showWarning(QStringLiteral("Файлы без событий не вошли в слияние: %1.")
                        .arg(names.join(QStringLiteral(", "))));
    }
}

// With showProgress the request becomes the one that graphDrawn waits for to end the load. Without
// it the graph is redrawn in the background, after a resize or a change of settings, and the
// commands stay available.
void MainWindow::requestGraph(bool showProgress) {
    const QSize plot = graphPage_->plotSize();
    graph::ScreenGraphStyle style;
    style.settings = settings_.screen;
    style.font = graphPage_->font();
    style.plotBackground = palette().color(QPalette::Base);
    style.pageBackground = palette().color(QPalette::Window);
    // endBusy compares this with the size of the plot to find out whether the graph must be drawn
    // again.
    drawnPlotSize_ = plot;
    const int request =
        renderer_->request(set_, plot, graphPage_->maxLineY(), graphPage_->minLineY(), style);
    if (showProgress) {
        graphRequest_ = request;
        progress_->setValue(50);
    }
}

void MainWindow::graphDrawn(const RenderedGraph& graph) {
    if (closing_)
        return;
    graphPage_->showGraph(graph);
    // The cursor may have been moved or ignored while the graph was being drawn, so it is taken
    // from the table again.
    graphPage_->setCursorRecord(table_->currentRecord());
    legend_->update();
    // Only the graph of the running load ends the busy state; the result of an earlier redraw may
    // arrive first and is merely shown.
    if (busy_ && graph.request == graphRequest_) {
        endBusy();
        Q_EMIT loadFinished(true);
    }
}

void MainWindow::recordChanged(int row) {
    if (!busy_)
        graphPage_->setCursorRecord(row);
}

void MainWindow::plotClicked(int x) {
    // A click needs a choice of records: with fewer than two events, or the same begin and end
    // time, there is none. The scales are tested because they are dereferenced below.
    if (busy_ || !set_ || dateText().isEmpty() || set_->size() <= 1 ||
        set_->beginTimeText() == set_->endTimeText() || !graphPage_->cursorVisible() ||
        graphPage_->scales() == nullptr)
        return;
    const qsizetype row =
        graph::recordForClick(*set_, *graphPage_->scales(), table_->currentRecord(), x);
    // The graph's cursor is not moved here: the table reports its new row, and recordChanged moves
    // the cursor.
    table_->setCurrentRecord(int(row));
}

// Reads the same data again with another query. The merge file is used when there is one,
// otherwise the file of the current set; set_ must therefore not be null.
void MainWindow::reload(const QString& query) {
    LoadRequest request;
    request.kind = LoadRequest::Kind::Reload;
    request.path = mergeFile_ ? mergeFile_->path() : set_->databasePath;
    request.query = query;
    startLoad(request);
}

void MainWindow::allEventsCommand() {
    // With all events already shown there is nothing to load, only the mark to restore: the click
    // switched it off, and as chosenEvents_ is off it is switched on again.
    if (busy_ || !set_ || !chosenEvents_->isChecked()) {
        allEvents_->setChecked(!chosenEvents_->isChecked());
        return;
    }
    allEvents_->setChecked(true);
    chosenEvents_->setChecked(false);
    selection_.itemSelection.clear();
    reload(schema::kAllEventsQuery);
}

void MainWindow::chosenEventsCommand() {
    // The check mark moves only when a selection is loaded.
    chosenEvents_->setChecked(!allEvents_->isChecked());
    if (busy_ || !set_)
        return;
    QStringList names;
    // One name for each selectable reference, in the same order. A reference without a description
    // gets a text with its number, so no place in the list is left out.
    for (int reference : selection_.selectableReferences) {
        const ReferenceInfo* info = set_->referenceByPos(reference);
        names.append(info != nullptr && !info->description.isEmpty()
                         ? info->description
                         : QStringLiteral("Сохранение значения по ссылке № %1").arg(reference));
    }
    SelectionDialog dialog(selection_, names,
                           {rangeFromDate_, rangeFromTime_, rangeToDate_, rangeToTime_},
                           allEvents_->isChecked(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The state is kept even if it yields no query; in that case the marks and the data shown stay
    // as they were.
    selection_ = dialog.state();
    const QString query = selectionQuery(selection_);
    if (query.isEmpty())
        return;
    allEvents_->setChecked(false);
    chosenEvents_->setChecked(true);
    reload(query);
}

void MainWindow::legendCommand() {
    // legendShown_ is the wanted state, which differs from the visible one before the first show;
    // the action's own toggle is overwritten below to match it.
    if (legendShown_) {
        legend_->hide();
        legendShown_ = false;
    } else {
        legend_->showAt(settings_.legend, legendArea());
        legendShown_ = true;
    }
    legendToggle_->setChecked(legendShown_);
}

void MainWindow::graphSettingsCommand() {
    if (busy_)
        return;
    GraphSettingsDialog dialog(settings_.screen, set_ ? set_->loggedReferences : QList<int>{},
                               this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The new settings apply in this session even when writing them fails; the user only gets a
    // warning.
    settings_.screen = dialog.settings();
    const QString error = writeScreenSettings(options_.settingsPath, settings_.screen);
    if (!error.isEmpty())
        showWarning(error);
    legend_->setContent(set_, settings_.screen.colors);
    if (set_)
        requestGraph(false);
}

// Collects what printing and copying have in common. The placeholder values are worked out from
// the selection and range at the time of the call, so the job is built anew for each dialog.
PageJob MainWindow::pageJob() const {
    return {set_,
            graph::placeholderValues(selection_, rangeFromDate_, rangeFromTime_, rangeToDate_,
                                     rangeToTime_, QLocale::system()),
            options_.settingsPath, folders_};
}

void MainWindow::printCommand() {
    if (busy_ || !set_)
        return;
    // Created on first use and kept, so the next print dialog starts from the same printer object.
    if (!printer_) {
        // The system's default printer, or a PDF file where there is none.
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        if (QPrinterInfo::availablePrinters().isEmpty() || printer_->printerName().isEmpty())
            printer_->setOutputFormat(QPrinter::PdfFormat);
    }
    PrintDialog dialog(*printer_, settings_, set_->loggedReferences, pageJob(), this);
    dialog.exec();
}

void MainWindow::copyCommand() {
    if (busy_ || !set_)
        return;
    CopyDialog dialog(settings_, set_->loggedReferences, pageJob(), this);
    dialog.exec();
}

void MainWindow::exitAtOnce() {
    // "Выход" ends the program at once, without the steps of closing the window; the next
    // start deletes what is left in the temporary folder.
    immediateExit_();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Set before the waiting, so that results arriving from now on are dropped by loadDone and
    // graphDrawn.
    closing_ = true;
    loader_.waitForDone();
    renderer_->waitForDone();
    // Delivers the calls the workers have queued while the window's members still exist; a merge
    // file held only by such a call is released with it.
    QApplication::processEvents();
    // The events and the merge file are let go before the temporary folder is cleared, since that
    // file was made there.
    set_.reset();
    mergeFile_.reset();
    removeLeftovers(options_.tempDir);
    // A visible legend gives its present place; a hidden one keeps the place stored in the
    // settings.
    LegendWindowState place = legend_->isVisible() ? legend_->place() : settings_.legend;
    place.show = legendShown_;
    // Closing the legend sends closedByUser. Without the connection, this close is not taken for
    // one made by the user.
    legend_->disconnect(this);
    legend_->close();
    // The window is on its way out, so a failure goes to the log instead of a message box.
    const QString error = writeLegendWindowState(options_.settingsPath, place);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    event->accept();
}

} // namespace els::window
