#include "headless_run.h"

#include "library_port_probe.h"

#include <families/connect_device.h>
#include <project/device_catalogue.h>
#include <project/project_file.h>
#include <runtime/headless_console.h>
#include <runtime/process_runner.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace ksv {

namespace {

// Without a display the scheme font cannot be measured: the metrics of the default 8-point
// sans-serif scheme font at 96 dpi.
class HeadlessMeasurer final : public TextMeasurer {
public:
    TextExtent lineExtent(const QString& line) const override {
        return {static_cast<std::int16_t>(line.size() * 7), static_cast<std::int16_t>(13)};
    }
};

int Usage() {
    std::fprintf(stderr,
                 "usage: ksv --headless [--run-for SECONDS] [--test] [--verbose] FILE.ksv\n"
                 "  --run-for SECONDS  stop the run after this many seconds\n"
                 "  --test             test mode: factory numbers in the logged value events\n"
                 "  --verbose          also print every polling status text\n"
                 "  SIGINT/SIGTERM stop the run, SIGUSR1 pauses it, SIGUSR2 starts it again\n");
    return 2;
}

void WriteLine(std::FILE* stream, const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Signals reach the event loop through a socket pair: the handler only writes the number.
int g_signalSocket[2] = {-1, -1};
// A stop also clears the run flag at once, so a long step on the event loop's thread (the
// post-poll of a device with very many references) ends without waiting for the loop.
std::atomic<runtime::ProcessRunner*> g_runner{nullptr};

void OnSignal(int signalNumber) {
    if (signalNumber == SIGINT || signalNumber == SIGTERM) {
        if (runtime::ProcessRunner* runner = g_runner.load()) {
            runner->RequestStopFromSignal();
        }
    }
    const auto byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(g_signalSocket[0], &byte, 1);
    (void)written; // nothing can be done inside a handler when the socket is full
}

bool InstallSignalHandlers() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSocket) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) {
        if (::sigaction(s, &action, nullptr) != 0) {
            return false;
        }
    }
    return true;
}

struct Arguments {
    int runForSeconds = 0;
    bool testMode = false;
    bool verbose = false;
    QString projectPath;
};

bool ParseArguments(QStringList args, Arguments& out) {
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--run-for") && !args.isEmpty()) {
            bool ok = false;
            out.runForSeconds = args.takeFirst().toInt(&ok);
            if (!ok || out.runForSeconds <= 0) {
                return false;
            }
        } else if (arg == QLatin1String("--test")) {
            out.testMode = true;
        } else if (arg == QLatin1String("--verbose")) {
            out.verbose = true;
        } else if (out.projectPath.isEmpty() && !arg.startsWith(QLatin1String("--"))) {
            out.projectPath = arg;
        } else {
            return false;
        }
    }
    return !out.projectPath.isEmpty();
}

} // namespace

int RunHeadless(const QStringList& args) {
    Arguments arguments;
    if (!ParseArguments(args, arguments)) {
        return Usage();
    }
    auto printOut = [](const QString& line) { WriteLine(stdout, line); };
    auto printErr = [](const QString& line) { WriteLine(stderr, line); };
    const QFileInfo projectInfo(arguments.projectPath);
    if (!projectInfo.isFile()) {
        printErr(QStringLiteral("ksv: нет файла проекта \"%1\".").arg(arguments.projectPath));
        return 1;
    }

    const HeadlessMeasurer measurer;
    LibraryPortProbe probe;
    const DeviceCatalogue catalogue;
    const InterfaceTypeTable interfaces(measurer);
    ProjectModel model;
    ProjectFile file(catalogue, interfaces, probe, measurer);
    for (const QString& problem : file.ReadFile(model, projectInfo.absoluteFilePath())) {
        printErr(QStringLiteral("ksv: ") + problem);
    }
    for (const QString& limit : runtime::ProtocolLimitProblems(model, arguments.testMode)) {
        printErr(QStringLiteral("ksv: ") + limit);
    }
    model.ProjectChanged = false;

    runtime::SystemClock clock;
    runtime::HeadlessConsole console(model, printOut, arguments.verbose);
    runtime::ProcessRunner runner(
        {model, catalogue, clock, console, console, console, runtime::FamilyPoll()});
    runner.setTestMode(arguments.testMode);

    QObject::connect(&runner, &runtime::ProcessRunner::devicePolled, &runner,
                     [&console](int device) { console.DevicePolled(device); });
    console.setLoopEndedHandler([&runner](runtime::RunState state) {
        if (state == runtime::RunState::Stopped) {
            QCoreApplication::exit(runner.lastRunError().isEmpty() ? 0 : 1);
        }
    });

    g_runner = &runner;
    struct ForgetRunner {
        ~ForgetRunner() { g_runner = nullptr; }
    } forgetRunner;
    if (!InstallSignalHandlers()) {
        printErr(QStringLiteral("ksv: обработчики сигналов не установлены."));
        return 1;
    }
    QSocketNotifier signalNotifier(g_signalSocket[1], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&runner] {
        unsigned char signalNumber = 0;
        if (::read(g_signalSocket[1], &signalNumber, 1) != 1) {
            return;
        }
        switch (signalNumber) {
        case SIGUSR1:
            runner.Pause();
            break;
        case SIGUSR2:
            if (runner.state() == runtime::RunState::Paused && !runner.loopActive()) {
                runner.Start();
            }
            break;
        default: // SIGINT, SIGTERM: the Stop command
            runner.Stop();
            if (!runner.loopActive()) {
                QCoreApplication::exit(0);
            }
            break;
        }
    });

    if (arguments.runForSeconds > 0) {
        QTimer::singleShot(arguments.runForSeconds * 1000, &runner, [&runner] {
            runner.Stop();
            if (!runner.loopActive()) {
                QCoreApplication::exit(0);
            }
        });
    }
    QTimer::singleShot(0, &runner, [&runner, &model, printOut] {
        printOut(QStringLiteral("Проект: ") + model.ProjectFileName);
        runner.Start();
        if (runner.state() == runtime::RunState::Stopped) {
            QCoreApplication::exit(1); // the run could not start; the reason was printed
        } else {
            printOut(QStringLiteral("Протокол: ") + runner.protocol().currentProtocolPath());
        }
    });
    return QCoreApplication::exec();
}

} // namespace ksv
