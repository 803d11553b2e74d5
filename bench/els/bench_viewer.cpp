// The viewer against the sqlite3 command line tool, in the same run:
//  - loading one protocol of 1,000,000 events (readEvents) against sqlite3 scanning the same
//    query to /dev/null; also the memory the loaded events take;
//  - merging 31 day files of 30,000 events against sqlite3 attaching each and copying its
//    rows with INSERT ... SELECT into one file;
//  - merging two days of 32,767 references each against sqlite3 copying their references;
//  - drawing the graph of the million events against their load time;
//  - `els --graph` of the million events to PDF and to PNG against the engine scanning them.
// Each benchmark reports both times and their ratio as counters.
#include "bench_protocol.h"

#include <graph/screen_graph.h>
#include <reader/merge.h>
#include <reader/protocol_reader.h>
#include <reader/protocol_schema.h>
#include <window/main_window.h>

#include <dbengine/database.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

using els::bench::seconds;
using els::bench::workDir;

constexpr int kBigEvents = 1000000;

// Runs sqlite3 with `arguments` and `input` on stdin, output to /dev/null; seconds taken.
double runSqlite3(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(SQLITE3_PROGRAM), arguments);
    p.waitForStarted();
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    const double taken = seconds(t);
    if (p.exitCode() != 0)
        qFatal("sqlite3 failed: %s", p.readAllStandardError().constData());
    return taken;
}

size_t heapInUse() {
    return mallinfo2().uordblks;
}

const QString& bigProtocol() {
    return els::bench::protocolOf(kBigEvents);
}

void BM_LoadMillionEvents(benchmark::State& state) {
    const QString& path = bigProtocol();
    const QString sql =
        QStringLiteral("SELECT * FROM \"Protocol\" ORDER BY \"EventDate\", \"EventTime\"");
    double cli = 0;
    double ours = 0;
    double perEvent = 0;
    for (auto _ : state) {
        cli += runSqlite3({QStringLiteral("-readonly"), path, sql});
        const size_t before = heapInUse();
        QElapsedTimer t;
        t.start();
        auto set = els::readEvents(path, els::schema::kAllEventsQuery);
        ours += seconds(t);
        if (!set) {
            state.SkipWithError(qPrintable(set.error().message));
            return;
        }
        perEvent = double(heapInUse() - before) / double((*set)->size());
        benchmark::DoNotOptimize(set);
    }
    const double n = double(state.iterations());
    state.counters["sqlite3_s"] = cli / n;
    state.counters["els_s"] = ours / n;
    state.counters["ratio"] = ours / cli;
    state.counters["bytes_per_event"] = perEvent;
}
BENCHMARK(BM_LoadMillionEvents)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The viewer's merge of `files` against sqlite3 making a new `cliTarget` with `create`, then
// attaching each file as "src" and running `copy`, in turns, each round.
void mergeAgainstSqlite3(benchmark::State& state, const QStringList& files,
                         const QString& cliTarget, const QByteArray& create,
                         const QByteArray& copy) {
    QByteArray script = create;
    for (const QString& f : files)
        script += "ATTACH '" + f.toUtf8() + "' AS src;\n" + copy + ";\nDETACH src;\n";
    const QString temp = workDir().filePath("temp");
    QDir().mkpath(temp);
    double cli = 0;
    double ours = 0;
    for (auto _ : state) {
        QFile::remove(cliTarget);
        cli += runSqlite3({cliTarget}, script);
        QElapsedTimer t;
        t.start();
        auto merged = els::mergeProtocols(files, temp);
        ours += seconds(t);
        if (!merged) {
            state.SkipWithError(qPrintable(merged.error().message));
            return;
        }
    }
    const double n = double(state.iterations());
    state.counters["sqlite3_s"] = cli / n;
    state.counters["els_s"] = ours / n;
    state.counters["ratio"] = ours / cli;
}

