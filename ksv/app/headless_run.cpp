#include "headless_run.h"

#include "app_options.h"
#include "console_output.h"
#include "library_port_probe.h"
#include "signal_pipe.h"
#if TALISK_NET
#include "mqtt_options.h"
#include "web_options.h"
#endif

#include <families/connect_device.h>
#include <families/value_text.h>
#include <project/device_catalogue.h>
#include <project/project_file.h>
#include <runtime/headless_console.h>
#include <runtime/process_runner.h>
#include <runtime/run_feed.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>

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

// Calls `done` once when `seconds` have passed, however many: a Qt timer waits at most about
// 24 days, so the wait goes in steps of at most an hour towards a deadline on the monotonic
// clock.
class RunDeadline final : public QObject {
public:
    RunDeadline(qint64 seconds, std::function<void()> done)
        : deadline_(seconds * 1000, Qt::CoarseTimer), done_(std::move(done)) {
        step_.setSingleShot(true);
        connect(&step_, &QTimer::timeout, this, &RunDeadline::Wait);
        Wait();
    }

private:
    static constexpr qint64 kStepMs = 3600 * 1000;

    void Wait() {
        const qint64 left = deadline_.remainingTime();
        if (left <= 0) {
            done_();
            return;
        }
        step_.start(static_cast<int>(std::min(left, kStepMs)));
    }

    QDeadlineTimer deadline_;
    std::function<void()> done_;
    QTimer step_;
};

// A stop also clears the run flag at once, so a long step on the event loop's thread (the
// post-poll of a device with very many references) ends without waiting for the loop.
std::atomic<runtime::ProcessRunner*> g_runner{nullptr};

void StopRunnerInHandler(int signalNumber) {
    if (signalNumber == SIGINT || signalNumber == SIGTERM) {
        if (runtime::ProcessRunner* runner = g_runner.load()) {
            runner->RequestStopFromSignal();
        }
    }
}

// The exit status of a run that has ended: lost events first, then an error that ended it,
// then a run in which no device ever answered.
int RunExitStatus(runtime::ProcessRunner& runner, bool anyDeviceAnswered) {
    if (runner.protocol().anyWriteFailed()) {
        return kExitProtocolNotWritten;
    }
    if (!runner.lastRunError().isEmpty()) {
        return kExitRunFailed;
    }
    return anyDeviceAnswered ? kExitOk : kExitNoDeviceAnswered;
}

} // namespace

