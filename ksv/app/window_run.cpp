#include "window_run.h"

#include "editor_wiring.h"
#include "library_port_probe.h"

#include <project/recent_files.h>
#include <runtime/poll_context.h>
#include <scheme/scheme_fonts.h>
#include <window/command_line.h>
#include <window/main_window.h>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace ksv {

namespace {

// SIGTERM and SIGINT reach the event loop through a socket pair: the handler only writes.
int g_closeSignal[2] = {-1, -1};

void OnCloseSignal(int signalNumber) {
    const auto byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(g_closeSignal[0], &byte, 1);
    (void)written; // nothing can be done inside a handler when the socket is full
}

// A session that ends or a `kill` closes the window as an agreed close does: a run ends as
// Stop ends it, with its event in the protocol. Without the handlers the signal would end the
// program at once and the protocol would show the plant as supervised after that.
std::unique_ptr<QSocketNotifier> CloseOnSignals(window::MainWindow& window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_closeSignal) != 0) {
        qWarning("ksv: SIGTERM will end the program without ending the run: %s",
                 std::strerror(errno));
        return nullptr;
    }
    auto notifier = std::make_unique<QSocketNotifier>(g_closeSignal[1], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &window, [&window] {
        unsigned char signalNumber = 0;
        if (::read(g_closeSignal[1], &signalNumber, 1) == 1) {
            window.CloseWithoutQuestions();
        }
    });
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM}) {
        if (::sigaction(s, &action, nullptr) != 0) {
            qWarning("ksv: signal handler not installed: %s", std::strerror(errno));
        }
    }
    return notifier;
}

} // namespace

int RunWindow(const QStringList& args) {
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
    window::MainWindow window(std::move(setup));
    const std::unique_ptr<editor::SchemeEditor> editor = AttachEditor(window);
    QObject::connect(&window, &window::MainWindow::closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    const std::unique_ptr<QSocketNotifier> closeSignals = CloseOnSignals(window);
    window.show();
    return QApplication::exec();
}

} // namespace ksv
