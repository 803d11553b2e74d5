// talisk-forward against baselines measured in the same run, on a private PostgreSQL server:
//  - backlog: one day file of 1,000,000 rows sent by `talisk-forward --once`, against psql's
//    \copy of the same rows as CSV into the same table (goal: rate ratio >= 0.8); each side
//    takes three turns into fresh databases and counts its best;
//  - memory: the peak resident size of `talisk-forward --once` for 10,000 and 1,000,000 rows
//    (goal: growth < 20 MB);
//  - live: rows committed one by one into a day file in WAL mode, as the process manager does,
//    while the forwarder follows; the time until each is on the server (goal: 95 % within 1 s).
#include "bench_protocol.h"

#include <postgres_server.h>

#include <dbengine/database.h>
#include <historian/schema.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using els::bench::protocolOf;
using els::bench::seconds;
using els::bench::workDir;
using talisk::test::PostgresServer;

constexpr int kBig = 1000000;
constexpr int kSmall = 10000;
constexpr int kTurns = 3;

// The server is built on the first call and shared by the benchmarks in the process; they keep
// apart by taking a new database from it for each measurement.
PostgresServer& server() {
    static PostgresServer pg;
    return pg;
}

// The file is written only when it is absent, so the processes started with it read the same
// machine id, also when the work folder is kept.
QString machineIdFile() {
    const QString path = workDir().filePath("machine-id");
    QFile file(path);
    if (!file.exists() && file.open(QIODevice::WriteOnly))
        file.write("bench-machine\n");
    return path;
}

QProcessEnvironment forwardEnv() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TALISK_MACHINE_ID_FILE", machineIdFile());
    return env;
}

