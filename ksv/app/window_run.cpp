#include "window_run.h"

#include "console_output.h"
#include "editor_wiring.h"
#include "library_port_probe.h"
#include "signal_pipe.h"
#if TALISK_NET
#include "app_options.h"
#include "console_output.h"
#include "web_options.h"
#endif

#include <project/recent_files.h>
#include <runtime/poll_context.h>
#include <scheme/scheme_fonts.h>
#include <window/command_line.h>
#include <window/main_window.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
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

} // namespace

int RunWindow(const QStringList& allArgs) {
    QStringList args = allArgs;
#if TALISK_NET
    // The web view's options, wherever they stand; the rest is the window's command line.
    HeadlessOptions webOptions;
    args.clear();
    for (qsizetype i = 0; i < allArgs.size(); ++i) {
        if (QString* field = WebOption(webOptions, allArgs[i])) {
            if (i + 1 >= allArgs.size()) {
                return UsageError(QStringLiteral("у параметра %1 нет значения").arg(allArgs[i]));
            }
            *field = allArgs[++i];
        } else {
            args << allArgs[i];
        }
    }
    if (const QString fault = CheckWebOptions(webOptions); !fault.isEmpty()) {
        return UsageError(fault);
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
    setup.pollDevice = runtime::FamilyPoll();
#if TALISK_NET
    setup.listener = web ? &web->recorder() : nullptr;
#endif
    window::MainWindow window(std::move(setup));
    const std::unique_ptr<editor::SchemeEditor> editor = AttachEditor(window);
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
