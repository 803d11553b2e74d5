#pragma once

// Faults on the way to the disk, for tests of what survives them. An SQLite VFS over the
// default one (made the default) plus the adapter's own file operations
// (dbengine::setFileOperationHook) count every write, truncate, sync and delete SQLite makes
// and every rename, removal and folder sync of the adapter. Armed at N, from the Nth counted
// operation on:
//   IoOnce        that one operation fails with an I/O error; later ones run;
//   IoPersistent  it and every later one fail (a disk that went away);
//   DiskFull      every write fails as on a full disk (SQLITE_FULL); syncs, renames and
//                 removals still run;
//   Kill          the process ends at once, as kill -9 would end it (used in a child
//                 process, see RunKilledAt).

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace dbtest {

enum class Fault { IoOnce, IoPersistent, DiskFull, Kill };

const char* FaultName(Fault fault);
inline void PrintTo(Fault fault, std::ostream* os) {
    *os << FaultName(fault);
}
// Names of the cases of a test over faults ("IoOnce", "IoPersistent", "DiskFull", "Kill").
std::string FaultTestName(const ::testing::TestParamInfo<Fault>& info);

class FaultInjection {
public:
    // Registers the VFS as the default and hooks the adapter; once per process.
    static void Install();
    // Counting starts again at 0.
    static void Arm(Fault fault, int at);
    // No more faults; Fired() keeps its answer until the next Arm().
    static void Disarm();
    // Whether an operation has failed since Arm().
    static bool Fired();
};

// Arms `fault` at N = 1, 2, ... and runs `scenario(N)` each time, until a run passes without
// the fault firing; returns the number of runs that met a fault. The scenario disarms before
// it checks what the fault left. More than `limit` runs fail the calling test.
int ForEveryFaultPoint(Fault fault, const std::function<void(int at)>& scenario, int limit = 2000);

// A template for QTemporaryDir in memory (/dev/shm) where there is one: the loops over
// every fault point sync files hundreds of times, which costs nothing there.
QString FaultLoopDirTemplate();

// "ok", or what PRAGMA integrity_check (or opening the file) reports.
QString IntegrityCheck(const QString& path);

// The outcome of a scenario run in a child process with Kill armed at `at`.
struct KilledRun {
    bool killed = false;    // the child ended at the fault point
    bool completed = false; // the child ran the scenario to its end
    QStringList notes;      // what the child reported, in order, up to its end
};
using Note = std::function<void(const QString&)>;
// Forks; the child arms Kill at `at`, runs `scenario(note)` and ends. `note` passes a line
// to the parent (for instance each event the scenario saw committed).
KilledRun RunKilledAt(int at, const std::function<void(const Note& note)>& scenario);

} // namespace dbtest
