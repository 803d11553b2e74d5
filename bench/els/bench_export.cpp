// "Сохранить как" of 1,000,000 events, each against a baseline in the same run:
//  - Excel: python3-xlsxwriter (constant memory) writing the same rows, read from the same
//    file with Python's sqlite3 (goal: els at most 0.2 of its time);
//  - dBASE: a bare loop writing the same rows, held ready in memory, with shapelib (goal: at
//    most 1.2 times);
//  - SQLite: a bare loop writing the same rows with SQLite, one prepared INSERT in one
//    transaction (goal: at most 2 times);
//  (each of the two races above takes three turns and counts the best time of each side);
//  - memory: the peak resident size of `els --export` at 250,000 and 1,000,000 events;
//  - a month: `els --export sqlite OUT` of 31 day files of 30,000 events against SQLite
//    attaching each file and copying its rows with INSERT ... SELECT (goal: at most 2 times).
// Each benchmark reports both times (or sizes) and their ratio as counters.
#include "bench_protocol.h"

#include <export/exporter.h>
#include <reader/protocol_schema.h>

#include <cp1251.h>
#include <dbengine/database.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <shapefil.h>
#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

using els::bench::monthOfDays;
using els::bench::protocolOf;
using els::bench::seconds;
using els::bench::workDir;
using els::exports::ExportFormat;

constexpr int kBigEvents = 1000000;
constexpr int kSmallEvents = 250000;
// Turns of an export against its bare loop.
constexpr int kTurns = 3;

// One row as the bare loops take it, read once before they run.
struct Row {
    std::string date; // YYYY-MM-DD
    std::string time; // HH:MM:SS
    std::string event;
    int reference = 0;
    std::string description;
    double value = 0;
};

const std::vector<Row>& bigRows() {
    static const std::vector<Row> rows = [] {
        std::vector<Row> r;
        auto db = dbengine::Database::openForReading(protocolOf(kBigEvents));
        auto cursor = db->openCursor(els::schema::kAllEventsQuery);
        if (!cursor)
            qFatal("%s", qPrintable(cursor.error().message));
        auto text = [&](int column) {
            const QByteArrayView b = cursor->bytes(column);
            return std::string(b.data(), size_t(b.size()));
        };
        while (cursor->next().valueOr(false))
            r.push_back(
                {text(0), text(1), text(2), int(cursor->integer(5)), text(6), cursor->real(7)});
        return r;
    }();
    return rows;
}

double timeExport(ExportFormat format, const QString& target) {
    QFile::remove(target);
    // The protocol is made before the clock starts: the first export would pay for it.
    const QString& protocol = protocolOf(kBigEvents);
    QElapsedTimer t;
    t.start();
    auto done =
        els::exports::exportEvents(format, {protocol, els::schema::kAllEventsQuery}, target);
    const double s = seconds(t);
    if (!done)
        qFatal("%s", qPrintable(done.error().message));
    return s;
}

void report(benchmark::State& state, const char* baseline, double els, double base) {
    state.counters["els_s"] = els;
    state.counters[baseline] = base;
    state.counters["ratio"] = els / base;
}

void BM_ExcelMillionEvents(benchmark::State& state) {
    static const char* const script = R"(
import datetime, sqlite3, sys
import xlsxwriter
db = sqlite3.connect(sys.argv[1])
book = xlsxwriter.Workbook(sys.argv[2], {"constant_memory": True})
sheet = book.add_worksheet("events")
stamp = book.add_format({"num_format": "dd.mm.yyyy hh:mm:ss"})
refs = sorted(r for (r,) in db.execute(
    "SELECT DISTINCT Reference FROM Protocol WHERE Event LIKE 'Сохранение знач%' "
    "AND Reference IS NOT NULL"))
column = {r: 5 + i for i, r in enumerate(refs)}
sheet.write_row(0, 0, ["DateTime", "Event", "Reference", "Description", "Value"] +
                ["Value%d" % r for r in refs])
row = 1
for d, t, e, ref, text, v in db.execute(
        "SELECT EventDate, EventTime, Event, Reference, Description, EventValue "
        "FROM Protocol ORDER BY EventDate, EventTime"):
    sheet.write_datetime(row, 0, datetime.datetime.fromisoformat(d + "T" + t), stamp)
    sheet.write_string(row, 1, e)
    if ref is not None:
        sheet.write_number(row, 2, ref)
    if text is not None:
        sheet.write_string(row, 3, text)
    if v is not None:
        sheet.write_number(row, 4, v)
        if ref in column:
            sheet.write_number(row, column[ref], v)
    row += 1
book.close()
)";
    double els = 0;
    double python = 0;
    for (auto _ : state) {
        els = timeExport(ExportFormat::Excel, workDir().filePath("els.xlsx"));
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral(PYTHON3_PROGRAM),
                {"-c", QString::fromUtf8(script), protocolOf(kBigEvents),
                 workDir().filePath("python.xlsx")});
        p.waitForFinished(-1);
        python = seconds(t);
        if (p.exitCode() != 0)
            qFatal("python3 failed: %s", p.readAllStandardError().constData());
    }
    report(state, "python_xlsxwriter_s", els, python);
}
BENCHMARK(BM_ExcelMillionEvents)->Iterations(1)->Unit(benchmark::kSecond);

