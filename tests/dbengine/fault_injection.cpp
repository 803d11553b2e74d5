/*
 * Makes a chosen disk operation of SQLite or of the adapter fail, so that a test can look at what
 * is left on disk. SQLite's calls enter through g_vfs and kMethods and go on to the VFS that was
 * the default before; the counted ones ask Fails() first, as the adapter's do through AdapterHook.
 * Counter and fault settings are process-wide, so one fault can be armed at a time. Install()
 * comes before the databases are opened, then Arm(), the work and Disarm(). ForEveryFaultPoint
 * moves the fault along within one process; RunKilledAt makes a single run in a forked child.
 */
#include "fault_injection.h"

#include <dbengine/files.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <sys/wait.h>
#include <unistd.h>

namespace dbtest {

namespace {

// Differs from 0 (scenario finished) and 2 (a note could not be sent), so RunKilledAt can tell the
// three ends apart.
constexpr int kKilledExitCode = 77;

enum class Operation { Write, Truncate, Sync, Delete, Rename, Remove, FolderSync };

std::atomic<bool> g_armed{false};
std::atomic<Fault> g_fault{Fault::IoOnce};
std::atomic<int> g_at{0};
std::atomic<int> g_count{0};
std::atomic<bool> g_fired{false};

// Whether the operation fails (the process ends here for Kill).
bool Fails(Operation operation) {
    // Counts while disarmed too; Arm() sets the count back. The local copy gives each operation
    // its own number even when several threads count at once.
    const int n = ++g_count;
    if (!g_armed || n < g_at) {
        return false;
    }
    switch (g_fault.load()) {
    case Fault::IoOnce:
        // Armed at 3, calls 1 and 2 return above, call 3 fails and call 4 passes here.
        if (n != g_at) {
            return false;
        }
        break;
    case Fault::IoPersistent:
        break;
    case Fault::DiskFull:
        // Armed at 3 with the calls write, write, sync, write, the sync passes and the fourth call
        // fails. If no write follows, g_fired stays false.
        if (operation != Operation::Write) {
            return false;
        }
        break;
    // Ends before the operation is carried out. _exit runs no destructors or exit handlers, so
    // SQLite cannot roll back or checkpoint on the way out.
    case Fault::Kill:
        ::_exit(kKilledExitCode);
    }
    g_fired = true;
    return true;
}

int WriteFailure() {
    return g_fault == Fault::DiskFull ? SQLITE_FULL : SQLITE_IOERR_WRITE;
}

// ---- the VFS: every call goes to the default VFS, the counted ones through Fails() ----

sqlite3_vfs* g_real = nullptr;

// SQLite allocates this with the real VFS's file object directly behind it. base must stay the
// first member, because SQLite passes a sqlite3_file pointer that Real() casts back to FaultFile.
struct FaultFile {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* Real(sqlite3_file* file) {
    return reinterpret_cast<FaultFile*>(file)->real;
}

int Close(sqlite3_file* file) {
    return Real(file)->pMethods->xClose(Real(file));
}
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    // A fault returns before the real write, so none of the buffer reaches the file.
    if (Fails(Operation::Write)) {
        return WriteFailure();
    }
    return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    if (Fails(Operation::Truncate)) {
        return SQLITE_IOERR_TRUNCATE;
    }
    return Real(file)->pMethods->xTruncate(Real(file), size);
}
int Sync(sqlite3_file* file, int flags) {
    // The real sync is skipped, but writes made earlier have already gone to the real file.
    if (Fails(Operation::Sync)) {
        return SQLITE_IOERR_FSYNC;
    }
    return Real(file)->pMethods->xSync(Real(file), flags);
}
int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    return Real(file)->pMethods->xFileSize(Real(file), size);
}
int Lock(sqlite3_file* file, int level) {
    return Real(file)->pMethods->xLock(Real(file), level);
}
int Unlock(sqlite3_file* file, int level) {
    return Real(file)->pMethods->xUnlock(Real(file), level);
}
int CheckReservedLock(sqlite3_file* file, int* out) {
    return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
    return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}
int SectorSize(sqlite3_file* file) {
    return Real(file)->pMethods->xSectorSize(Real(file));
}
int DeviceCharacteristics(sqlite3_file* file) {
    return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}
int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
    return Real(file)->pMethods->xShmMap(Real(file), page, size, extend, out);
}
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
    return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) {
    Real(file)->pMethods->xShmBarrier(Real(file));
}
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
    return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

