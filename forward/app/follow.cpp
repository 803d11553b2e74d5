// Continuous mode: the folders are watched with inotify (a change of a day file or its
// write-ahead log marks that day), with a slow poll of the file stamps behind it for file
// systems without inotify; each marked day is sent at once. While the server is away the
// marks wait, and the tries to reach it again follow the back-off.

#include "folders.h"
#include "runner.h"
#include "session.h"

#include <netcommon/backoff.h>

#include <QDateTime>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace forward {

using talisk::Backoff;
using talisk::retryDelay;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The poll behind inotify, and without it.
constexpr milliseconds kPollWithWatch{5000};
constexpr milliseconds kPollWithoutWatch{1000};
// A change seen by inotify is looked at once more this much later: the event may come before
// the writer's commit is visible to readers.
constexpr milliseconds kSettle{300};
// Backlogs of at least this many rows are worth a line in the journal.
constexpr qint64 kReportedRows = 1000;

// What is remembered of one day file between looks. A new entry has an empty stamp and is dirty,
// so each file is looked at once after the start.
struct DayState {
    QDate day;
    QString stamp;   // at the last successful look
    QString problem; // the problem last reported, said once
    bool dirty = true;
};

struct Folder {
    Site site;
    // -1 while the folder is not watched; watchFolders() tries again at the next rescan.
    int watch = -1;
    bool reportedMissing = false;
    std::set<QString> reportedForeign;
    std::map<QString, DayState> days; // by path
};

// Runs on one thread: run() waits in poll(), and everything else only marks days dirty or moves
// the times it waits for. Sending happens in sendMarked() alone, so a change noticed by an event,
// a stamp or a reconnect takes the same path.
class Follower {
public:
    Follower(const Options& options, std::string machine)
        : options_(options), machine_(std::move(machine)), random_(std::random_device{}()) {
        for (const Site& site : sitesOf(options))
            folders_.push_back(Folder{site, -1, false, {}, {}});
    }

    int run();

private:
    bool setUpFds();
    void watchFolders();
    void rescan();
    void readEvents();
    void connect();
    void sendMarked();
    void dropSession(const historian::ServerError& error);
    // Takes the stop signals that came; true when one did.
    bool stopAsked();
    milliseconds nextWait() const;

    // Held by reference, so the options must outlive the follower. It is declared before
    // takeOverPending_, whose initialiser reads it.
    const Options& options_;
    std::string machine_;
    std::vector<Folder> folders_;
    std::unique_ptr<Session> session_;
    bool takeOverPending_ = options_.takeOver;
    // Failures in a row since the last successful connect; it sets the length of the next pause.
    int failures_ = 0;
    Clock::time_point nextTry_ = Clock::now();
    Clock::time_point nextPoll_ = Clock::now();
    std::optional<Clock::time_point> settleAt_;
    // Folder index and path rather than pointers to the states, because rescan() replaces the maps
    // of days.
    std::set<std::pair<std::size_t, QString>> settling_;
    int inotify_ = -1;
    int signals_ = -1;
    bool stop_ = false;
    std::mt19937 random_;
};

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

bool Follower::setUpFds() {
    // The signals must be blocked before signalfd can deliver them; unblocked, they would end the
    // process by their default action.
    holdStopSignals();
    const sigset_t set = stopSignals();
    signals_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0)
        report(QStringLiteral("inotify недоступен (%1): папки опрашиваются раз в секунду")
                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Only the signal descriptor is required. Without inotify the follower still works by polling
    // stamps.
    return signals_ >= 0;
}

