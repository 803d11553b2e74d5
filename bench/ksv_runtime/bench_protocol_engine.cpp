// The protocol writer against the engine's own rate. Both sides log the same value event (date,
// time, event text, frame, device, reference, description, value), each row committed on its
// own with a full sync into a WAL file in the same folder:
//   writer  ProtocolWriter::MkSbros with the system clock, as a run logs an event;
//   bare    a plain SQLite loop with the same pragmas (journal_mode=WAL, synchronous=FULL), its
//           BEGIN IMMEDIATE, INSERT and COMMIT prepared once, the time from localtime_r.
// The two run in short alternating rounds, each side first in every other one, so a load that
// comes and goes on a shared machine falls on both alike. Reported: events per second of each and
// their ratio (goal: at least 0.95), and the CPU time per event of the thread that writes
// (getrusage RUSAGE_THREAD) with its ratio to the bare loop's (goal: at most 1.1); each ratio
// over the whole run and as the median of the rounds' ratios, which a burst of load in a few
// rounds does not move.
//
// The folder must be on a real disk as users have it, not in memory: TALISK_BENCH_DIR names it,
// else the system's temporary folder is used; a tmpfs folder is refused.

#include <runtime/clock.h>
#include <runtime/protocol_writer.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/resource.h>
#include <sys/vfs.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 40;
constexpr int kEventsPerRound = 50;
constexpr int kReferences = 8;
constexpr long kTmpfsMagic = 0x01021994;

struct Side {
    double wallSeconds = 0;
    double cpuMicros = 0;  // user and system
    double userMicros = 0; // user only: the program's own part, the sync is the system's
    int events = 0;

    double rate() const { return events / wallSeconds; }
    double cpuPerEvent() const { return cpuMicros / events; }
    double userPerEvent() const { return userMicros / events; }
};

struct ThreadCpu {
    double user = 0;
    double system = 0;
};

ThreadCpu ThreadCpuMicros() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    const auto micros = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
    };
    return {micros(usage.ru_utime), micros(usage.ru_stime)};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs `events` calls of `write` and adds their wall and thread CPU time to `side`.
template <typename Write> bool Measure(Side& side, int events, Write&& write) {
    const ThreadCpu before = ThreadCpuMicros();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < events; ++i) {
        if (!write(i)) {
            return false;
        }
    }
    side.wallSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const ThreadCpu after = ThreadCpuMicros();
    side.cpuMicros += after.user + after.system - before.user - before.system;
    side.userMicros += after.user - before.user;
    side.events += events;
    return true;
}

QString Description(int reference) {
    return QStringLiteral("Ссылка № %1").arg(reference);
}

// The plain SQLite program: one connection, statements prepared once.
class BareLoop {
public:
    explicit BareLoop(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        if (sqlite3_open_v2(name.constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr) != SQLITE_OK ||
            !Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=FULL") ||
            !Exec("CREATE TABLE \"Protocol\" (\"EventDate\" DATETIME, \"EventTime\" DATETIME, "
                  "\"Event\" VARCHAR(200), \"Frame\" SMALLINT, \"Device\" SMALLINT, "
                  "\"Reference\" SMALLINT, \"Description\" VARCHAR(255), \"EventValue\" FLOAT)") ||
            !Prepare("BEGIN IMMEDIATE", &begin_) || !Prepare("COMMIT", &commit_) ||
            !Prepare("INSERT INTO \"Protocol\" (\"EventDate\", \"EventTime\", \"Event\", "
                     "\"Frame\", \"Device\", \"Reference\", \"Description\", \"EventValue\") "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                     &insert_)) {
            error_ = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
        }
        for (int r = 1; r <= kReferences; ++r) {
            descriptions_[r] = Description(r).toStdString();
        }
    }
    ~BareLoop() {
        sqlite3_finalize(begin_);
        sqlite3_finalize(commit_);
        sqlite3_finalize(insert_);
        sqlite3_close_v2(db_);
    }
    BareLoop(const BareLoop&) = delete;
    BareLoop& operator=(const BareLoop&) = delete;

