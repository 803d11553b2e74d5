// Save and read of a project with 8 ports, 300 devices, 200 texts and 500
// references. The baseline writes and reads the same number of one-field rows
// through the database adapter in one transaction, so the ratio shows what
// the project file adds on top of the engine.
#include "project/device_catalogue.h"
#include "project/project_file.h"

#include <dbengine/database.h>

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using namespace ksv;

constexpr int kPorts = 8;
constexpr int kDevices = 300;
constexpr int kTexts = 200;
constexpr int kReferences = 500;
// Comes to 1016 plus kZoneCount, with kPorts counted twice. The baseline writes this many rows, so
// changing a count above moves both sides of the ratio.
constexpr int kRecords = kPorts + kPorts + kDevices + kTexts + kReferences + kZoneCount;

// Accepts every port number, so the model does not depend on the serial ports of the machine
// running the benchmark.
class AllPorts : public PortProbe {
public:
    bool canOpen(int) override { return true; }
};

// The model and everything needed to save and read it. Members are initialised in the order
// declared, and that order matters: interfaces is built from measurer, and file from catalogue,
// interfaces, probe and measurer.
struct Fixture {
    const DeviceCatalogue catalogue;
    const FixedTextMeasurer measurer{7, 13};
    const InterfaceTypeTable interfaces{measurer};
    AllPorts probe;
    const ProjectFile file{catalogue, interfaces, probe, measurer};
    QTemporaryDir dir;
    ProjectModel model;

    Fixture() {
        model.CheckPort(probe, measurer);
        const int rs485 = interfaces.FindByKey(QStringLiteral("RS485"));
        for (int port = 1; port <= kPorts; ++port) {
            ObjectRecord r;
            r.Typ = interfaces[rs485].Key;
            r.Name = interfaces[rs485].Name;
            r.Text = interfaces[rs485].Caption;
            // Ports take the numbers -1 to -8, while the devices below name their port by the
            // positive number.
            r.Num = static_cast<std::int16_t>(-port);
            r.Visible = true;
            r.Check = 5;
            model.Objects.append(r);
        }
        const std::vector<int> types = catalogue.EntriesForInterface(QStringLiteral("RS485"));
        for (int d = 0; d < kDevices; ++d) {
            // Starts from a copy of a catalogue entry and cycles through the RS485 types, so the
            // devices are a mix. The list must hold at least one type, as its size is the divisor.
            ObjectRecord r = catalogue[types[static_cast<std::size_t>(d) % types.size()]];
            r.Interf1.clear();
            // Spreads the devices evenly over the ports: device 10 gets 10 % 8 + 1 = 3.
            r.Num = static_cast<std::int16_t>(d % kPorts + 1);
            r.NumPort = static_cast<std::int16_t>(d % kPorts + 1);
            r.Settings = QStringLiteral("9600,N,8,1");
            r.Addr = d;
            r.AddrLen = 11;
            r.Check = 5;
            r.Visible = true;
            r.Comment = QStringLiteral("Прибор № %1 на линии подачи").arg(d);
            model.Objects.append(r);
        }
        for (int t = 0; t < kTexts; ++t) {
            TextRecord r;
            r.Text = QStringLiteral("Текст № %1\r\nвторая строка").arg(t);
            r.Frame = static_cast<std::int16_t>(t % kZoneCount);
            r.Width = 161;
            r.Height = 57;
            r.Font.FontName = QStringLiteral("MS Sans Serif");
            r.Font.FontSize = 8.25F;
            model.Texts.append(r);
        }
        for (int i = 0; i < kReferences; ++i) {
            ReferenceRecord r;
            r.Description = QStringLiteral("Ссылка № %1").arg(i + 1);
            // Hides one reference in ten, starting with the first: 50 of the 500.
            r.Visible = i % 10 != 0;
            r.Text = QStringLiteral("Значение #");
            // Numbers run from 9 to 308 and then start again, so the last 200 references share the
            // numbers 9 to 208 with earlier ones.
            r.Num = static_cast<std::int16_t>(kPorts + 1 + i % kDevices);
            r.Frame = static_cast<std::int16_t>(i % 5 + 1);
            r.Channel = 1;
            r.Value1 = kLowerLimitUnset;
            r.Value2 = kUpperLimitUnset;
            r.GraphPoint = 100;
            r.GraphColor = kColorBlue;
            model.References.append(r);
        }
    }
};

