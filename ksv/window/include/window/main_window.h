// The process manager's main window (FormKSV): toolbar, the scheme's drawing
// surface, status bar with progress bar, and the menus "Файл", "Вставка"
// (hidden), "Процесс", "Вид", "Справка". It owns the project for the
// program's life, drives the run (ProcessRunner) and shows what the run
// reports: the device painters draw on the scheme canvas, the alarms go to the
// message window, the status and commands to the bars and menus.
#pragma once

#include "window/alarm_window.h"
#include "window/command_line.h"
#include "window/marker_file.h"
#include "window/message_window.h"
#include "window/report_viewer.h"
#include "window/scheme_surface.h"
#include "window/user_dialogs.h"

#include <help/dialog_folders.h>
#include <project/device_catalogue.h>
#include <project/project_file.h>
#include <project/project_model.h>
#include <project/recent_files.h>
#include <project/window_placement.h>
#include <runtime/clock.h>
#include <runtime/poll_context.h>
#include <runtime/process_runner.h>
#include <runtime/run_feed.h>
#include <scheme/scheme_canvas.h>
#include <scheme/scheme_fonts.h>

#include <QMainWindow>
#include <QMap>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;

namespace ksv::window {

struct MainWindowSetup {
    QStringList arguments;                  // the program's arguments (ParseCommandLine)
    QString programDirectory;               // where the report viewer "els" is looked for
    QString tempDirectory;                  // where the marker file goes
    PortProbe* portProbe = nullptr;         // required
    SettingsStore* settings = nullptr;      // required: the recent-files list
    runtime::DevicePollFunction pollDevice; // required
    const runtime::Clock* clock = nullptr;  // the system clock when null
    UserDialogs* dialogs = nullptr;         // message boxes and file dialogs when null
    MessageWindowTimings messageTimings;
    runtime::RunListener* listener = nullptr;     // also told what the run shows (a web view)
    std::vector<runtime::RunObserver*> observers; // told the run's news, draw nothing (MQTT)
};

inline constexpr int kMainWindowHelpContext = 19;

class MainWindow : public QMainWindow, public runtime::RunHost, public FileProgress {
    Q_OBJECT

public:
    explicit MainWindow(MainWindowSetup setup, QWidget* parent = nullptr);
    ~MainWindow() override;

    ProjectModel& model() { return model_; }
    const DeviceCatalogue& catalogue() const { return catalogue_; }
    const InterfaceTypeTable& interfaceTypes() const { return interfaceTypes_; }
    scheme::SchemeCanvas& canvas() { return *canvas_; }
    SchemeSurface* surface() const { return surface_; }
    SchemeView* schemeView() const { return view_; }
    MessageWindow* messageWindow() const { return messageWindow_; }
    // The window "Тревоги" (menu "Вид", toolbar key "Alarms", Ctrl+T).
    AlarmWindow* alarmWindow() const { return alarmWindow_; }
    runtime::ProcessRunner& runner() { return *runner_; }
    ReportViewer& reportViewer() { return *reportViewer_; }
    const StartOptions& startOptions() const { return options_; }
    // False while the window's placement by the program or the window manager settles.
    bool placementSettled() const { return !placementSettling_; }
    const RecentFiles& recentFiles() const { return recent_; }
    const MarkerFile& markerFile() const { return marker_; }
    QLabel* notice() const { return notice_; }
    QString statusText() const;
    int progress() const;
    // The serial ports that do not open and why, one line each by COM number; empty
    // while every port opens.
    QStringList portProblems() const { return portProblems_.values(); }
    // The action of a toolbar key ("New", ..., "Graph") or of a menu item by
    // its object name.
    QAction* action(const QString& name) const;
    // The placement of the window now, in twips.
    WindowPlacement CurrentPlacement() const;

    // The commands of the "Файл" menu.
    void NewProject();
    void OpenProject();
    void SaveProject();
    void SaveProjectAs();
    void OpenRecentFile(int item);
    // ReadFile with the view reset: zone 0, caption, no changes, viewer closed.
    void OpenProcessFile(const QString& path);
    // Zone switch (menu "Вид", toolbar keys "Frame0".."Frame5").
    void SwitchZone(int zone);
    // "Таблица событий", "График событий".
    void StartReportViewer(ReportMode mode);
    // The unsaved-changes check: GoOn or Stop.
    ChangeCheckResult AnalIzmen();
    // Closing asked for from outside (SIGTERM): a run ends as Stop ends it, and the window
    // closes without asking anything (nobody may be there to answer).
    void CloseWithoutQuestions();
    // A line about a link beside the program (the MQTT broker) on the status bar; empty
    // hides it.
    void ShowLinkStatus(const QString& text);
    QString linkStatus() const;
    // Puts a menu (the editor's "Правка") into the menu bar before "Процесс".
    void InsertEditMenu(QMenu* menu);