void Follower::watchFolders() {
    if (inotify_ < 0)
        return;
    for (Folder& folder : folders_) {
        if (folder.watch >= 0)
            continue;
        // A failed call, as for a folder that does not exist yet, leaves -1 here, which is what
        // marks the folder for another try.
        folder.watch =
            inotify_add_watch(inotify_, QFile::encodeName(folder.site.folder).constData(),
                              IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    }
}

void Follower::rescan() {
    // Watches are set before the folders are read: a file created in between is then caught by the
    // scan, by an event, or by both.
    watchFolders();
    for (Folder& folder : folders_) {
        const FolderScan scan = scanFolder(folder.site.folder);
        if (!scan.exists) {
            if (!folder.reportedMissing)
                report(QStringLiteral("%1: папка не найдена, жду её").arg(folder.site.folder));
            folder.reportedMissing = true;
            continue;
        }
        folder.reportedMissing = false;
        for (const QString& path : scan.foreign) {
            if (folder.reportedForeign.insert(path).second)
                reportForeign(path);
        }
        std::map<QString, DayState> days;
        for (const DayPath& day : scan.days) {
            auto known = folder.days.find(day.path);
            // The known state is carried over with its stamp, last problem and dirty mark, so a
            // mark still waiting for the server is not lost. Files no longer in the folder drop
            // out, as only scanned paths enter the new map.
            DayState state =
                known != folder.days.end() ? known->second : DayState{day.day, {}, {}, true};
            if (fileStamp(day.path) != state.stamp)
                state.dirty = true;
            days.emplace(day.path, state);
        }
        folder.days = std::move(days);
    }
}

void Follower::readEvents() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events vary in length, as the name follows the header. The step is taken before any
            // "continue", or the loop would stay on the same event.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Events were lost and nothing says for which files, so the next pass of run()
            // compares the stamps of all folders at once.
            if (event->mask & IN_Q_OVERFLOW) {
                nextPoll_ = Clock::now();
                continue;
            }
            // The search goes on after a match: if two sites name one folder, inotify gives both
            // the same watch number.
            for (std::size_t i = 0; i < folders_.size(); ++i) {
                Folder& folder = folders_[i];
                if (folder.watch != event->wd)
                    continue;
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                    // A moved folder would still be followed at its new place, so the watch is
                    // removed explicitly. The immediate poll then tries to watch whatever now
                    // stands at the path.
                    inotify_rm_watch(inotify_, folder.watch);
                    folder.watch = -1;
                    nextPoll_ = Clock::now();
                    continue;
                }
                if (event->len == 0)
                    continue;
                const auto day = dayFileOf(folder.site.folder, QFile::decodeName(event->name));
                if (!day)
                    continue;
                // An event on the "-wal" file arrives here with the path of the day file itself.
                // try_emplace leaves the stamp and problem of a known day alone.
                auto [it, added] =
                    folder.days.try_emplace(day->path, DayState{day->day, {}, {}, true});
                it->second.dirty = true;
                settling_.insert({i, day->path});
                // The time is counted from the first event of a burst; later ones join the set
                // without moving it, so steady writing cannot put off the second look.
                if (!settleAt_)
                    settleAt_ = Clock::now() + kSettle;
            }
        }
    }
}

void Follower::connect() {
    auto session =
        openSession(options_.conninfo.value_or(""), machine_, sitesOf(options_), takeOverPending_);
    if (!session) {
        dropSession(session.error());
        return;
    }
    session_ = std::move(session).value();
    // Taking over is done once. Were it asked again at a reconnect, this machine would seize back
    // a site that another had taken over in the meantime.
    takeOverPending_ = false;
    if (failures_ > 0)
        report(QStringLiteral("соединение с сервером восстановлено"));
    failures_ = 0;
    // What the server has is read again for every day.
    for (Folder& folder : folders_)
        for (auto& [path, day] : folder.days)
            day.dirty = true;
}

// Serves both a failed connect and a session lost while sending. The failure is counted before the
// delay is computed, so the first one already passes 1 to retryDelay.
void Follower::dropSession(const historian::ServerError& error) {
    session_.reset();
    ++failures_;
    const milliseconds pause =
        retryDelay(Backoff{}, failures_, std::uniform_real_distribution<double>(0, 1)(random_));
    nextTry_ = Clock::now() + pause;
    // Seconds are rounded up: a pause of 1200 ms is reported as 2, and one of 300 ms as 1 rather
    // than 0.
    report(QString::fromStdString(error.describe()) +
           QStringLiteral("; повтор через %1 с").arg((pause.count() + 999) / 1000));
}

bool Follower::stopAsked() {
    signalfd_siginfo info;
    // The descriptor does not block, so the loop drains the signals waiting and ends when none is
    // left. stop_ is never set back.
    while (::read(signals_, &info, sizeof info) == sizeof info)
        stop_ = true;
    return stop_;
}