// Built on the first call and shared by both benchmarks. Each calls it before starting its clock,
// so filling the model is not timed.
Fixture& TheFixture() {
    static Fixture fixture;
    return fixture;
}

// Seconds per write-and-read of kRecords one-field rows through the adapter.
double BaselineSeconds() {
    // The rounds run once per process and later calls return the stored mean, so save and read are
    // divided by the same figure.
    static const double seconds = [] {
        QTemporaryDir dir;
        constexpr int kRounds = 5;
        const auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < kRounds; ++round) {
            // Each round has its own file name, so create does not meet the file of an earlier
            // round.
            const QString path = dir.filePath(QStringLiteral("baseline%1.db").arg(round));
            {
                // This block ends before the file is opened again: the recordset, the transaction
                // and the database are destroyed in that order, and the read below starts on a new
                // connection.
                auto db = dbengine::Database::create(path);
                (void)db->createTable(
                    {QStringLiteral("Rows"), {dbengine::FieldDef::integer(QStringLiteral("Pos"))}});
                auto tx = db->transaction();
                auto rs = db->openRecordset(QStringLiteral("Rows"));
                for (int i = 0; i < kRecords; ++i) {
                    (void)rs->addNew();
                    (void)rs->setValue(QStringLiteral("Pos"), i);
                    (void)rs->update();
                }
                (void)tx->commit();
            }
            auto db = dbengine::Database::open(path);
            auto rs = db->openRecordset(QStringLiteral("SELECT * FROM Rows ORDER BY Pos"));
            long long sum = 0;
            for (; !rs->eof(); (void)rs->moveNext()) {
                sum += rs->value(QStringLiteral("Pos"))->toInt();
            }
            // Keeps the sum in use, so that the compiler cannot drop the reads that feed it.
            benchmark::DoNotOptimize(sum);
        }
        // The time covers creating the file and table as well as the rows, for all five rounds.
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return elapsed.count() / kRounds;
    }();
    return seconds;
}

void ReportRatio(benchmark::State& state, double secondsPerIteration) {
    state.counters["records"] = kRecords;
    state.counters["x_baseline"] = secondsPerIteration / BaselineSeconds();
}

void BM_SaveProject(benchmark::State& state) {
    Fixture& f = TheFixture();
    const QString path = f.dir.filePath(QStringLiteral("save.ksv"));
    // Called here for its side effect: the first call runs the baseline rounds, which would
    // otherwise fall between the benchmark's own measurements. ReportRatio then gets the stored
    // value.
    const double baseline = BaselineSeconds();
    benchmark::DoNotOptimize(baseline);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Every iteration saves to the same path, so all but the first find the file of the
        // previous save there.
        const SaveOutcome outcome = f.file.SaveFile(f.model, path);
        if (!outcome.ok) {
            state.SkipWithError(qPrintable(outcome.error));
            return;
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    ReportRatio(state, elapsed.count() / static_cast<double>(state.iterations()));
}

void BM_ReadProject(benchmark::State& state) {
    Fixture& f = TheFixture();
    const QString path = f.dir.filePath(QStringLiteral("read.ksv"));
    // One untimed save provides the file that all the iterations read.
    if (!f.file.SaveFile(f.model, path).ok) {
        state.SkipWithError("cannot write the project");
        return;
    }
    const double baseline = BaselineSeconds();
    benchmark::DoNotOptimize(baseline);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A new model for each iteration keeps the reference count below from including an earlier
        // read. Its construction and destruction are part of the time.
        ProjectModel model;
        const QStringList problems = f.file.ReadFile(model, path);
        // A read that reports no problem but loses references would look fast, so the count is
        // checked too.
        if (!problems.isEmpty() || model.References.count() != kReferences) {
            state.SkipWithError("the project did not read back whole");
            return;
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    ReportRatio(state, elapsed.count() / static_cast<double>(state.iterations()));
}

BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ReadProject)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