    // RunHost.
    bool askToSaveNewProject() override;
    void saveProjectAs() override { SaveProjectAs(); }
    void setStatusText(const QString& text) override;
    void setProgress(int percent) override;
    void setCommands(const runtime::RunCommands& commands) override;
    void repaintScheme() override;
    void showError(const QString& text) override;
    void runLoopEnded(runtime::RunState state) override;

Q_SIGNALS:
    // The window has closed: the program ends at once.
    void closed();
    // Another project is shown (created or opened).
    void projectReplaced();
    // The project was written to its file.
    void projectSaved();
    // The commands changed with the run (a process started, paused or stopped).
    void commandsChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildStatusBar();
    QAction* AddAction(const QString& name, const QString& text);
    void UpdateRecentFilesMenu();
    void SetFileCommandsEnabled(bool enabled);
    void SetReportCommandsEnabled(bool enabled);
    void SetZoneChecked(int zone);
    void Activate();
    void ReadProject(const QString& path);
    void ReportProblems(const QString& path, const QStringList& fileProblems);
    bool SaveTo(const QString& path);
    void CloseReportViewer();
    void ApplyPlacement(const WindowPlacement& placement);
    // The placement the program (at start, after reading a project) or the window manager
    // makes is no change of the operator's: while it settles, the remembered placement follows
    // the window. It settles once the window is active and no move came for a while.
    void SettlePlacement();
    void FollowPlacement();
    void EndPlacementSettling();
    TwipsPerPixel ScreenTwips() const;
    void SetCaption(const QString& text);
    void PlaceNotice();
    // The surface follows the size of the scheme shown.
    void FitScheme();
    void ShowNotice(bool visible, const QColor& colour);
    // The count of alarms waiting on the notice and on "Тревоги".
    void ShowAlarmCount();
    // Where the open and save dialogs start.
    QString DialogDirectory(help::FileDialogKind kind);
    bool RunActive() const;
    void ShowHelp(int context);
    void ShowAbout();
    void ShowUnfinished();
    void ShowPortCondition(int port, bool opens, const QString& text);

    MainWindowSetup setup_;
    WidgetDialogs widgetDialogs_;
    UserDialogs* dialogs_;
    runtime::SystemClock systemClock_;
    StartOptions options_;
    QString projectToOpen_;
    MarkerFile marker_;
    const DeviceCatalogue catalogue_;
    std::unique_ptr<scheme::FontTextMeasurer> measurer_;
    InterfaceTypeTable interfaceTypes_;
    ProjectModel model_;
    RecentFiles recent_;
    std::unique_ptr<scheme::SchemeCanvas> canvas_;
    SchemeSurface* surface_ = nullptr;
    SchemeView* view_ = nullptr;
    QLabel* notice_ = nullptr;
    MessageWindow* messageWindow_ = nullptr;
    AlarmWindow* alarmWindow_ = nullptr;
    bool alarmWindowSized_ = false;
    ReportViewer* reportViewer_ = nullptr;
    std::unique_ptr<runtime::RunFeed> feed_; // with a listener: the run's news and painting
    std::unique_ptr<runtime::PainterTee> painterTee_;
    std::unique_ptr<runtime::ProcessRunner> runner_;

    std::map<QString, QAction*> actions_;
    QActionGroup* zones_ = nullptr;
    QMenu* fileMenu_ = nullptr;
    QList<QAction*> recentActions_;
    QAction* recentSeparator_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    // Beside the status text, which the run rewrites at every poll: why ports do not open.
    QLabel* portLabel_ = nullptr;
    QMap<int, QString> portProblems_; // COM number -> the latest cause
    QLabel* linkLabel_ = nullptr;

    help::DialogFolders folders_;
    std::optional<WindowPlacement> startPlacement_;
    QTimer settleTimer_;
    bool placementSettling_ = false;
    bool startupSettled_ = false;
    bool fileWork_ = false; // a project is being read or written
    // The operator agreed to close (or nobody is asked): the window goes once a run has
    // ended.
    bool exitConfirmed_ = false;
    bool closed_ = false;
};

} // namespace ksv::window