void Follower::sendMarked() {
    for (Folder& folder : folders_) {
        for (auto& [path, day] : folder.days) {
            if (!day.dirty)
                continue;
            // A stop is taken between two days: the rest of a backlog waits for the next run.
            if (stopAsked())
                return;
            // Taken before the file is read: rows written during the send make the next stamp
            // differ, so the day is marked again. A stamp taken afterwards could hide them.
            const QString stamp = fileStamp(path);
            const DayOutcome outcome = session_->forwarder.syncDay(folder.site.name, path, day.day);
            // The return comes before the mark is cleared, so this day and those after it stay
            // dirty until a session exists again. It also must leave the loop, since dropSession()
            // has destroyed session_.
            if (outcome.server) {
                dropSession(*outcome.server);
                return;
            }
            day.dirty = false;
            if (outcome.file) {
                // An empty file is being made: its next change marks it again.
                if (outcome.file->kind == DayFileProblem::Kind::Unreadable &&
                    day.problem != outcome.file->message)
                    report(outcome.file->message + QStringLiteral(", файл пропущен"));
                day.problem = outcome.file->message;
                // The stamp is kept for a bad file too, so it is not opened again at each poll,
                // only after a change or a reconnect.
                day.stamp = stamp;
                continue;
            }
            day.stamp = stamp;
            // Forgotten on success, so the same problem is reported anew if it comes back.
            day.problem.clear();
            if (outcome.sent >= kReportedRows)
                report(QStringLiteral("%1 %2: отправлено записей: %3")
                           .arg(QString::fromStdString(folder.site.name),
                                QString::fromStdString(isoDate(day.day)))
                           .arg(outcome.sent));
        }
    }
}

// Time until the nearest thing to do. Dirty days count only with a session: without one they
// cannot be sent, and a zero wait would spin until nextTry_. After a stop taken between two days,
// the days left over give zero, so run() reaches its stop_ test without sleeping.
milliseconds Follower::nextWait() const {
    const Clock::time_point now = Clock::now();
    Clock::time_point until = nextPoll_;
    if (!session_)
        until = std::min(until, nextTry_);
    else {
        for (const Folder& folder : folders_)
            for (const auto& [path, day] : folder.days)
                if (day.dirty)
                    return milliseconds(0);
    }
    if (settleAt_)
        until = std::min(until, *settleAt_);
    return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(until - now));
}

int Follower::run() {
    if (!setUpFds()) {
        report(QStringLiteral("сигналы не перехвачены: %1")
                   .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return kExitUsage;
    }
    // The order within a pass matters: the rescan and the settled marks come before sending, so
    // what they mark goes out in the same pass, and a new session is used at once.
    while (!stop_) {
        const Clock::time_point now = Clock::now();
        if (now >= nextPoll_) {
            rescan();
            nextPoll_ = now + (inotify_ >= 0 ? kPollWithWatch : kPollWithoutWatch);
        }
        if (settleAt_ && now >= *settleAt_) {
            for (const auto& [index, path] : settling_) {
                // The file may have left the map in a rescan since its event, hence the lookup.
                auto it = folders_[index].days.find(path);
                if (it != folders_[index].days.end())
                    it->second.dirty = true;
            }
            settling_.clear();
            settleAt_.reset();
        }
        if (!session_ && now >= nextTry_)
            connect();
        if (session_)
            sendMarked();

        pollfd fds[2] = {{signals_, POLLIN, 0}, {inotify_, POLLIN, 0}};
        const int ready = ::poll(fds, inotify_ >= 0 ? 2 : 1, static_cast<int>(nextWait().count()));
        // An interrupted wait is no failure: revents are still zero, and the loop simply goes
        // round.
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN)
            stopAsked();
        if (inotify_ >= 0 && (fds[1].revents & POLLIN))
            readEvents();
    }
    return kExitDone;
}

} // namespace

// Blocks the signals for the calling thread; threads it starts later inherit the mask.
void holdStopSignals() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int runFollow(const Options& options) {
    std::string machine = machineId();
    // Ownership of a site is decided by comparing this identity, so without one the server is not
    // contacted at all.
    if (machine.empty())
        return kExitUsage;
    Follower follower(options, std::move(machine));
    return follower.run();
}

} // namespace forward
