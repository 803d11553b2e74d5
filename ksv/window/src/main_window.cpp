/*
 * Builds the main window and joins the project model, the scheme canvas, the process runner, the
 * alarm and message windows and the report viewer. Commands live in one map of named actions that
 * menus and toolbar share, and the runner gets the window itself as a service, through which it
 * reports status, progress and available commands. Opening or creating a project replaces the
 * model's contents, places the window, repaints the scheme and emits projectReplaced. Placement
 * changes soon after the program has placed the window count as the window manager's and not as
 * unsaved changes. Closing may take two passes, because a running process has to finish first.
 */
#include "window/main_window.h"

#include "window/about_box.h"

#include <device_access/protocol_helpers.h>
#include <help/help_window.h>
#include <runtime/protocol_writer.h>
#include <scheme/artwork.h>
#include <scheme/scheme_check.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace ksv::window {

namespace {

constexpr int kToolbarIconSize = 24;
// How long the window manager may take to answer a placement of the program: moves and
// resizes until then are its answer, not the operator's.
constexpr int kPlacementSettleMs = 500;
const QString kNewProcessCaption = QStringLiteral(": новый процесс");
// The horn's commands, indexed by the project's horn mode (kHornOff, kHornOnce, kHornRepeat).
constexpr std::array<const char*, 3> kHornActionNames = {"mnuHornOff", "mnuHornOnce",
                                                         "mnuHornRepeat"};

QString ProgramTitle() {
    return QString::fromLatin1(kProgramTitle);
}

QIcon IconOf(const QString& key) {
    return QIcon(QPixmap::fromImage(scheme::ToolbarIcon(key, kToolbarIconSize)));
}

// Recent paths are shown as they are: "&" would otherwise mark a shortcut.
QString MenuText(const QString& path) {
    // A folder "R&D" becomes "R&&D" in the menu text and is displayed as "R&D". The unchanged path
    // goes into the action's data.
    return QString(path).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// The order of construction matters: the measurer serves the port check and the item sizes, the
// canvas must exist before its surface, and the runner before the alarm window and the status bar,
// which connect to it. The actions come before the menus, the toolbar and the signal handlers that
// look them up.
MainWindow::MainWindow(MainWindowSetup setup, QWidget* parent)
    : QMainWindow(parent), setup_(std::move(setup)),
      dialogs_(setup_.dialogs != nullptr ? setup_.dialogs : &widgetDialogs_),
      options_(ParseCommandLine(setup_.arguments,
                                [](const QString& path) { return QFileInfo(path).isFile(); })),
      projectToOpen_(options_.projectPath), marker_(setup_.tempDirectory) {
    setObjectName(QStringLiteral("FormKSV"));
    setWindowIcon(QIcon(QPixmap::fromImage(scheme::ApplicationIcon(32))));
    // A missing marker file is only logged; the window is built all the same.
    if (!marker_.isOpen()) {
        qWarning("ksv: marker file not created: %s", qUtf8Printable(marker_.error()));
    }

    // The scheme's font and the sizes measured in it.
    model_.DefaultFont = scheme::DefaultSchemeFont();
    const QFont schemeFont = scheme::ToQFont(model_.DefaultFont);
    measurer_ = std::make_unique<scheme::FontTextMeasurer>(schemeFont);
    model_.CheckPort(*setup_.portProbe, *measurer_);
    // The extent of one sample word in the scheme's font becomes the least width and height of an
    // item, so the limits follow the font.
    const TextExtent probe = MeasureText(*measurer_, QStringLiteral("ПРОБА"));
    model_.MinItemWidth = probe.Width;
    model_.MinItemHeight = probe.Height;
    interfaceTypes_.StartInterfaces(*measurer_);

    // The image covers the screen from the start, so resizing the window seldom
    // needs the image to grow.
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Without a primary screen the image starts at 1280 by 1024.
    canvas_ = std::make_unique<scheme::SchemeCanvas>(
        model_, catalogue_, primary != nullptr ? primary->size() : QSize(1280, 1024));
    surface_ = new SchemeSurface(*canvas_);
    surface_->setFont(schemeFont);
    view_ = new SchemeView(surface_, this);
    setCentralWidget(view_);
    connect(surface_, &SchemeSurface::sizeChanged, this,
            [this](QSize size) { canvas_->Resize(size, RunActive()); });
    // Queued: the canvas is still drawing when it reports the full drawing.
    connect(surface_, &SchemeSurface::schemeRedrawn, this, &MainWindow::FitScheme,
            Qt::QueuedConnection);
    connect(view_, &SchemeView::resized, this, &MainWindow::PlaceNotice);
    connect(surface_, &SchemeSurface::helpRequested, this,
            [this] { ShowHelp(kMainWindowHelpContext); });

    // On the visible part of the scheme, whatever is scrolled.
    notice_ = new QLabel(QStringLiteral("ОЗНАКОМЬТЕСЬ С СООБЩЕНИЕМ"), view_->viewport());
    notice_->setObjectName(QStringLiteral("LabelNotice"));
    QFont noticeFont(QString::fromLatin1(scheme::kSchemeFontName));
    noticeFont.setPointSize(12);
    noticeFont.setBold(true);
    notice_->setFont(noticeFont);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setAttribute(Qt::WA_TranslucentBackground);
    // Clicks on the notice pass through to the scheme beneath it.
    notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
    notice_->adjustSize();
    notice_->hide();

    messageWindow_ = new MessageWindow(this, setup_.messageTimings);
    reportViewer_ = new ReportViewer(setup_.programDirectory, this);
    // A clock from the setup takes the place of the system clock. The runner receives a reference,
    // so that clock has to outlive it.
    const runtime::Clock& clock = setup_.clock != nullptr ? *setup_.clock : systemClock_;
    // The feed is made only when somebody observes the run. Otherwise the runner writes straight
    // to the message window.
    if (setup_.listener != nullptr || !setup_.observers.empty()) {
        feed_ = std::make_unique<runtime::RunFeed>(model_, *messageWindow_);
        for (runtime::RunObserver* observer : setup_.observers) {
            feed_->addObserver(*observer);
        }
    }
    // feed_ is certainly set here, since the condition above includes the listener. The listener
    // is added after the other observers and also shares the drawing calls with the canvas through
    // the tee.
    if (setup_.listener != nullptr) {
        feed_->addObserver(*setup_.listener);
        painterTee_ = std::make_unique<runtime::PainterTee>(*canvas_, *setup_.listener);
    }
    // The cast gives both branches of the conditional the common type DevicePainter, which the
    // compiler would not find between the tee and the canvas by itself.
    runner_ = std::make_unique<runtime::ProcessRunner>(runtime::ProcessRunner::Services{
        model_, catalogue_, clock, *this,
        painterTee_ ? static_cast<families::DevicePainter&>(*painterTee_) : *canvas_,
        feed_ ? feed_->messageView() : *messageWindow_, setup_.pollDevice});
    // The feed and the runner need each other: the runner is built with the feed's message view,
    // so the feed can only begin to follow it afterwards.
    if (feed_) {
        feed_->follow(*runner_);
    }
    runner_->setTestMode(options_.testMode);
    messageWindow_->setCentre(&runner_->messages());
    alarmWindow_ = new AlarmWindow(
        runner_->alarms(), [this](int reference) { runner_->AcknowledgeAlarm(reference); },
        [this] { runner_->AcknowledgeAllAlarms(); }, this);
    // Below the scheme, where its columns fit; it may be moved beside it.
    addDockWidget(Qt::BottomDockWidgetArea, alarmWindow_);
    alarmWindow_->hide();
    runner_->horn().setSound(new BellHorn(this));

    BuildActions();
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();

    // The command for viewing messages is enabled only while the message window is open. Like the
    // handlers below, this one uses at(), which throws for an unknown name, so BuildActions must
    // have run.
    connect(messageWindow_, &MessageWindow::openChanged, this,
            [this](bool open) { actions_.at(QStringLiteral("Alarm"))->setEnabled(open); });
    connect(messageWindow_, &MessageWindow::noticeChanged, this, &MainWindow::ShowNotice);
    connect(&runner_->alarms(), &runtime::AlarmList::changed, this, &MainWindow::ShowAlarmCount);
    // A new alarm shows the list, without taking the keyboard from where the operator is.
    connect(&runner_->alarms(), &runtime::AlarmList::alarmEvent, this,
            [this](const runtime::AlarmEvent& event) {
                if (event.kind == runtime::AlarmEvent::Raised && !alarmWindow_->isVisible()) {
                    alarmWindow_->show();
                }
            });
    connect(reportViewer_, &ReportViewer::runningChanged, this,
            [this](bool running) { SetReportCommandsEnabled(!running); });
    // A written event is what makes the reports available: until the first one after a start or a
    // project change the commands stay disabled. They also stay so when the viewer program is
    // missing or already running.
    runner_->protocol().setEventWrittenHook([this] {
        if (reportViewer_->available() && !reportViewer_->running()) {
            SetReportCommandsEnabled(true);
        }
    });

    // Centred on the screen at a size that leaves room around it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        // On an available area of 1920 by 1040 this gives 1200 by 860; on 1024 by 768 nine tenths
        // count, 921 by 691.
        const QSize size(std::min(1200, available.width() * 9 / 10),
                         std::min(860, available.height() * 9 / 10));
        resize(size);
        move(available.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(kPlacementSettleMs);
    connect(&settleTimer_, &QTimer::timeout, this, &MainWindow::EndPlacementSettling);
    SetCaption(ProgramTitle() + kNewProcessCaption);
    SetZoneChecked(0);
    canvas_->RepaintProcess(false);
    setStatusText(runtime::kStatusStopped);
    recent_.LoadRecentFiles(*setup_.settings);
    UpdateRecentFilesMenu();
}

MainWindow::~MainWindow() {
    // The run may still report: it goes first, then the surface that shows the canvas.
    runner_.reset();
    // The surface holds a reference to the canvas. Left to QMainWindow it would be deleted with
    // the child widgets, which happens after the members, and so after canvas_, are gone.
    delete surface_;
}

// The name serves three purposes: object name, key in actions_ and, for the actions made in
// BuildActions, key of the icon. A second action under the same name would replace the first in
// the map, so names must be unique.
QAction* MainWindow::AddAction(const QString& name, const QString& text) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    actions_[name] = action;
    return action;
}

// Gives nullptr for an unknown name, while the code in this class uses at() and throws.
QAction* MainWindow::action(const QString& name) const {
    const auto found = actions_.find(name);
    return found == actions_.end() ? nullptr : found->second;
}

// Creates the actions and connects them, but places none in a menu or on the toolbar. It needs the
// runner, the message window and the alarm window, whose signals and methods the handlers use.
void MainWindow::BuildActions() {
    // File commands; the toolbar keys share the menu items' actions.
    QAction* newProject = AddAction(QStringLiteral("New"), QStringLiteral("&Создать"));
    newProject->setShortcut(QKeySequence::New);
    connect(newProject, &QAction::triggered, this, &MainWindow::NewProject);
    QAction* open = AddAction(QStringLiteral("Open"), QStringLiteral("&Открыть..."));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, &MainWindow::OpenProject);
    QAction* save = AddAction(QStringLiteral("Save"), QStringLiteral("Со&хранить"));
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, &MainWindow::SaveProject);
    connect(AddAction(QStringLiteral("mnuSaveAs"), QStringLiteral("Сохранить &как...")),
            &QAction::triggered, this, &MainWindow::SaveProjectAs);
    QAction* exit = AddAction(QStringLiteral("mnuExit"), QStringLiteral("В&ыход"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    // Commands that only show the not-available notice.
    for (const auto& [name, text] :
         {std::pair{QStringLiteral("Print"), QStringLiteral("Печать")},
          std::pair{QStringLiteral("mnuPrint"), QStringLiteral("Печать...")},
          std::pair{QStringLiteral("Test"), QStringLiteral("Тестировать процесс")},
          std::pair{QStringLiteral("mnuTest"), QStringLiteral("Тестировать процесс")},
          std::pair{QStringLiteral("mnuPasteInterface"), QStringLiteral("Вставить интерфейс")},
          std::pair{QStringLiteral("mnuPasteDevice"), QStringLiteral("Вставить прибор")}}) {
        connect(AddAction(name, text), &QAction::triggered, this, &MainWindow::ShowUnfinished);
    }
    // The menu forms of printing and testing are hidden, while their toolbar keys remain. "Print"
    // starts disabled and follows setCommands from then on.
    actions_.at(QStringLiteral("mnuPrint"))->setVisible(false);
    actions_.at(QStringLiteral("mnuTest"))->setVisible(false);
    actions_.at(QStringLiteral("Print"))->setEnabled(false);

    // The run.
    connect(AddAction(QStringLiteral("Start"), QStringLiteral("&Запустить процесс")),
            &QAction::triggered, this, [this] { runner_->Start(); });
    QAction* pause = AddAction(QStringLiteral("Pause"), QStringLiteral("&Приостановить процесс"));
    connect(pause, &QAction::triggered, this, [this] { runner_->Pause(); });
    pause->setEnabled(false);
    QAction* stop = AddAction(QStringLiteral("Stop"), QStringLiteral("З&авершить процесс"));
    connect(stop, &QAction::triggered, this, [this] { runner_->Stop(); });
    stop->setEnabled(false);
    QAction* alarm = AddAction(QStringLiteral("Alarm"), QStringLiteral("Просмотр &сообщений"));
    connect(alarm, &QAction::triggered, messageWindow_, &MessageWindow::BringToFront);
    alarm->setEnabled(false);
    QAction* alarms = AddAction(QStringLiteral("Alarms"), AlarmsCommandText(0));
    alarms->setCheckable(true);
    alarms->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    addAction(alarms); // the shortcut also while the menu bar is hidden
    // triggered comes only from the operator, not from setChecked. The handler below can therefore
    // copy the window's visibility into the check mark without showing or hiding the window again.
    connect(alarms, &QAction::triggered, this, [this](bool show) {
        alarmWindow_->setVisible(show);
        if (show) {
            alarmWindow_->raise();
            alarmWindow_->table()->setFocus();
        }
    });
    connect(alarmWindow_, &QDockWidget::visibilityChanged, alarms, [this, alarms] {
        alarms->setChecked(alarmWindow_->isVisible());
        // First shown: a strip under the scheme, a few rows high; the operator resizes it.
        if (alarmWindow_->isVisible() && !std::exchange(alarmWindowSized_, true)) {
            // A quarter of the main window's height, but not less than kAlarmWindowHeight: a
            // window 860 high offers 215. The exchange in the condition is reached only when the
            // dock is visible, so a hidden dock does not use up this one sizing.
            resizeDocks({alarmWindow_}, {std::max(kAlarmWindowHeight, height() / 4)}, Qt::Vertical);
        }
    });
    // The horn: a setting of the project.
    auto* horn = new QActionGroup(this);
    for (const auto& [mode, text] : {std::pair{kHornOff, QStringLiteral("&Выключен")},
                                     std::pair{kHornOnce, QStringLiteral("&Один раз")},
                                     std::pair{kHornRepeat, QStringLiteral("&До квитирования")}}) {
        QAction* action = AddAction(QString::fromLatin1(kHornActionNames[mode]), text);
        action->setCheckable(true);
        action->setChecked(mode == kHornOff);
        horn->addAction(action);
        connect(action, &QAction::triggered, this, [this, mode = mode] {
            // Choosing the mode that is already set must not mark the project as changed.
            if (model_.AlarmHorn != mode) {
                model_.AlarmHorn = mode;
                model_.ProjectChanged = true;
            }
        });
    }
    connect(this, &MainWindow::projectReplaced, this, [this] {
        // The mode comes from the project, so it is clamped before it indexes the array of names:
        // a value above kHornRepeat selects kHornRepeat. setChecked does not emit triggered, so
        // showing the mode leaves ProjectChanged alone.
        const int mode = std::clamp<int>(model_.AlarmHorn, kHornOff, kHornRepeat);
        actions_.at(QString::fromLatin1(kHornActionNames[mode]))->setChecked(true);
    });
    QAction* table = AddAction(QStringLiteral("Tabl"), QStringLiteral("&Таблица событий"));
    connect(table, &QAction::triggered, this, [this] { StartReportViewer(ReportMode::Table); });
    QAction* graph = AddAction(QStringLiteral("Graph"), QStringLiteral("&График событий"));
    connect(graph, &QAction::triggered, this, [this] { StartReportViewer(ReportMode::Graph); });
    SetReportCommandsEnabled(false);

    // The zones.
    zones_ = new QActionGroup(this);
    zones_->setExclusive(true);
    for (int zone = 0; zone < kZoneCount; ++zone) {
        QAction* action = AddAction(QStringLiteral("Frame%1").arg(zone),
                                    zone == 0 ? QStringLiteral("&Схема всего процесса")
                                              : QStringLiteral("Зона отображения № &%1").arg(zone));
        action->setCheckable(true);
        // The digit keys have consecutive codes, so zone 3 gets Ctrl+3 and zone 0, the whole
        // process, Ctrl+0. This holds for zones up to 9.
        action->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_0 + zone)));
        zones_->addAction(action);
        connect(action, &QAction::triggered, this, [this, zone] { SwitchZone(zone); });
    }

    // Help.
    connect(AddAction(QStringLiteral("mnuContents"), QStringLiteral("&Содержание")),
            &QAction::triggered, this, [] { help::HelpWindow::shared().showContents(); });
    connect(AddAction(QStringLiteral("mnuSearch"), QStringLiteral("&Поиск справки о...")),
            &QAction::triggered, this, [] {
                QGuiApplication::clipboard()->clear();
                help::HelpWindow::shared().showKeywordSearch(QString());
            });
    connect(AddAction(QStringLiteral("mnuUsingHelp"), QStringLiteral("&Использование справки")),
            &QAction::triggered, this, [] { help::HelpWindow::shared().showUsingHelp(); });
    connect(AddAction(QStringLiteral("mnuAbout"), QStringLiteral("&О программе...")),
            &QAction::triggered, this, &MainWindow::ShowAbout);
    QAction* helpKey = AddAction(QStringLiteral("mnuHelpKey"), QStringLiteral("Справка"));
    helpKey->setShortcut(QKeySequence(Qt::Key_F1));
    connect(helpKey, &QAction::triggered, this, [this] {
        // F1 opens the alarm window's topic while the keyboard focus is inside that window, and
        // the main window's topic in all other cases.
        const QWidget* focus = QApplication::focusWidget();
        ShowHelp(focus != nullptr && alarmWindow_->isAncestorOf(focus) ? kAlarmWindowHelpContext
                                                                       : kMainWindowHelpContext);
    });
    // This action is in no menu and on no toolbar; its shortcut works only because it is added to
    // the window itself.
    addAction(helpKey);

    // Runs before BuildMenus adds the recent-file actions, so those get no icon.
    for (const auto& [key, action] : actions_) {
        action->setIcon(IconOf(key));
    }
}