int RunHeadless(const QStringList& args) {
    const ParsedOptions parsed = ParseHeadlessOptions(args);
    if (!parsed.options) {
        return parsed.exitStatus;
    }
    const HeadlessOptions& options = *parsed.options;
    // The protocol folder takes the project's own name, which Qt could not give it.
    if (QFileInfo(options.projectPath).path() == QLatin1String("/proc/self/fd")) {
        PrintError(QStringLiteral("имя файла процесса «%1» не в кодировке UTF-8: папку протокола "
                                  "рядом с ним не назвать; дайте файлу другое имя")
                       .arg(options.projectPath));
        return kExitRunFailed;
    }
    if (const QString unreadable = ProjectFile::CheckCanRead(options.projectPath);
        !unreadable.isEmpty()) {
        PrintError(unreadable);
        return kExitProjectUnreadable;
    }

    const HeadlessMeasurer measurer;
    LibraryPortProbe probe;
    const DeviceCatalogue catalogue;
    const InterfaceTypeTable interfaces(measurer);
    ProjectModel model;
    ProjectFile file(catalogue, interfaces, probe, measurer);
    for (const QString& problem :
         file.ReadFile(model, QFileInfo(options.projectPath).absoluteFilePath())) {
        PrintWarning(problem);
    }
    for (const QString& limit : runtime::ProtocolLimitProblems(model, options.testMode)) {
        PrintWarning(limit);
    }
    model.ProjectChanged = false;

    runtime::SystemClock clock;
    runtime::HeadlessConsole console(model, WriteOutLine, {options.verbose, StdoutStyle()});
    families::DevicePainter* painter = &console;
    runtime::MessageWindowView* messageView = &console;
#if TALISK_NET
    const auto announce = [&console](const QString& line) { console.Announce(line); };
    std::unique_ptr<web::WebService> web;
    std::optional<runtime::PainterTee> webPainter;
    if (!options.webListen.isEmpty()) {
        int status = kExitRunFailed;
        web = StartWebService(options, model, catalogue, announce, &status);
        if (!web) {
            return status;
        }
        webPainter.emplace(console, web->recorder());
        painter = &*webPainter;
    }
    // The link connects in the background: a broker that is away is said and tried again,
    // the run goes on.
    int mqttStatus = kExitOk;
    const std::unique_ptr<MqttLink> mqtt =
        StartMqtt(options, options.projectPath, announce, &mqttStatus);
    if (mqttStatus != kExitOk) {
        return mqttStatus;
    }
    // The run's news to the web view and the broker, through one feed.
    std::optional<runtime::RunFeed> feed;
    if (web || mqtt) {
        feed.emplace(model, console);
        if (web) {
            feed->addObserver(web->recorder());
        }
        if (mqtt) {
            feed->addObserver(mqtt->observer());
        }
        messageView = &feed->messageView();
    }
#endif
    runtime::ProcessRunner runner(
        {model, catalogue, clock, console, *painter, *messageView, runtime::FamilyPoll()});
#if TALISK_NET
    if (feed) {
        feed->follow(runner);
    }
#endif
    runner.setTestMode(options.testMode);

    bool anyDeviceAnswered = false;
    QObject::connect(&runner, &runtime::ProcessRunner::devicePolled, &runner,
                     [&console, &model, &anyDeviceAnswered](int device) {
                         const QString& values = model.Objects[device].LastValues;
                         if (!values.isEmpty() && !families::IsNoAnswerMarker(values)) {
                             anyDeviceAnswered = true;
                         }
                         console.DevicePolled(device);
                     });
    QObject::connect(&runner, &runtime::ProcessRunner::portConditionChanged, &runner,
                     [&console](int port, bool opens, const QString& text) {
                         console.PortConditionChanged(port, opens, text);
                     });
    QObject::connect(
        &runner.alarms(), &runtime::AlarmList::alarmEvent, &runner,
        [&console](const runtime::AlarmEvent& event) { console.AlarmHappened(event); });
    // No sound here: the horn's states go out as lines.
    QObject::connect(&runner.horn(), &runtime::AlarmHorn::stateChanged, &runner,
                     [&console](const QString& text) { console.Announce(text); });
    auto finish = [&runner, &anyDeviceAnswered] {
        QCoreApplication::exit(RunExitStatus(runner, anyDeviceAnswered));
    };
    console.setLoopEndedHandler([finish](runtime::RunState state) {
        if (state == runtime::RunState::Stopped) {
            finish();
        }
    });
    auto stop = [&runner, finish] {
        runner.Stop();
        if (!runner.loopActive()) {
            finish(); // stopped while paused: the ending is done already
        }
    };

    g_runner = &runner;
    struct ForgetRunner {
        ~ForgetRunner() { g_runner = nullptr; }
    } forgetRunner;
    const std::unique_ptr<QSocketNotifier> signalNotifier = InstallSignalPipe(
        {SIGINT, SIGTERM, SIGUSR1, SIGUSR2},
        [&runner, &console, stop](int signalNumber) {
            switch (signalNumber) {
            case SIGUSR1:
                if (runner.state() == runtime::RunState::Running) {
                    console.Announce(
                        QStringLiteral("Получен сигнал SIGUSR1: процесс приостанавливается"));
                    runner.Pause();
                }
                break;
            case SIGUSR2:
                if (runner.state() == runtime::RunState::Paused && !runner.loopActive()) {
                    runner.Start();
                    if (runner.state() == runtime::RunState::Running) {
                        console.Announce(QStringLiteral("Процесс возобновлён"));
                    }
                }
                break;
            default: // SIGINT, SIGTERM: the Stop command
                console.Announce(QStringLiteral("Получен сигнал %1: процесс завершается")
                                     .arg(signalNumber == SIGINT ? QStringLiteral("SIGINT")
                                                                 : QStringLiteral("SIGTERM")));
                stop();
                break;
            }
        },
        StopRunnerInHandler);
    if (!signalNotifier) {
        PrintError(QStringLiteral("обработчики сигналов не установлены: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return kExitRunFailed;
    }

    std::optional<RunDeadline> deadline;
    if (options.runForSeconds > 0) {
        deadline.emplace(options.runForSeconds, stop);
    }
    QTimer::singleShot(0, &runner, [&runner, &model, &console, finish] {
        console.Announce(QStringLiteral("Проект: ") + model.ProjectFileName);
        runner.Start();
        if (runner.state() == runtime::RunState::Stopped) {
            finish(); // the run could not start; the reason was printed
            return;
        }
        console.Announce(QStringLiteral("Процесс запущен"));
        console.Announce(QStringLiteral("Протокол: ") + runner.protocol().currentProtocolPath());
    });
    return QCoreApplication::exec();
}

} // namespace ksv