// The bare dBASE loop: the fields of the export, each row written as dBASE stores it.
double bareDbf(const QString& path) {
    struct DbfRow {
        std::string date, time, event, reference, description, value;
    };
    std::vector<DbfRow> rows;
    rows.reserve(bigRows().size());
    for (const Row& r : bigRows()) {
        char reference[16];
        char value[32];
        std::snprintf(reference, sizeof reference, "%6d", r.reference);
        std::snprintf(value, sizeof value, "%20.6f", r.value);
        std::string date = r.date;
        date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
        rows.push_back({date, r.time, talisk::io::Utf8ToCp1251(r.event), reference,
                        talisk::io::Utf8ToCp1251(r.description), value});
    }
    QElapsedTimer t;
    t.start();
    DBFHandle dbf = DBFCreateEx(QFile::encodeName(path).constData(), "LDID/201");
    DBFAddNativeFieldType(dbf, "EventDate", 'D', 8, 0);
    DBFAddNativeFieldType(dbf, "EventTime", 'C', 8, 0);
    DBFAddNativeFieldType(dbf, "Event", 'C', 200, 0);
    DBFAddNativeFieldType(dbf, "Reference", 'N', 6, 0);
    DBFAddNativeFieldType(dbf, "Descriptio", 'C', 200, 0);
    DBFAddNativeFieldType(dbf, "Value", 'N', 20, 6);
    int i = 0;
    for (DbfRow& r : rows) {
        DBFWriteAttributeDirectly(dbf, i, 0, r.date.data());
        DBFWriteAttributeDirectly(dbf, i, 1, r.time.data());
        DBFWriteAttributeDirectly(dbf, i, 2, r.event.data());
        DBFWriteAttributeDirectly(dbf, i, 3, r.reference.data());
        DBFWriteAttributeDirectly(dbf, i, 4, r.description.data());
        DBFWriteAttributeDirectly(dbf, i, 5, r.value.data());
        ++i;
    }
    DBFClose(dbf);
    return seconds(t);
}