// Arranges the actions in menus and adds the recent-file entries, which exist only here. It must
// run after BuildActions, because at() throws for a name not yet in the map.
void MainWindow::BuildMenus() {
    fileMenu_ = menuBar()->addMenu(QStringLiteral("&Файл"));
    fileMenu_->setObjectName(QStringLiteral("mnuFile"));
    for (const char* name : {"New", "Open", "Save", "mnuSaveAs", "mnuPrint"}) {
        fileMenu_->addAction(actions_.at(QString::fromLatin1(name)));
    }
    fileMenu_->addSeparator();
    for (int item = 0; item < kMaxRecentFiles; ++item) {
        QAction* recent = AddAction(QStringLiteral("mnuRecent%1").arg(item), QString());
        // The handler keeps the position and not the path, so the entries can be relabelled
        // whenever the list changes its order.
        connect(recent, &QAction::triggered, this, [this, item] { OpenRecentFile(item); });
        recent->setVisible(false);
        fileMenu_->addAction(recent);
        recentActions_.append(recent);
    }
    recentSeparator_ = fileMenu_->addSeparator();
    fileMenu_->addAction(actions_.at(QStringLiteral("mnuExit")));

    QMenu* paste = menuBar()->addMenu(QStringLiteral("Вставка"));
    paste->setObjectName(QStringLiteral("mnuPaste"));
    paste->addAction(actions_.at(QStringLiteral("mnuPasteInterface")));
    paste->addAction(actions_.at(QStringLiteral("mnuPasteDevice")));
    paste->menuAction()->setVisible(false);

    QMenu* process = menuBar()->addMenu(QStringLiteral("&Процесс"));
    process->setObjectName(QStringLiteral("mnuProcess"));
    for (const char* name : {"Start", "Pause", "Stop", "mnuTest"}) {
        process->addAction(actions_.at(QString::fromLatin1(name)));
    }
    process->addSeparator();
    process->addAction(actions_.at(QStringLiteral("Alarm")));
    QMenu* horn = process->addMenu(QStringLiteral("Зв&уковой сигнал тревоги"));
    horn->setObjectName(QStringLiteral("mnuHorn"));
    for (const char* name : kHornActionNames) {
        horn->addAction(actions_.at(QString::fromLatin1(name)));
    }
    process->addSeparator();
    process->addAction(actions_.at(QStringLiteral("Tabl")));
    process->addAction(actions_.at(QStringLiteral("Graph")));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&Вид"));
    view->setObjectName(QStringLiteral("mnuView"));
    for (int zone = 0; zone < kZoneCount; ++zone) {
        view->addAction(actions_.at(QStringLiteral("Frame%1").arg(zone)));
        if (zone == 0) {
            view->addSeparator();
        }
    }
    view->addSeparator();
    view->addAction(actions_.at(QStringLiteral("Alarms")));

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Справка"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    for (const char* name : {"mnuContents", "mnuSearch", "mnuUsingHelp"}) {
        help->addAction(actions_.at(QString::fromLatin1(name)));
    }
    help->addSeparator();
    help->addAction(actions_.at(QStringLiteral("mnuAbout")));
}