    const std::string& error() const { return error_; }

    bool Write(int reference, float value) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        tm local{};
        ::localtime_r(&now.tv_sec, &local);
        // Room for any int, so the compiler sees no truncation.
        char date[40];
        char time[40];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday);
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min,
                      local.tm_sec);
        const std::string& description = descriptions_[reference];
        static const char kEvent[] = "Сохранение значения";
        sqlite3_bind_text(insert_, 1, date, 10, SQLITE_STATIC);
        sqlite3_bind_text(insert_, 2, time, 8, SQLITE_STATIC);
        sqlite3_bind_text(insert_, 3, kEvent, sizeof kEvent - 1, SQLITE_STATIC);
        sqlite3_bind_int(insert_, 4, 1);
        sqlite3_bind_int(insert_, 5, 2);
        sqlite3_bind_int(insert_, 6, reference);
        sqlite3_bind_text(insert_, 7, description.data(), static_cast<int>(description.size()),
                          SQLITE_STATIC);
        sqlite3_bind_double(insert_, 8, static_cast<double>(value));
        const bool ok = Step(begin_) && Step(insert_) && Step(commit_);
        if (!ok) {
            error_ = sqlite3_errmsg(db_);
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        return ok;
    }

private:
    bool Exec(const char* sql) {
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    bool Prepare(const char* sql, sqlite3_stmt** statement) {
        return sqlite3_prepare_v2(db_, sql, -1, statement, nullptr) == SQLITE_OK;
    }
    static bool Step(sqlite3_stmt* statement) {
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        return rc == SQLITE_DONE;
    }

    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    std::string descriptions_[kReferences + 1];
    std::string error_;
};

ksv::ProjectModel BenchModel(const QString& projectPath) {
    ksv::ProjectModel model;
    model.ProjectFileName = projectPath;
    ksv::ObjectRecord interface;
    interface.Num = -1;
    model.Objects.append(interface);
    ksv::ObjectRecord device;
    device.Num = 1;
    model.Objects.append(device);
    for (int i = 1; i <= kReferences; ++i) {
        ksv::ReferenceRecord reference;
        reference.Description = Description(i);
        reference.Visible = true;
        reference.Num = 2;
        model.References.append(reference);
    }
    return model;
}

Side g_writer;
Side g_bare;
double g_medianRateRatio = 0;
double g_medianCpuRatio = 0;

