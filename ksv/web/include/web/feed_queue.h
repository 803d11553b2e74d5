// The hand-over from the run's thread to the web server's thread: what the run showed,
// copied, in order, in a bounded queue. When the server falls behind by kCapacity events,
// the oldest events are dropped first and counted; the server says how many it lost.
#pragma once

#include <runtime/run_feed.h>

#include <QString>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ksv::web {

// The runtime fields of one reference, as the drawing needs them.
struct ReferenceRuntime {
    int reference = 0;
    std::array<double, kGraphRingSize + 1> GraphValues{};
    std::array<double, kGraphRingSize + 1> GraphTimes{};
    std::int16_t GraphHead = 0;
    std::int16_t GraphTail = 0;
    std::int16_t AlarmState = 0;
};

struct FeedEvent {
    enum class Kind {
        Paint,         // a device painter call: paint, device, text or values, references
        Polled,        // a poll ended: device, text (LastValues), pollTime, atMs
        State,         // state
        PassFinished,  // atMs
        PortCondition, // port, opens, text
        Message,       // text, colour
        MessageWindow, // opens
        Project,       // project: the project a run starts with
        Alarms,        // alarms: the alarm list's rows, in its order
    };
    enum class Paint { GL66, Single, Counter, ValveMonitor, Discrete, Off };

    Kind kind = Kind::State;
    Paint paint = Paint::GL66;
    int device = 0;
    int port = 0;
    bool opens = false;
    runtime::RunState state = runtime::RunState::Stopped;
    QString text;
    std::vector<float> values;
    std::vector<ReferenceRuntime> references;
    int pollTime = 0;
    qint64 atMs = 0;       // wall clock, ms since the epoch
    qint64 durationMs = 0; // PassFinished: the time of the last pass
    std::uint32_t colour = 0;
    std::shared_ptr<const ProjectModel> project;
    std::vector<runtime::AlarmEntry> alarms;
};

class FeedQueue {
public:
    static constexpr std::size_t kCapacity = 8192;

    // `wake` is called (on the pushing thread) when the queue turns non-empty.
    void setWake(std::function<void()> wake);
    void push(FeedEvent event);
    // Everything queued, and how many events were dropped since the last take.
    std::deque<FeedEvent> take(std::size_t* dropped);

private:
    std::mutex mutex_;
    std::deque<FeedEvent> events_;
    std::size_t dropped_ = 0;
    std::function<void()> wake_;
};

// The run's side: an observer and a device painter that copy what the run shows into the
// queue. Lives on the run's thread. What would change nothing on the page is not queued: a
// device drawn again exactly as before, a device that again did not answer, and pass times
// more often than once a second (a run whose ports all fail passes a thousand times a
// second).
class FeedRecorder final : public runtime::RunListener {
public:
    using WallClock = std::function<qint64()>;

    // Reads the run's project from its first state change on.
    explicit FeedRecorder(FeedQueue& queue, WallClock clock = {});

    void runStateChanged(const ProjectModel& model, runtime::RunState state) override;
    void devicePolled(const ProjectModel& model, int device) override;
    void passFinished() override;
    void portConditionChanged(int port, bool opens, const QString& text) override;
    void alarmMessage(const runtime::AlarmMessage& message) override;
    void messageWindowChanged(bool open) override;
    void alarmListChanged(const runtime::AlarmList& alarms) override;
    void alarmValueChanged(const runtime::AlarmList& alarms, int reference) override;

    void PaintGL_66(int device, const QString& text) override;
    void Paint50(int device, const QString& text) override;
    void PaintWF3(int device, const QString& text) override;
    void PaintJE5(int device, const QString& text) override;
    void PaintNK(int device, const std::vector<float>& values) override;
    void PaintGL_66_Off(int device, const QString& marker) override;

private:
    void paint(FeedEvent::Paint paint, int device, const QString& text,
               std::vector<float> values = {});
    void alarms(const runtime::AlarmList& list);
    qint64 now() const;

    const ProjectModel* model_ = nullptr;
    FeedQueue& queue_;
    WallClock clock_;
    std::map<int, QString> lastPaint_;   // device -> what its last paint drew
    std::map<int, QString> lastSilence_; // device -> marker of its last unanswered poll
    qint64 passStartMs_ = 0;
    qint64 passReportedMs_ = 0;
};

} // namespace ksv::web