void MainWindow::BuildToolBar() {
    toolBar_ = addToolBar(QStringLiteral("Панель инструментов"));
    toolBar_->setObjectName(QStringLiteral("Toolbar1"));
    toolBar_->setMovable(false);
    toolBar_->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
    // The names must match those given in BuildActions. "Frame5" needs a kZoneCount of at least 6,
    // or at() throws below.
    const QStringList groups[] = {
        {QStringLiteral("New"), QStringLiteral("Open"), QStringLiteral("Save")},
        {QStringLiteral("Print"), QStringLiteral("Test")},
        {QStringLiteral("Start"), QStringLiteral("Pause"), QStringLiteral("Stop")},
        {QStringLiteral("Frame0"), QStringLiteral("Frame1"), QStringLiteral("Frame2"),
         QStringLiteral("Frame3"), QStringLiteral("Frame4"), QStringLiteral("Frame5")},
        {QStringLiteral("Alarm"), QStringLiteral("Alarms")},
        {QStringLiteral("Tabl"), QStringLiteral("Graph")},
    };
    for (const QStringList& group : groups) {
        // Puts a separator between groups and none before the first.
        if (!toolBar_->actions().isEmpty()) {
            toolBar_->addSeparator();
        }
        for (const QString& key : group) {
            QAction* action = actions_.at(key);
            toolBar_->addAction(action);
            if (QWidget* button = toolBar_->widgetForAction(action)) {
                button->setObjectName(key);
                // A click on a key must not take the focus away. The handler at the end then
                // decides where the keyboard goes.
                button->setFocusPolicy(Qt::NoFocus);
            }
        }
    }
    // The count of alarms waiting is read on the key itself.
    if (auto* alarmsKey = qobject_cast<QToolButton*>(
            toolBar_->widgetForAction(actions_.at(QStringLiteral("Alarms"))))) {
        alarmsKey->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    // The keyboard goes back to the scheme after a toolbar key (to the list when it shows it).
    connect(toolBar_, &QToolBar::actionTriggered, this, [this](QAction* action) {
        if (action != actions_.at(QStringLiteral("Alarms")) || !alarmWindow_->isVisible()) {
            surface_->setFocus();
        }
    });
}

void MainWindow::BuildStatusBar() {
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar_->setAccessibleName(QStringLiteral("Ход работы"));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setFixedWidth(220);
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName(QStringLiteral("StatusText"));
    statusLabel_->setAccessibleName(QStringLiteral("Состояние процесса"));
    statusBar()->addWidget(progressBar_);
    statusBar()->addWidget(statusLabel_, 1);
    portLabel_ = new QLabel(this);
    portLabel_->setObjectName(QStringLiteral("PortText"));
    portLabel_->setAccessibleName(QStringLiteral("Состояние портов"));
    portLabel_->setStyleSheet(QStringLiteral("color: #c00000;"));
    portLabel_->hide();
    statusBar()->addPermanentWidget(portLabel_);
    linkLabel_ = new QLabel(this);
    linkLabel_->setObjectName(QStringLiteral("LinkText"));
    linkLabel_->setAccessibleName(QStringLiteral("Связь с брокером"));
    linkLabel_->hide();
    statusBar()->addPermanentWidget(linkLabel_);
    // The runner must already exist here, which is why the constructor makes it before the status
    // bar.
    connect(runner_.get(), &runtime::ProcessRunner::portConditionChanged, this,
            &MainWindow::ShowPortCondition);
}

// An empty text hides the label, so nothing shows until a link status is given.
void MainWindow::ShowLinkStatus(const QString& text) {
    linkLabel_->setText(text);
    linkLabel_->setVisible(!text.isEmpty());
}

QString MainWindow::linkStatus() const {
    return linkLabel_->text();
}

// Keeps one text for each failing port. If port 1 fails and then port 2, the line shows the text
// of port 2 and a count of 2. When port 2 opens again, the text of port 1 stands alone, without a
// count.
void MainWindow::ShowPortCondition(int port, bool opens, const QString& text) {
    if (opens) {
        portProblems_.remove(port);
    } else {
        portProblems_.insert(port, text);
    }
    // The painted marks say only "COM-ПОРТ ЗАНЯТ"; the cause stays in view until the port
    // opens again, the latest change on the line and every port in the tip.
    if (portProblems_.isEmpty()) {
        portLabel_->clear();
        portLabel_->setToolTip(QString());
        portLabel_->hide();
        return;
    }
    // When a port has opened its own text is out of date, so the first remaining problem is shown.
    // The map is not empty at this point.
    const QString shown = opens ? portProblems_.first() : text;
    portLabel_->setText(
        portProblems_.size() == 1
            ? shown
            : QStringLiteral("%1 (портов с ошибкой: %2)").arg(shown).arg(portProblems_.size()));
    portLabel_->setToolTip(QStringList(portProblems_.values()).join(QLatin1Char('\n')));
    portLabel_->show();
}

QString MainWindow::statusText() const {
    return statusLabel_->text();
}

int MainWindow::progress() const {
    return progressBar_->value();
}

void MainWindow::setStatusText(const QString& text) {
    statusLabel_->setText(text);
}

void MainWindow::setProgress(int percent) {
    // Values outside 0 to 100 are clamped, so 130 shows as 100. An unchanged value causes no
    // repaint, which matters when a file is reported in many small steps.
    const int value = std::clamp(percent, 0, 100);
    if (progressBar_->value() != value) {
        progressBar_->setValue(value);
        if (fileWork_) {
            // Reading and writing a project run on this thread: the bar is shown at once.
            progressBar_->repaint();
        }
    }
}

void MainWindow::SetFileCommandsEnabled(bool enabled) {
    for (const char* name :
         {"New", "Open", "Save", "mnuSaveAs", "mnuPasteInterface", "mnuPasteDevice"}) {
        actions_.at(QString::fromLatin1(name))->setEnabled(enabled);
    }
    // Opening a recent file is opening a project: not while a process runs.
    for (QAction* recent : recentActions_) {
        recent->setEnabled(enabled);
    }
}

// Sets the commands that depend on the state of the run. Printing and testing have separate
// actions for menu and toolbar, so each of the pair is set; the others are one shared action. The
// report and zone commands are not touched here.
void MainWindow::setCommands(const runtime::RunCommands& commands) {
    SetFileCommandsEnabled(commands.fileCommands);
    Q_EMIT commandsChanged();
    actions_.at(QStringLiteral("Test"))->setEnabled(commands.test);
    actions_.at(QStringLiteral("mnuTest"))->setEnabled(commands.test);
    actions_.at(QStringLiteral("Start"))->setEnabled(commands.start);
    actions_.at(QStringLiteral("Pause"))->setEnabled(commands.pause);
    actions_.at(QStringLiteral("Stop"))->setEnabled(commands.stop);
    actions_.at(QStringLiteral("mnuPrint"))->setEnabled(commands.printMenu);
    actions_.at(QStringLiteral("Print"))->setEnabled(commands.printButton);
}

void MainWindow::SetReportCommandsEnabled(bool enabled) {
    actions_.at(QStringLiteral("Tabl"))->setEnabled(enabled);
    actions_.at(QStringLiteral("Graph"))->setEnabled(enabled);
}

void MainWindow::UpdateRecentFilesMenu() {
    const QStringList& items = recent_.items();
    // There are always kMaxRecentFiles entries; those beyond the list's length are hidden, so no
    // action is created or deleted when the list changes.
    for (int item = 0; item < recentActions_.size(); ++item) {
        QAction* action = recentActions_.at(item);
        const bool shown = item < items.size();
        action->setVisible(shown);
        if (shown) {
            action->setText(MenuText(items.at(item)));
            action->setData(items.at(item));
        }
    }
    recentSeparator_->setVisible(recent_.separatorVisible());
}

bool MainWindow::RunActive() const {
    return runner_->flags().ProcessRunning;
}

void MainWindow::SetCaption(const QString& text) {
    setWindowTitle(text);
}

void MainWindow::SetZoneChecked(int zone) {
    actions_.at(QStringLiteral("Frame%1").arg(zone))->setChecked(true);
}

// A zone outside 0 to kZoneCount - 1 is ignored. The model's zone is set before the repaint,
// because FitScheme, which follows the redraw, reads it to size the view.
void MainWindow::SwitchZone(int zone) {
    if (zone < 0 || zone >= kZoneCount) {
        return;
    }
    SetZoneChecked(zone);
    model_.CurrentZone = zone;
    canvas_->RepaintProcess(RunActive());
}

void MainWindow::PlaceNotice() {
    // The text may have changed, and the position depends on the width, so the label is sized
    // first. In a view 1000 pixels wide a label of 300 is placed at x = 700, flush with the top
    // right corner.
    notice_->adjustSize();
    notice_->move(view_->viewport()->width() - notice_->width(), 0);
}

void MainWindow::ShowNotice(bool visible, const QColor& colour) {
    if (visible) {
        QPalette palette = notice_->palette();
        palette.setColor(QPalette::WindowText, colour);
        notice_->setPalette(palette);
        // The view may have been resized and the text changed while the notice was hidden, so it
        // is placed again before it appears.
        PlaceNotice();
        notice_->raise();
    }
    notice_->setVisible(visible);
}

// Brings the command text, its tip and the notice to the same count. The notice changes even while
// hidden, and PlaceNotice follows because the longer text needs another position.
void MainWindow::ShowAlarmCount() {
    const int waiting = runner_->alarms().waitingCount();
    QAction* alarms = actions_.at(QStringLiteral("Alarms"));
    alarms->setText(AlarmsCommandText(waiting));
    alarms->setToolTip(waiting > 0 ? QStringLiteral("Тревоги: не квитировано %1").arg(waiting)
                                   : QStringLiteral("Тревоги"));
    notice_->setText(NoticeText(waiting));
    PlaceNotice();
}

void MainWindow::FitScheme() {
    const int zone = model_.CurrentZone;
    // The extent is computed for the zone shown, with its background. The view uses it to decide
    // whether the surface must be larger than the window.
    view_->setSchemeExtent(scheme::SchemeExtent(model_, zone, canvas_->ZoneBackground(zone)));
    PlaceNotice();
}

void MainWindow::repaintScheme() {
    canvas_->RepaintProcess(RunActive());
}

void MainWindow::showError(const QString& text) {
    dialogs_->showError(this, text);
}

// Besides repainting after the loop has ended, this completes a close that closeEvent had to put
// off.
void MainWindow::runLoopEnded(runtime::RunState state) {
    if (state == runtime::RunState::Stopped) {
        // A stopped run forgets its ports; the next run says again what still fails.
        portProblems_.clear();
        // The map has just been emptied, so port 0 stands for no real entry: the call only reaches
        // the branch that clears and hides the label.
        ShowPortCondition(0, true, QString());
        if (exitConfirmed_ && !closed_) {
            // The run stopped on the way out has written its ending: the window goes now.
            QTimer::singleShot(0, this, &QWidget::close);
        }
    }
    surface_->update();
}

bool MainWindow::askToSaveNewProject() {
    return dialogs_->askSaveNewProject(this);
}

void MainWindow::ShowHelp(int context) {
    help::HelpWindow::shared().showTopic(context);
}

void MainWindow::ShowAbout() {
    AboutBox about(this);
    about.exec();
}

void MainWindow::ShowUnfinished() {
    dialogs_->showUnfinishedNotice(this);
}

// An inch has 1440 twips, so a screen of 96 dpi has 15 twips per pixel and one of 144 dpi has 10.
// The result is at least 1, because ApplyPlacement divides by it. Without a screen 96 dpi is
// assumed.
TwipsPerPixel MainWindow::ScreenTwips() const {
    const QScreen* shown = screen();
    const double dpi = shown != nullptr ? shown->logicalDotsPerInch() : 96.0;
    const int twips = std::max(1, static_cast<int>(std::lround(1440.0 / dpi)));
    return {twips, twips};
}

// Converts the window's geometry without its frame into twips: at 15 twips per pixel a width of
// 800 pixels becomes 12000. ApplyPlacement is the reverse.
WindowPlacement MainWindow::CurrentPlacement() const {
    const TwipsPerPixel twips = ScreenTwips();
    const QRect area = geometry();
    WindowPlacement placement;
    placement.Left = area.x() * twips.X;
    placement.Top = area.y() * twips.Y;
    placement.Width = area.width() * twips.X;
    placement.Height = area.height() * twips.Y;
    // A window can be minimised and maximised at once, so the minimised state is tested first and
    // wins.
    placement.State = isMinimized()   ? kWindowMinimised
                      : isMaximized() ? kWindowMaximised
                                      : kWindowNormal;
    return placement;
}

void MainWindow::ApplyPlacement(const WindowPlacement& placement) {
    // Must come before the window is touched: the move and resize events that follow are then
    // taken by FollowPlacement as the program's own placement.
    SettlePlacement();
    const TwipsPerPixel twips = ScreenTwips();
    if (isMinimized() || isMaximized()) {
        showNormal();
    }
    // Twips become pixels again, 12000 at 15 per pixel giving 800. The minimum size hint is the
    // lower limit, so a stored width or height of 0 cannot make the window vanish.
    const QRect area(placement.Left / twips.X, placement.Top / twips.Y,
                     std::max(placement.Width / twips.X, minimumSizeHint().width()),
                     std::max(placement.Height / twips.Y, minimumSizeHint().height()));
    setGeometry(area);
    // A place stored on a computer with other screens may lie outside every screen
    // here: the window then comes to the middle of the main screen.
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Any overlap with a screen's available area is enough, so a window that is partly off the
    // screen keeps its place.
    const bool seen = std::any_of(screens.begin(), screens.end(), [&](const QScreen* s) {
        return s->availableGeometry().intersects(area);
    });
    if (!seen && QGuiApplication::primaryScreen() != nullptr) {
        move(QGuiApplication::primaryScreen()->availableGeometry().center() -
             QPoint(area.width() / 2, area.height() / 2));
    }
    // The state is applied last, so that the normal geometry set above is the one the window
    // returns to.
    if (placement.State == kWindowMinimised) {
        showMinimized();
    } else if (placement.State == kWindowMaximised) {
        showMaximized();
    }
}

QString MainWindow::DialogDirectory(help::FileDialogKind kind) {
    // A project without a file name passes an empty document folder; otherwise the folder of the
    // project file is offered. The choice of the start folder is left to folders_, which also
    // remembers the paths picked in each kind of dialog.
    folders_.setDocumentFolder(model_.ProjectFileName.isEmpty()
                                   ? QString()
                                   : QFileInfo(model_.ProjectFileName).absolutePath());
    return folders_.startFolder(kind);
}

// Joins both sources of unsaved changes, the ProjectChanged flag and a window placement that
// differs from the last saved one. The comparison gets the twips per pixel as well. Question and
// saving are passed as callbacks.
ChangeCheckResult MainWindow::AnalIzmen() {
    return ksv::AnalIzmen(
        model_.ProjectChanged,
        PlacementDiffers(CurrentPlacement(), model_.LastSavedPlacement, ScreenTwips()),
        [this] { return dialogs_->askSaveChanges(this); }, [this] { SaveProject(); });
}

void MainWindow::InsertEditMenu(QMenu* menu) {
    const auto* process = menuBar()->findChild<QMenu*>(QStringLiteral("mnuProcess"));
    // Without the process menu the null position makes insertMenu append the new menu at the end.
    menuBar()->insertMenu(process != nullptr ? process->menuAction() : nullptr, menu);
}

void MainWindow::NewProject() {
    // Stop holds the command back only while ProjectChanged is set. A window that was merely moved
    // does not prevent a new project.
    if (AnalIzmen() == ChangeCheckResult::Stop && model_.ProjectChanged) {
        return;
    }
    model_.ProjectFileName.clear();
    model_.CurrentZone = 0;
    SetZoneChecked(0);
    SetCaption(ProgramTitle() + kNewProcessCaption);
    model_.MkNewProcess(*setup_.portProbe, *measurer_);
    if (startPlacement_) {
        ApplyPlacement(*startPlacement_);
        // Set after ApplyPlacement, because the events of that call pass through FollowPlacement,
        // which writes LastSavedPlacement too.
        model_.LastSavedPlacement = *startPlacement_;
    }
    CloseReportViewer();
    setStatusText(runtime::kStatusStopped);
    setProgress(0);
    canvas_->RepaintProcess(false);
    // Emitted last, so that receivers find the new model already in place and drawn; the horn's
    // check mark is updated by this signal.
    Q_EMIT projectReplaced();
}

void MainWindow::OpenProject() {
    const QString path =
        dialogs_->chooseProjectToOpen(this, DialogDirectory(help::FileDialogKind::Open));
    if (path.isEmpty()) {
        return;
    }
    // The folder is remembered as soon as a path is chosen, even if the question about unsaved
    // changes then stops the opening.
    folders_.remember(help::FileDialogKind::Open, path);
    // Unsaved changes of the project shown are not dropped without asking.
    if (AnalIzmen() == ChangeCheckResult::Stop && model_.ProjectChanged) {
        return;
    }
    recent_.AddRecentFile(path);
    UpdateRecentFilesMenu();
    OpenProcessFile(path);
}

void MainWindow::OpenRecentFile(int item) {
    if (item < 0 || item >= recent_.items().size()) {
        return;
    }
    // A copy and not a reference, since the path is still needed while the list it came from is
    // being changed.
    const QString path = recent_.items().at(item);
    if (!FileExists(path)) {
        dialogs_->warn(this, QString::fromUtf16(kProjectNotFoundText));
        return;
    }
    if (AnalIzmen() == ChangeCheckResult::Stop) {
        return;
    }
    OpenProcessFile(path);
    recent_.MoveRecentFileToTop(path, item);
    UpdateRecentFilesMenu();
}

void MainWindow::SaveProject() {
    if (model_.ProjectFileName.isEmpty()) {
        SaveProjectAs();
        return;
    }
    if (SaveTo(model_.ProjectFileName)) {
        // The flag is cleared only after a successful write, so a failed one leaves the project
        // marked as changed.
        model_.ProjectChanged = false;
    }
}

void MainWindow::SaveProjectAs() {
    const QString path = dialogs_->chooseProjectToSave(
        this, DialogDirectory(help::FileDialogKind::SaveAs), model_.ProjectFileName);
    if (path.isEmpty()) {
        return;
    }
    folders_.remember(help::FileDialogKind::SaveAs, path);
    // On failure the project keeps its former file name, caption and changed flag.
    if (!SaveTo(path)) {
        return;
    }
    model_.ProjectFileName = path;
    SetCaption(path);
    model_.ProjectChanged = false;
    recent_.AddRecentFile(path);
    UpdateRecentFilesMenu();
    // The project has a new path now, so the viewer is ended and the current protocol path
    // forgotten.
    CloseReportViewer();
}

bool MainWindow::SaveTo(const QString& path) {
    // The placement is written with the project, so it must be taken just before saving.
    model_.Placement = CurrentPlacement();
    const ProjectFile file(catalogue_, interfaceTypes_, *setup_.portProbe, *measurer_, this);
    // While this flag is set, setProgress repaints the bar at once, since the event loop does not
    // run during the write. It must be cleared before the error dialog opens.
    fileWork_ = true;
    const SaveOutcome outcome = file.SaveFile(model_, path);
    fileWork_ = false;
    if (!outcome.ok) {
        dialogs_->showError(this, QStringLiteral("Процесс не сохранен в файле «%1»: %2")
                                      .arg(QDir::toNativeSeparators(path), outcome.error));
    } else {
        Q_EMIT projectSaved();
    }
    return outcome.ok;
}

void MainWindow::OpenProcessFile(const QString& path) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // ReadProject fills the model and places the window; the steps after it end what belonged to
    // the previous project: its protocol, its changed flag and its viewer. projectReplaced comes
    // only when all this is done.
    ReadProject(path);
    if (const QString error = runner_->protocol().Close(); !error.isEmpty()) {
        dialogs_->showError(this, error);
    }
    SetCaption(path);
    model_.ProjectChanged = false;
    CloseReportViewer();
    QApplication::restoreOverrideCursor();
    Q_EMIT projectReplaced();
}