// Version 3 tells SQLite that the shared-memory and Fetch/Unfetch entries are there, so the real
// file's method table has to offer them too.
const sqlite3_io_methods kMethods = {3,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     Fetch,
                                     Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* own = reinterpret_cast<FaultFile*>(file);
    // The step of one FaultFile lands on the space that szOsFile reserves for the real file
    // object.
    own->real = reinterpret_cast<sqlite3_file*>(own + 1);
    // The real VFS gets its own pointer, not the one passed in, since its methods may read their
    // data from it. Opening is not counted.
    const int rc = g_real->xOpen(g_real, name, own->real, flags, outFlags);
    // SQLite calls xClose whenever pMethods is set, also after a failed open.
    own->base.pMethods = own->real->pMethods != nullptr ? &kMethods : nullptr;
    return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    // In rollback-journal mode deleting the journal is what commits, so a fault here can hit the
    // commit itself.
    if (Fails(Operation::Delete)) {
        return SQLITE_IOERR_DELETE;
    }
    return g_real->xDelete(g_real, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return g_real->xAccess(g_real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return g_real->xFullPathname(g_real, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) {
    return g_real->xDlOpen(g_real, name);
}
void DlError(sqlite3_vfs*, int size, char* out) {
    g_real->xDlError(g_real, size, out);
}
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return g_real->xDlSym(g_real, handle, symbol);
}
void DlClose(sqlite3_vfs*, void* handle) {
    g_real->xDlClose(g_real, handle);
}
int Randomness(sqlite3_vfs*, int size, char* out) {
    return g_real->xRandomness(g_real, size, out);
}
int Sleep(sqlite3_vfs*, int micros) {
    return g_real->xSleep(g_real, micros);
}
int CurrentTime(sqlite3_vfs*, double* out) {
    return g_real->xCurrentTime(g_real, out);
}
int GetLastError(sqlite3_vfs*, int size, char* out) {
    return g_real->xGetLastError(g_real, size, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return g_real->xCurrentTimeInt64(g_real, out);
}

// SQLite keeps the pointer after registration, so this has static storage; Install() fills it in.
sqlite3_vfs g_vfs;

// The adapter's renames, removals and folder syncs.
int AdapterHook(const char* operation, const QString&) {
    // Any name other than "rename" and "remove" counts as a folder sync. The count is shared with
    // SQLite: after three counted SQLite calls, a rename is number 4.
    Operation op = Operation::FolderSync;
    if (std::strcmp(operation, "rename") == 0) {
        op = Operation::Rename;
    } else if (std::strcmp(operation, "remove") == 0) {
        op = Operation::Remove;
    }
    return Fails(op) ? EIO : 0;
}

} // namespace

namespace {

// GoogleTest accepts only letters, digits and underscores in a case name, so the message text with
// its spaces cannot serve for both.
struct FaultNames {
    const char* test; // a test case's name
    const char* text; // in messages
};

FaultNames NamesOf(Fault fault) {
    switch (fault) {
    case Fault::IoOnce:
        return {"IoOnce", "one I/O error"};
    case Fault::IoPersistent:
        return {"IoPersistent", "I/O errors from then on"};
    case Fault::DiskFull:
        return {"DiskFull", "disk full"};
    case Fault::Kill:
        return {"Kill", "kill"};
    }
    return {"Unknown", "?"};
}

} // namespace

const char* FaultName(Fault fault) {
    return NamesOf(fault).text;
}

std::string FaultTestName(const ::testing::TestParamInfo<Fault>& info) {
    return NamesOf(info.param).test;
}

void FaultInjection::Install() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Must be looked up before the registration below. A second pass would find g_vfs here and
        // make every call forward to itself, which the once_flag prevents.
        g_real = sqlite3_vfs_find(nullptr);
        g_vfs = sqlite3_vfs{};
        g_vfs.iVersion = 2;
        // Room for both objects in the one block SQLite allocates per file; Open() relies on this
        // layout.
        g_vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + g_real->szOsFile;
        g_vfs.mxPathname = g_real->mxPathname;
        g_vfs.zName = "talisk-fault";
        g_vfs.xOpen = Open;
        g_vfs.xDelete = Delete;
        g_vfs.xAccess = Access;
        g_vfs.xFullPathname = FullPathname;
        g_vfs.xDlOpen = DlOpen;
        g_vfs.xDlError = DlError;
        g_vfs.xDlSym = DlSym;
        g_vfs.xDlClose = DlClose;
        g_vfs.xRandomness = Randomness;
        g_vfs.xSleep = Sleep;
        g_vfs.xCurrentTime = CurrentTime;
        g_vfs.xGetLastError = GetLastError;
        g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
        // The 1 makes it the default, so connections opened without a VFS name pass through it.
        sqlite3_vfs_register(&g_vfs, 1);
        dbengine::setFileOperationHook(AdapterHook);
    });
}

