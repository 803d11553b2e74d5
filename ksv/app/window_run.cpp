#include "window_run.h"

#include "console_output.h"
#include "editor_wiring.h"
#include "library_port_probe.h"
#include "signal_pipe.h"
#if TALISK_NET
#include "app_options.h"
#include "mqtt_options.h"
#include "web_options.h"
#endif

#include <project/recent_files.h>
#include <runtime/poll_context.h>
#include <scheme/scheme_fonts.h>
#include <window/command_line.h>
#include <window/main_window.h>
#include <window/user_dialogs.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

namespace ksv {

namespace {

// A session that ends or a `kill` closes the window as an agreed close does: a run ends as
// Stop ends it, with its event in the protocol. Without the handlers the signal would end the
// program at once and the protocol would show the plant as supervised after that.
std::unique_ptr<QSocketNotifier> CloseOnSignals(window::MainWindow& window) {
    auto notifier =
        InstallSignalPipe({SIGINT, SIGTERM}, [&window](int) { window.CloseWithoutQuestions(); });
    if (!notifier) {
        qWarning("ksv: SIGTERM will end the program without ending the run: %s",
                 std::strerror(errno));
    }
    return notifier;
}

// The window's messages name a project reached through a held folder as the path given.
class ShownPathDialogs final : public window::UserDialogs {
public:
    SaveAnswer askSaveChanges(QWidget* parent) override { return widgets_.askSaveChanges(parent); }
    bool askStopRunAndExit(QWidget* parent) override { return widgets_.askStopRunAndExit(parent); }
    bool askSaveNewProject(QWidget* parent) override { return widgets_.askSaveNewProject(parent); }
    QString chooseProjectToOpen(QWidget* parent, const QString& directory) override {
        return widgets_.chooseProjectToOpen(parent, directory);
    }
    QString chooseProjectToSave(QWidget* parent, const QString& directory,
                                const QString& fileName) override {
        return widgets_.chooseProjectToSave(parent, directory, fileName);
    }
    void warn(QWidget* parent, const QString& text) override { widgets_.warn(parent, Shown(text)); }
    void showUnfinishedNotice(QWidget* parent) override { widgets_.showUnfinishedNotice(parent); }
    void showError(QWidget* parent, const QString& text) override {
        widgets_.showError(parent, Shown(text));
    }
    void showProblems(QWidget* parent, const QString& summary,
                      const QStringList& details) override {
        QStringList shownDetails;
        for (const QString& detail : details) {
            shownDetails.append(Shown(detail));
        }
        widgets_.showProblems(parent, Shown(summary), shownDetails);
    }

private:
    window::WidgetDialogs widgets_;
};

} // namespace

int RunWindow(const QStringList& allArgs) {
    QStringList args = allArgs;
#if TALISK_NET
    // The web view's options, wherever they stand; the rest is the window's command line.
    HeadlessOptions webOptions;
    args.clear();
    for (QStringList rest = allArgs; !rest.isEmpty();) {
        const QString arg = rest.takeFirst();
        if (!IsNetworkOption(arg)) {
            args << arg;
        } else if (const QString fault = TakeNetworkOption(webOptions, arg, rest);
                   !fault.isEmpty()) {
            return UsageError(fault);
        }
    }
    for (const QString& fault : {CheckWebOptions(webOptions), CheckMqttOptions(webOptions)}) {
        if (!fault.isEmpty()) {
            return UsageError(fault);
        }
    }
    const DeviceCatalogue webCatalogue;
    std::unique_ptr<web::WebService> web;
    if (!webOptions.webListen.isEmpty()) {
        int status = 0;
        web = StartWebService(webOptions, ProjectModel(), webCatalogue, WriteOutLine, &status);
        if (!web) {
            return status;
        }
    }
    // The project on the command line names the topics' default prefix; the link's lines go
    // to the status bar (once the window is there) and the journal.
    window::MainWindow* shown = nullptr;
    int mqttStatus = kExitOk;
    const std::unique_ptr<MqttLink> mqtt = StartMqtt(
        webOptions,
        window::ParseCommandLine(args, [](const QString& path) { return QFileInfo(path).isFile(); })
            .projectPath,
        [&shown](const QString& line) {
            WriteOutLine(line);
            if (shown != nullptr) {
                shown->ShowLinkStatus(line);
            }
        },
        &mqttStatus);
    if (mqttStatus != kExitOk) {
        return mqttStatus;
    }
#endif
    scheme::InstallSchemeFontSubstitutions();
    // The standard dialogs in Russian where Qt's own translation is installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtTexts);
    }
    LibraryPortProbe probe;
    QSettingsStore settings;
    window::MainWindowSetup setup;
    setup.arguments = args;
    setup.programDirectory = QCoreApplication::applicationDirPath();
    setup.tempDirectory = QDir::tempPath();
    setup.portProbe = &probe;
    setup.settings = &settings;
    ShownPathDialogs dialogs;
    setup.dialogs = &dialogs;
    setup.pollDevice = runtime::FamilyPoll();
#if TALISK_NET
    setup.listener = web ? &web->recorder() : nullptr;
    if (mqtt) {
        setup.observers.push_back(&mqtt->observer());
    }
#endif
    window::MainWindow window(std::move(setup));
#if TALISK_NET
    shown = &window;
#endif
    const std::unique_ptr<editor::SchemeEditor> editor = AttachEditor(window);
    // The title names the project as given, not by the held name that reaches it.
    QObject::connect(&window, &QWidget::windowTitleChanged, &window,
                     [&window](const QString& title) {
                         if (const QString readable = Shown(title); readable != title) {
                             window.setWindowTitle(readable);
                         }
                     });
    QObject::connect(&window, &window::MainWindow::closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    const std::unique_ptr<QSocketNotifier> closeSignals = CloseOnSignals(window);
    // Who acknowledged which alarm, and when alarms come and go, also on stdout (the journal
    // when the program runs as a service).
    const runtime::ConsoleStyle style = StdoutStyle();
    QObject::connect(&window.runner().alarms(), &runtime::AlarmList::alarmEvent, &window,
                     [style](const runtime::AlarmEvent& event) {
                         WriteOutLine(runtime::ConsoleLine(style, runtime::AlarmLinePriority(event),
                                                           runtime::AlarmEventText(event),
                                                           QDateTime::currentDateTime()));
                     });
    window.show();
    return QApplication::exec();
}

} // namespace ksv