void MainWindow::ReadProject(const QString& path) {
    const ProjectFile file(catalogue_, interfaceTypes_, *setup_.portProbe, *measurer_, this);
    fileWork_ = true;
    const QStringList problems = file.ReadFile(model_, path);
    fileWork_ = false;
    const PlacementPlan plan =
        PlanPlacementAfterRead(model_.Placement, startPlacement_.value_or(CurrentPlacement()));
    ApplyPlacement(plan.apply);
    // Taken after ApplyPlacement for two reasons: without a value in the plan the window is
    // measured where it now stands, and the events of that call may have written this field
    // already.
    model_.LastSavedPlacement = plan.lastSaved.value_or(CurrentPlacement());
    model_.CurrentZone = 0;
    SetZoneChecked(0);
    canvas_->RepaintProcess(false);
    setStatusText(runtime::kStatusStopped);
    setProgress(0);
    ReportProblems(path, problems);
}

void MainWindow::ReportProblems(const QString& path, const QStringList& fileProblems) {
    const QStringList schemeProblems = scheme::CheckScheme(model_, canvas_->artwork());
    // What the protocol cannot hold, and a place where the project cannot be saved.
    QStringList limits = runtime::ProtocolLimitProblems(model_, options_.testMode);
    if (const SaveOutcome saving = ProjectFile::CheckCanSave(path); !saving.ok) {
        limits.append(saving.error);
    }
    // With all three lists empty no dialog appears. The scheme's problems and the limits go into
    // the summary itself, while the file's problems are only counted there and passed on as
    // details.
    if (fileProblems.isEmpty() && schemeProblems.isEmpty() && limits.isEmpty()) {
        return;
    }
    QString summary =
        QStringLiteral("Процесс «%1» открыт с замечаниями.").arg(QDir::toNativeSeparators(path));
    if (!schemeProblems.isEmpty()) {
        summary += QStringLiteral("\n\nНа схеме не показано как записано:\n") +
                   schemeProblems.join(QLatin1Char('\n'));
    }
    if (!limits.isEmpty()) {
        summary += QStringLiteral("\n\n") + limits.join(QLatin1Char('\n'));
    }
    if (!fileProblems.isEmpty()) {
        summary += QStringLiteral("\n\nЧасть записей файла повреждена и пропущена "
                                  "(%1; подробности ниже).")
                       .arg(fileProblems.size());
    }
    dialogs_->showProblems(this, summary, fileProblems);
}