void FaultInjection::Arm(Fault fault, int at) {
    // Disarmed first and armed last, so no operation is judged against a half-changed setting.
    g_armed = false;
    g_fault = fault;
    g_at = at;
    g_count = 0;
    g_fired = false;
    g_armed = true;
}

void FaultInjection::Disarm() {
    g_armed = false;
}

bool FaultInjection::Fired() {
    return g_fired;
}

// A scenario with 12 counted operations under IoOnce faults at 1 to 12, passes at 13, and the
// result is 12. Not for Kill, which would end the calling process.
int ForEveryFaultPoint(Fault fault, const std::function<void(int at)>& scenario, int limit) {
    int faulted = 0;
    for (int at = 1; at <= limit; ++at) {
        FaultInjection::Arm(fault, at);
        scenario(at);
        // Covers a scenario that returned early, for instance from a failed ASSERT, before its own
        // Disarm().
        FaultInjection::Disarm();
        if (!FaultInjection::Fired()) {
            return faulted;
        }
        ++faulted;
        // Stops here so that one broken expectation is not reported again for each later point.
        if (::testing::Test::HasFatalFailure()) {
            return faulted;
        }
    }
    ADD_FAILURE() << FaultName(fault) << ": still faulting after " << limit << " points";
    return faulted;
}

QString FaultLoopDirTemplate() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("talisk-faults-XXXXXX"));
}

// Opens through the default VFS, so an armed fault would hit the check too; disarm first.
QString IntegrityCheck(const QString& path) {
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // Writable, as the next program to open the file would: a hot journal is rolled back and
    // a WAL recovered first, then the whole file is checked.
    int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    QStringList result;
    sqlite3_stmt* statement = nullptr;
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
    }
    // rc is SQLITE_OK only on entry after a successful prepare; a failed open or prepare skips the
    // loop.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            result.append(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
        }
    }
    // Reached by a failed open, prepare or step. Rows read before the error stay in the result,
    // with the message after them.
    if (rc != SQLITE_DONE) {
        result.append(QString::fromUtf8(sqlite3_errmsg(db)));
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return result.join(QLatin1Char('\n'));
}

// The child inherits a copy of the parent's memory, but SQLite connections must not be carried
// across a fork, so the scenario opens its own.
KilledRun RunKilledAt(int at, const std::function<void(const Note& note)>& scenario) {
    KilledRun run;
    int channel[2] = {-1, -1};
    if (::pipe(channel) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(channel[0]);
        ::close(channel[1]);
        return run;
    }
    if (child == 0) {
        ::close(channel[0]);
        const Note note = [fd = channel[1]](const QString& line) {
            // The newline separates notes for the parent; a note that contains one arrives as two.
            const QByteArray bytes = line.toUtf8() + '\n';
            // write() may take only part of the bytes. It goes straight to the pipe, unbuffered
            // and uncounted, so notes sent before the kill still arrive.
            for (qsizetype done = 0; done < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.constData() + done,
                                          static_cast<std::size_t>(bytes.size() - done));
                if (n <= 0) {
                    ::_exit(2);
                }
                done += n;
            }
        };
        // Armed after the fork, so only the child's copy of the globals changes and the parent
        // stays unarmed.
        FaultInjection::Arm(Fault::Kill, at);
        // Expectations that fail in here do not fail the parent's test; findings have to travel
        // through note.
        scenario(note);
        ::_exit(0); // no test framework or Qt clean-up in the child
    }
    ::close(channel[1]);
    // Reading comes before waitpid, since a child with more notes than the pipe holds would block
    // in write() and never exit. The end of input shows only because the parent has closed its own
    // write end.
    QByteArray received;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n > 0) {
            received.append(buffer, n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal gives -1, so it counts as neither killed nor completed and the
    // expectation below fails.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.killed = code == kKilledExitCode;
    run.completed = code == 0;
    EXPECT_TRUE(run.killed || run.completed) << "child ended with status " << status;
    for (const QByteArray& line : received.split('\n')) {
        // The text after the last newline is empty: "a\nb\n" splits into "a", "b" and "". Empty
        // notes are dropped as well.
        if (!line.isEmpty()) {
            run.notes.append(QString::fromUtf8(line));
        }
    }
    return run;
}

} // namespace dbtest