void BM_MergeMonth(benchmark::State& state) {
    const QStringList& files = els::bench::monthOfDays();
    const QString cliTarget = workDir().filePath("cli-merge.db");
    mergeAgainstSqlite3(
        state, files, cliTarget,
        "CREATE TABLE Protocol (Event VARCHAR(200), EventDate DATETIME, EventTime DATETIME, "
        "Frame SMALLINT, Device SMALLINT, Reference SMALLINT, Description VARCHAR(255), "
        "EventValue DOUBLE);\n"
        "CREATE TABLE \"References\" (Description VARCHAR(255), Visible BOOLEAN, Pos SMALLINT);\n",
        "INSERT INTO Protocol SELECT Event, EventDate, EventTime, Frame, Device, Reference, "
        "Description, EventValue FROM src.Protocol");
}
BENCHMARK(BM_MergeMonth)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two days of a plant with every reference number in use, logging a few events.
QStringList daysOfManyReferences() {
    static const QStringList files = [] {
        const QStringList list = els::bench::writeDays("large-plant", QDate(2024, 4, 1), 2, 1000);
        for (const QString& p : list) {
            auto db = dbengine::Database::open(p);
            auto added =
                db ? db->execute(u"WITH RECURSIVE n(i) AS (SELECT 17 UNION ALL SELECT i + 1 FROM n "
                                 u"WHERE i < 32767) INSERT INTO \"References\" (Description, "
                                 u"Visible, Pos) SELECT 'Ссылка ' || i, 1, i FROM n")
                   : dbengine::Result<qint64>(db.error());
            if (!added)
                qFatal("%s", qPrintable(added.error().message));
        }
        return list;
    }();
    return files;
}

void BM_MergeManyReferences(benchmark::State& state) {
    const QStringList files = daysOfManyReferences();
    const QString cliTarget = workDir().filePath("cli-references.db");
    mergeAgainstSqlite3(state, files, cliTarget,
                        "CREATE TABLE \"References\" (Description VARCHAR(255), Visible BOOLEAN, "
                        "Pos SMALLINT);\n",
                        "INSERT INTO \"References\" SELECT Description, Visible, Pos FROM "
                        "src.\"References\"");
}
BENCHMARK(BM_MergeManyReferences)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The screen graph of the million events on the plot of the window at its first size and
// on a large one, against the time the same events take to load.
void BM_DrawMillionEvents(benchmark::State& state) {
    const QSize plot(int(state.range(0)), int(state.range(1)));
    QElapsedTimer t;
    t.start();
    auto set = els::readEvents(bigProtocol(), els::schema::kAllEventsQuery);
    const double load = seconds(t);
    if (!set) {
        state.SkipWithError(qPrintable(set.error().message));
        return;
    }
    els::graph::ScreenGraphStyle style;
    style.settings.grid.hVisible = true;
    style.settings.grid.vVisible = true;
    style.settings.grid.time = true;
    style.settings.grid.value = true;
    style.font = QFont(QStringLiteral("DejaVu Sans"), 8);
    style.plotBackground = Qt::white;
    style.pageBackground = QColor(240, 240, 240);
    const els::graph::ScreenScales scales(**set, plot, 16, plot.height() - 17);
    double draw = 0;
    for (auto _ : state) {
        QElapsedTimer d;
        d.start();
        auto graph = els::graph::paintScreenGraph(**set, scales, style);
        draw += seconds(d);
        benchmark::DoNotOptimize(graph);
    }
    const double n = double(state.iterations());
    state.counters["load_s"] = load;
    state.counters["draw_s"] = draw / n;
    state.counters["ratio"] = draw / n / load;
}
BENCHMARK(BM_DrawMillionEvents)
    ->Args({553, 281})
    ->Args({1600, 800})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Seconds the engine takes to open the protocol and step through every row of the viewer's