void MainWindow::CloseReportViewer() {
    reportViewer_->Terminate();
    // The commands stay disabled until the protocol reports a written event again, because the
    // forgotten path leaves the viewer nothing to show.
    SetReportCommandsEnabled(false);
    runner_->protocol().forgetCurrentProtocolPath();
}

void MainWindow::StartReportViewer(ReportMode mode) {
    reportViewer_->Start(mode, runner_->protocol().currentProtocolPath());
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // startPlacement_ is empty only before the first showing, so this runs once, even if the
    // window is hidden and shown again. Activate is delayed until the event loop runs and can then
    // read a project with the window already on screen.
    if (!startPlacement_) {
        startPlacement_ = CurrentPlacement();
        model_.LastSavedPlacement = *startPlacement_;
        SettlePlacement();
        QTimer::singleShot(0, this, &MainWindow::Activate);
    }
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        FollowPlacement();
    }
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        if (placementSettling_) {
            // Activation restarts the waiting time, so the settling ends a full kPlacementSettleMs
            // after the window became active and not after it was first shown.
            settleTimer_.start(); // the window manager has mapped the window
        }
        Activate();
    }
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    FollowPlacement();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FollowPlacement();
}

void MainWindow::SettlePlacement() {
    placementSettling_ = true;
    settleTimer_.start();
}