// Gives the exit code, or -1 when the program did not start, crashed or ran longer than ten
// minutes. After a failed wait `err` is left untouched.
int run(const QString& program, const QStringList& args, QByteArray* err = nullptr) {
    QProcess p;
    p.setProcessEnvironment(forwardEnv());
    p.start(program, args);
    if (!p.waitForFinished(600000))
        return -1;
    if (err != nullptr)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A fresh database with the historian's schema and the month's partition, as psql copies
// into it.
std::string preparedDatabase() {
    PostgresServer& pg = server();
    const std::string db = pg.createDatabase();
    if (run(FORWARD_BINARY, {"--init-db", "--db", QString::fromStdString(pg.conninfo(db))}) != 0)
        qFatal("--init-db failed");
    // A partitioned table refuses rows that no partition covers, and the CSV rows are dated
    // 2024-01-15. The upper bound of the range is exclusive, so this covers January alone.
    pg.query(db, "CREATE TABLE talisk.events_2024_01 PARTITION OF talisk.events "
                 "FOR VALUES FROM ('2024-01-01') TO ('2024-02-01')");
    return db;
}

// The day file's rows as CSV, as talisk.events holds them.
const QString& csvOf(int rows) {
    // The path is kept between calls, so the file is written once and the turns share it.
    static QString path;
    if (!path.isEmpty())
        return path;
    path = workDir().filePath("rows.csv");
    auto db = dbengine::Database::openForReading(protocolOf(rows));
    auto cursor = db->openCursorAfterKey(u"Protocol", 0, rows + 1LL);
    FILE* out = std::fopen(path.toLocal8Bit().constData(), "w");
    // Columns are looked up once, before the loop, to spare a search by name for each row.
    const int date = cursor->indexOf(u"EventDate");
    const int time = cursor->indexOf(u"EventTime");
    const int event = cursor->indexOf(u"Event");
    const int frame = cursor->indexOf(u"Frame");
    const int device = cursor->indexOf(u"Device");
    const int reference = cursor->indexOf(u"Reference");
    const int description = cursor->indexOf(u"Description");
    const int value = cursor->indexOf(u"EventValue");
    // The returned byte array is a temporary; its constData() stays valid until the end of the
    // fprintf call that uses it, and must not be kept longer.
    const auto text = [&](int column) { return cursor->bytes(column).toByteArray(); };
    while (*cursor->next()) {
        // The fields must stand in the order of kEventColumns, which \copy names as its columns.
        // Event and description are quoted so that a comma in them does not split the field; nine
        // significant digits bring back a 32-bit float exactly.
        std::fprintf(out, "bench,2024-01-15,%lld,%s,%s,\"%s\",%lld,%lld,%lld,\"%s\",%.9g\n",
                     static_cast<long long>(cursor->rowKey()), text(date).constData(),
                     text(time).constData(), text(event).constData(), cursor->integer(frame),
                     cursor->integer(device), cursor->integer(reference),
                     text(description).constData(), cursor->real(value));
    }
    // Closing flushes the buffered rows, which psql needs on disk before it reads the file.
    std::fclose(out);
    return path;
}

void BM_BacklogMillionRows(benchmark::State& state) {
    PostgresServer& pg = server();
    const QString file = protocolOf(kBig);
    const QString folder = QFileInfo(file).absolutePath();
    const QString csv = csvOf(kBig);
    // Larger than any real turn, so the first min() replaces it.
    double forward = 1e9;
    double psql = 1e9;
    for (auto _ : state) {
        for (int turn = 0; turn < kTurns; ++turn) {
            // The schema and partition are made before the timer starts, so psql is timed for its
            // own start, connection and copy only.
            const std::string baseDb = preparedDatabase();
            QElapsedTimer timer;
            timer.start();
            const QString copy =
                QStringLiteral("\\copy talisk.events (%1) FROM '%2' WITH (FORMAT csv)")
                    .arg(QString::fromLatin1(historian::names::kEventColumns), csv);
            if (run(PSQL_PROGRAM, {"-q", "-v", "ON_ERROR_STOP=1", "-d",
                                   QString::fromStdString(pg.conninfo(baseDb)), "-c", copy}) != 0)
                state.SkipWithError("psql \\copy failed");
            psql = std::min(psql, seconds(timer));

            const std::string db = pg.createDatabase();
            QByteArray err;
            // The forwarder gets a database without a prior --init-db, so any setup it does there
            // counts in its time.
            timer.start();
            if (run(FORWARD_BINARY,
                    {"--once", "--site", "bench", "--db", QString::fromStdString(pg.conninfo(db)),
                     folder},
                    &err) != 0)
                state.SkipWithError(err.constData());
            forward = std::min(forward, seconds(timer));
            // Checked after the time is taken: a zero exit code alone does not show that the
            // million rows arrived. The folder must hold no other rows to send, or the count
            // differs.
            if (pg.value(db, "SELECT count(*) FROM talisk.events") != std::to_string(kBig))
                state.SkipWithError("rows missing on the server");
        }
    }
    state.counters["forward_s"] = forward;
    state.counters["psql_copy_s"] = psql;
    // Both sides send the same rows, so the ratio of rates is the inverse ratio of times: psql 4 s
    // against forwarder 5 s gives 0.8.
    state.counters["rate_ratio"] = psql / forward; // goal >= 0.8
}
// One iteration, since the body repeats its own turns. The time the library prints also covers
// database preparation; the counters hold the results.
BENCHMARK(BM_BacklogMillionRows)->Iterations(1)->Unit(benchmark::kSecond);

// Peak resident size in kB of `talisk-forward --once` over a backlog of `rows`.
long long peakKb(int rows) {
    PostgresServer& pg = server();
    const std::string db = pg.createDatabase();
    const QString folder = QFileInfo(protocolOf(rows)).absolutePath();
    QProcess p;
    p.setProcessEnvironment(forwardEnv());
    p.start(TIME_PROGRAM, {"-f", "%M", FORWARD_BINARY, "--once", "--site", "bench", "--db",
                           QString::fromStdString(pg.conninfo(db)), folder});
    p.waitForFinished(600000);
    // The time program writes its figure to stderr after the forwarder has ended, so it is the
    // last line. Trimming removes the final newline, which would otherwise leave an empty last
    // piece.
    const QList<QByteArray> lines = p.readAllStandardError().trimmed().split('\n');
    return lines.isEmpty() ? -1 : lines.last().toLongLong();
}

void BM_ForwarderMemory(benchmark::State& state) {
    long long small = 0;
    long long big = 0;
    for (auto _ : state) {
        small = peakKb(kSmall);
        big = peakKb(kBig);
    }
    state.counters["rss_10k_MB"] = double(small) / 1024.0;
    state.counters["rss_1M_MB"] = double(big) / 1024.0;
    state.counters["growth_MB"] = double(big - small) / 1024.0; // goal < 20
}
BENCHMARK(BM_ForwarderMemory)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LiveLatency(benchmark::State& state) {
    constexpr int kRows = 60;
    PostgresServer& pg = server();
    const std::string db = pg.createDatabase();
    const QString folder = workDir().filePath("live");
    QDir().mkpath(folder);
    // The name holds month, day and year, matching the date passed to writeProtocol.
    const QString path = folder + "/01152024.ksl";
    if (const QString error = els::bench::writeProtocol(path, QDate(2024, 1, 15), 10);
        !error.isEmpty())
        qFatal("%s", qPrintable(error));
    QProcess follower;
    follower.setProcessEnvironment(forwardEnv());
    follower.start(FORWARD_BINARY,
                   {"--site", "live", "--db", QString::fromStdString(pg.conninfo(db)), folder});
    follower.waitForStarted();
    const auto onServer = [&] {
        try {
            return std::stoi(
                pg.value(db, "SELECT count(*) FROM talisk.events WHERE site = 'live'"));
        } catch (const std::exception&) {
            // A failed query counts as no rows yet, so polling can begin before the forwarder has
            // made the table.
            return 0;
        }
    };
    // Waiting for the ten initial rows keeps start-up and catching up out of the latencies.
    while (onServer() < 10)
        QThread::msleep(20);
    std::vector<double> latencies;
    for (auto _ : state) {
        auto writer = dbengine::Database::open(path, {.fullSync = true});
        for (int i = 0; i < kRows; ++i) {
            (void)writer->execute(u"INSERT INTO Protocol (EventDate, EventTime, Event) VALUES "
                                  u"('2024-01-15', '12:00:00', 'Сохранение значения')");
            // Started after the insert returns, so the commit itself is not counted.
            QElapsedTimer timer;
            timer.start();
            // Ten initial rows, `i` earlier ones and this one: the first insert waits for 11, the
            // last for 70. A late row is recorded at about 5 s, which fails the goal instead of
            // hanging the run.
            while (onServer() < 11 + i && timer.elapsed() < 5000)
                QThread::usleep(2000);
            latencies.push_back(seconds(timer));
            QThread::msleep(100);
        }
    }
    follower.terminate();
    follower.waitForFinished();
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_ms"] = latencies[latencies.size() / 2] * 1000;
    // Multiplying before dividing keeps the integer index right: 60 * 95 / 100 is 57, the 58th of
    // 60 sorted values.
    state.counters["p95_ms"] = latencies[latencies.size() * 95 / 100] * 1000; // goal < 1000
    state.counters["max_ms"] = latencies.back() * 1000;
}
BENCHMARK(BM_LiveLatency)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