void BM_WriterAgainstBareSqlite(benchmark::State& state) {
    const QString base = qEnvironmentVariableIsSet("TALISK_BENCH_DIR")
                             ? qEnvironmentVariable("TALISK_BENCH_DIR")
                             : QDir::tempPath();
    struct statfs fs {};
    if (::statfs(QFile::encodeName(base).constData(), &fs) == 0 &&
        static_cast<long>(fs.f_type) == kTmpfsMagic) {
        state.SkipWithError("the folder is in memory (tmpfs): set TALISK_BENCH_DIR to a folder "
                            "on a disk");
        return;
    }
    QTemporaryDir dir(base + QStringLiteral("/talisk-bench-XXXXXX"));
    if (!dir.isValid()) {
        state.SkipWithError("no folder for the files");
        return;
    }
    const ksv::ProjectModel model = BenchModel(dir.filePath(QStringLiteral("bench.ksv")));
    ksv::runtime::SystemClock clock;
    ksv::runtime::ProtocolWriter writer(model, clock);
    if (const QString error = writer.AnalSbrosFile(); !error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    BareLoop bare(dir.filePath(QStringLiteral("bare.sqlite")));
    if (!bare.error().empty()) {
        state.SkipWithError(bare.error().c_str());
        return;
    }
    // Both files in WAL and their pages in the cache before the clock starts.
    (void)writer.MkSbros(ksv::runtime::kEventValueSaved, 1, 2, 1, 0.0F);
    (void)bare.Write(1, 0.0F);

    Side writerSide;
    Side bareSide;
    std::vector<double> rateRatios;
    std::vector<double> cpuRatios;
    QString failure;
    const auto writeByWriter = [&](int i) {
        failure = writer.MkSbros(ksv::runtime::kEventValueSaved, 1, 2, i % kReferences + 1,
                                 static_cast<float>(i) * 0.5F);
        return failure.isEmpty();
    };
    const auto writeBare = [&](int i) {
        const bool ok = bare.Write(i % kReferences + 1, static_cast<float>(i) * 0.5F);
        if (!ok) {
            failure = QString::fromStdString(bare.error());
        }
        return ok;
    };
    for (auto _ : state) {
        for (int round = 0; round < kRounds && failure.isEmpty(); ++round) {
            Side writerRound;
            Side bareRound;
            const bool ok = round % 2 == 0
                                ? Measure(writerRound, kEventsPerRound, writeByWriter) &&
                                      Measure(bareRound, kEventsPerRound, writeBare)
                                : Measure(bareRound, kEventsPerRound, writeBare) &&
                                      Measure(writerRound, kEventsPerRound, writeByWriter);
            if (!ok) {
                break;
            }
            rateRatios.push_back(writerRound.rate() / bareRound.rate());
            cpuRatios.push_back(writerRound.cpuPerEvent() / bareRound.cpuPerEvent());
            for (auto [total, part] :
                 {std::pair{&writerSide, &writerRound}, std::pair{&bareSide, &bareRound}}) {
                total->wallSeconds += part->wallSeconds;
                total->cpuMicros += part->cpuMicros;
                total->userMicros += part->userMicros;
                total->events += part->events;
            }
        }
    }
    (void)writer.Close();
    if (!failure.isEmpty()) {
        state.SkipWithError(qPrintable(failure));
        return;
    }
    g_writer = writerSide;
    g_bare = bareSide;
    g_medianRateRatio = Median(rateRatios);
    g_medianCpuRatio = Median(cpuRatios);
    state.counters["writer_events_per_s"] = writerSide.rate();
    state.counters["bare_events_per_s"] = bareSide.rate();
    state.counters["rate_ratio"] = writerSide.rate() / bareSide.rate();
    state.counters["writer_cpu_us"] = writerSide.cpuPerEvent();
    state.counters["bare_cpu_us"] = bareSide.cpuPerEvent();
    state.counters["cpu_ratio"] = writerSide.cpuPerEvent() / bareSide.cpuPerEvent();
    state.counters["median_rate_ratio"] = g_medianRateRatio;
    state.counters["median_cpu_ratio"] = g_medianCpuRatio;
    state.counters["writer_user_us"] = writerSide.userPerEvent();
    state.counters["bare_user_us"] = bareSide.userPerEvent();
}
BENCHMARK(BM_WriterAgainstBareSqlite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_writer.events > 0 && g_bare.events > 0) {
        std::printf("\nOne value event per transaction, full sync, %d events each:\n",
                    g_writer.events);
        const auto line = [](const char* label, const Side& side) {
            std::printf("  %-6s %8.0f events/s  %6.1f us CPU per event (%5.1f us of it user)\n",
                        label, side.rate(), side.cpuPerEvent(), side.userPerEvent());
        };
        line("writer", g_writer);
        line("bare", g_bare);
        std::printf("  writer / bare, whole run:       rate %.2f (goal >= 0.95), CPU %.2f (goal <= "
                    "1.10)\n",
                    g_writer.rate() / g_bare.rate(), g_writer.cpuPerEvent() / g_bare.cpuPerEvent());
        std::printf("  writer / bare, median of %d rounds: rate %.2f, CPU %.2f\n", kRounds,
                    g_medianRateRatio, g_medianCpuRatio);
    }
    return 0;
}