void MainWindow::FollowPlacement() {
    // Outside the settling time a move is the operator's and must count as a difference from the
    // saved placement. Before the first showing there is no start placement to follow.
    if (!placementSettling_ || !startPlacement_) {
        return;
    }
    // Where the window manager put the window the program placed: not the operator's move.
    const WindowPlacement now = CurrentPlacement();
    model_.LastSavedPlacement = now;
    // The start placement, to which a new project returns, follows the window manager only until
    // startup has settled and only in the normal state, so a minimised or maximised size never
    // gets into it.
    if (!startupSettled_ && now.State == kWindowNormal) {
        startPlacement_ = now;
    }
    // Each change starts the time anew: with changes at 0 and 300 ms the settling ends at 800 ms
    // at the earliest.
    settleTimer_.start();
}

void MainWindow::EndPlacementSettling() {
    // Until the first activation the window manager may still be placing the window.
    if (isActiveWindow()) {
        placementSettling_ = false;
        startupSettled_ = true;
    }
}

void MainWindow::Activate() {
    if (closed_) {
        return;
    }
    runner_->ClearClosing();
    // Path and start flag are taken out on the first call, so later activations neither reopen the
    // project nor start it again. The flag is spent even without a usable path, so "/RUN" alone
    // starts nothing.
    const QString path = std::exchange(projectToOpen_, QString());
    const bool autoStart = std::exchange(options_.autoStart, false);
    if (path.isEmpty() || !FileExists(path)) {
        return;
    }
    SetCaption(QStringLiteral("Чтение файла..."));
    // A path relative to the working directory is made absolute, so it still names the same file
    // if that directory changes.
    OpenProcessFile(QFileInfo(path).absoluteFilePath());
    if (autoStart) {
        runner_->Start();
    }
}