// The bare SQLite loop: the table of the export, one prepared INSERT, one transaction.
double bareSqlite(const QString& path) {
    const std::vector<Row>& rows = bigRows();
    QFile::remove(path);
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE Events (EventDate TEXT, EventTime TEXT, Event TEXT, Reference "
                 "INTEGER, Description TEXT, EventValue REAL); BEGIN IMMEDIATE",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Events VALUES (?1, ?2, ?3, ?4, ?5, ?6)", -1, &insert,
                       nullptr);
    for (const Row& r : rows) {
        sqlite3_bind_text(insert, 1, r.date.data(), int(r.date.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, r.time.data(), int(r.time.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, r.event.data(), int(r.event.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert, 4, r.reference);
        sqlite3_bind_text(insert, 5, r.description.data(), int(r.description.size()),
                          SQLITE_STATIC);
        sqlite3_bind_double(insert, 6, r.value);
        if (sqlite3_step(insert) != SQLITE_DONE)
            qFatal("bare insert failed: %s", sqlite3_errmsg(db));
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return seconds(t);
}

// The export against its bare loop, taking turns; the best time of each counts, as a shared
// machine's neighbours only ever add time.
void raceBareLoop(benchmark::State& state, ExportFormat format, double (*bare)(const QString&),
                  const char* counter) {
    const QString suffix = els::exports::formatInfo(format).suffix;
    double els = std::numeric_limits<double>::max();
    double loop = std::numeric_limits<double>::max();
    for (auto _ : state) {
        for (int turn = 0; turn < kTurns; ++turn) {
            els = std::min(els, timeExport(format, workDir().filePath("els." + suffix)));
            loop = std::min(loop, bare(workDir().filePath("bare." + suffix)));
        }
    }
    report(state, counter, els, loop);
}

void BM_DbaseMillionEvents(benchmark::State& state) {
    raceBareLoop(state, ExportFormat::Dbase, bareDbf, "bare_shapelib_s");
}
BENCHMARK(BM_DbaseMillionEvents)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SqliteMillionEvents(benchmark::State& state) {
    raceBareLoop(state, ExportFormat::Sqlite, bareSqlite, "bare_sqlite_s");
}
BENCHMARK(BM_SqliteMillionEvents)->Iterations(1)->Unit(benchmark::kSecond);

// Peak resident size in MiB of `els --export FORMAT OUT FILE`, as GNU time measures its child
// (a process spawned from this big one would count this one's pages too).
double peakMiB(const QString& format, int events) {
    const QString out = workDir().filePath("peak." + format);
    QFile::remove(out);
    QProcess p;
    p.start(QStringLiteral(TIME_PROGRAM),
            {"-f", "%M", QStringLiteral(ELS_BINARY), "--export", format, out, protocolOf(events)});
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        qFatal("els --export %s failed: %s", qPrintable(format),
               p.readAllStandardError().constData());
    const QList<QByteArray> lines = p.readAllStandardError().trimmed().split('\n');
    return lines.back().toDouble() / 1024.0;
}

void BM_ExportPeakMemory(benchmark::State& state) {
    const QString format = QStringList{"sqlite", "dbf", "xlsx"}[state.range(0)];
    double small = 0;
    double big = 0;
    for (auto _ : state) {
        small = peakMiB(format, kSmallEvents);
        big = peakMiB(format, kBigEvents);
    }
    state.SetLabel(format.toStdString());
    state.counters["peak_250k_MiB"] = small;
    state.counters["peak_1M_MiB"] = big;
    state.counters["growth"] = big / small;
}
BENCHMARK(BM_ExportPeakMemory)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);

// The baseline: the days' rows copied by the engine alone into one new table, file by file.
double attachAndCopy(const QStringList& days, const QString& target) {
    QFile::remove(target);
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(target).constData(), &db) != SQLITE_OK)
        qFatal("sqlite3_open failed");
    auto run = [&](const QByteArray& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK)
            qFatal("%s: %s", sql.constData(), error);
    };
    run("CREATE TABLE Events (EventDate DATETIME, EventTime DATETIME, Event VARCHAR(200), "
        "Reference SMALLINT, Description VARCHAR(255), EventValue DOUBLE)");
    for (const QString& day : days) {
        run("ATTACH '" + day.toUtf8() + "' AS src");
        run("INSERT INTO Events SELECT EventDate, EventTime, Event, Reference, Description, "
            "EventValue FROM src.Protocol");
        run("DETACH src");
    }
    sqlite3_close(db);
    return seconds(t);
}

double exportMonth(const QStringList& days, const QString& target) {
    QFile::remove(target);
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral(ELS_BINARY), QStringList{"--export", "sqlite", target} + days);
    p.waitForFinished(-1);
    const double taken = seconds(t);
    if (p.exitCode() != 0)
        qFatal("els --export failed: %s", p.readAllStandardError().constData());
    return taken;
}

void BM_ExportMonthOfDays(benchmark::State& state) {
    const QStringList days = monthOfDays();
    const QString baseline = workDir().filePath("month-baseline.db");
    const QString ours = workDir().filePath("month.sqlite");
    double base = 0;
    double els = 0;
    for (auto _ : state) {
        // Turns interleaved, so that both sides meet the same load of the machine.
        for (int turn = 0; turn < kTurns; ++turn) {
            base += attachAndCopy(days, baseline);
            els += exportMonth(days, ours);
        }
    }
    const double turns = double(state.iterations()) * kTurns;
    state.counters["attach_insert_s"] = base / turns;
    state.counters["els_s"] = els / turns;
    state.counters["ratio"] = els / base;
}
BENCHMARK(BM_ExportMonthOfDays)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