// query, taking every column as stored: the floor of any report of those rows.
double engineScan(const QString& path) {
    QElapsedTimer t;
    t.start();
    auto db = dbengine::Database::openForReading(path);
    if (!db)
        qFatal("%s", qPrintable(db.error().message));
    // In the order written, as the viewer reads a protocol written in time order.
    auto cursor = db->openCursor(els::schema::kAllEventsQuery, dbengine::CursorOrder::Written);
    if (!cursor)
        qFatal("%s", qPrintable(cursor.error().message));
    const int columns = int(cursor->fields().size());
    qint64 sum = 0;
    while (cursor->next().valueOr(false)) {
        for (int c = 0; c < columns; ++c) {
            switch (cursor->kind(c)) {
            case dbengine::StoredKind::Integer:
                sum += cursor->integer(c);
                break;
            case dbengine::StoredKind::Real:
                sum += qint64(cursor->real(c));
                break;
            case dbengine::StoredKind::Null:
                break;
            default:
                sum += cursor->bytes(c).size();
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    return seconds(t);
}

// `els --graph` of the million events, the whole program, against the engine's scan of the
// same rows, alternately in each round; beside it the viewer's load of the rows in-process. Grids
// and value texts are on; the PDF is the printer set's page (A4 across), the PNG the copy set's at
// the given size. Also the file's size.
void BM_GraphBatch(benchmark::State& state) {
    const QString& path = bigProtocol();
    const bool pdf = state.range(0) == 0;
    QTemporaryDir home;
    QDir().mkpath(home.filePath("talisk"));
    QFile ini(home.filePath("talisk/Talisk.ini"));
    if (!ini.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no settings file");
        return;
    }
    ini.write("[Printer]\nHVisible=1\nVVisible=1\nTime=1\nValue=1\nPix=3\n"
              "[Copy]\nHVisible=1\nVVisible=1\nTime=1\nValue=1\n");
    ini.close();
    QStringList arguments{QStringLiteral("--graph"),
                          home.filePath(pdf ? QStringLiteral("g.pdf") : QStringLiteral("g.png"))};
    if (!pdf)
        arguments << QStringLiteral("--size")
                  << QStringLiteral("%1x%2").arg(state.range(1)).arg(state.range(2));
    arguments << path;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("TMPDIR"), home.path());
    double scan = 0;
    double load = 0;
    double ours = 0;
    for (auto _ : state) {
        scan += engineScan(path);
        QElapsedTimer l;
        l.start();
        benchmark::DoNotOptimize(els::readEvents(path, els::schema::kAllEventsQuery));
        load += seconds(l);
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral(ELS_BINARY), arguments);
        p.waitForFinished(-1);
        ours += seconds(t);
        if (p.exitCode() != 0) {
            state.SkipWithError(p.readAllStandardError().constData());
            return;
        }
    }
    const double n = double(state.iterations());
    state.counters["scan_s"] = scan / n;
    state.counters["els_graph_s"] = ours / n;
    state.counters["ratio"] = ours / scan;
    // The viewer's own load of the rows, for what of the ratio is reading, not drawing.
    state.counters["load_ratio"] = load / scan;
    state.counters["file_kB"] = double(QFileInfo(arguments[1]).size()) / 1024.0;
}
BENCHMARK(BM_GraphBatch)
    ->Args({0, 0, 0})
    ->Args({1, 640, 480})
    ->Args({1, 1920, 1080})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The window while it opens the million events: the longest time its event loop went
// without running (a 5 ms timer measures the gaps), and the whole time to the drawn graph.
void BM_WindowStaysResponsive(benchmark::State& state) {
    const QString& path = bigProtocol();
    QTemporaryDir temp;
    double longest = 0;
    double total = 0;
    for (auto _ : state) {
        els::window::MainWindow::Options options;
        options.settingsPath = temp.filePath("Talisk.ini");
        options.tempDir = temp.path();
        els::window::MainWindow window(options);
        window.show();
        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 gap = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { gap = std::max(gap, sinceTick.restart()); });
        tick.start(5);
        QSignalSpy done(&window, &els::window::MainWindow::loadFinished);
        QElapsedTimer t;
        t.start();
        sinceTick.restart();
        window.openFiles({path});
        if (!done.wait(120000) || !done.front().front().toBool()) {
            state.SkipWithError("the load did not finish");
            return;
        }
        total += seconds(t);
        longest = std::max(longest, double(gap));
        window.close();
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["load_and_draw_s"] = total / double(state.iterations());
}
BENCHMARK(BM_WindowStaysResponsive)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