// The first pass asks its questions and may stop the run; if the run needs time to end, the event
// is refused and runLoopEnded closes the window again. That second pass finds exitConfirmed_ set,
// skips the questions and cleans up. Once closed_ is set, a further close event is simply
// accepted, so cleaning up and the closed signal happen once.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    if (!exitConfirmed_) {
        if (runner_->state() != runtime::RunState::Stopped && !dialogs_->askStopRunAndExit(this)) {
            event->ignore();
            return;
        }
        if (AnalIzmen() == ChangeCheckResult::Stop && model_.ProjectChanged) {
            event->ignore();
            return;
        }
        exitConfirmed_ = true;
    }
    if (runner_->state() != runtime::RunState::Stopped) {
        // The run ends as Stop ends it, so the protocol says when supervision ended; the
        // window goes when the loop has written that ending (runLoopEnded).
        runner_->Stop();
        // Both conditions are needed: the state may already be Stopped while the loop is still
        // active, and the window must not go before the loop has ended.
        if (runner_->state() != runtime::RunState::Stopped || runner_->loopActive()) {
            event->ignore();
            return;
        }
    }
    closed_ = true;
    runner_->SetClosing();
    // Here the viewer gets up to 1000 ms to end, since the program is closing; CloseReportViewer
    // does not wait.
    reportViewer_->Terminate(1000);
    marker_.Remove();
    RemoveLeftoverFiles(setup_.tempDirectory);
    recent_.SaveRecentFiles(*setup_.settings);
    messageWindow_->hide();
    event->accept();
    Q_EMIT closed();
}

void MainWindow::CloseWithoutQuestions() {
    // With this flag set closeEvent asks neither about the run nor about unsaved changes, which
    // are then lost. A running process is still stopped in the normal way, so the window may close
    // only after this call has returned.
    exitConfirmed_ = true;
    close();
}

} // namespace ksv::window
