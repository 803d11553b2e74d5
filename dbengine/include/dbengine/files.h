#pragma once

// Database files on disk. A database and the files SQLite keeps beside it ("-wal", "-shm",
// "-journal") are moved, set aside and removed together, so that no journal is ever replayed
// onto another database and no committed work is left behind.
//
//   // Build a file under a scratch name, then put it in place in one step:
//   auto db = Database::create(scratch);  ... write ...;  db->close();
//   Status st = installDatabaseFile(scratch, path, InstallMode::New);
//   if (!st) (void)removeDatabaseFiles(scratch);
//
//   // A damaged file is never deleted: it moves aside with its journals.
//   auto kept = setAsideDatabaseFiles(path, path + ".damaged-20241214-103015");
//
//   // Before offering to save: can a file be written there at all?
//   if (Status st = checkCanSave(path); !st) show(st.error().message);

#include "dbengine/result.h"

#include <QString>
#include <QStringList>

namespace dbengine {

// The files SQLite may keep beside a database, in the order they are moved.
QStringList sidecarPaths(const QString& path);
// True when the file or any of its sidecars is there.
bool hasDatabaseFiles(const QString& path);

enum class InstallMode {
    New,     // fails with AlreadyExists when a database (or its journal) is at the target
    Replace, // takes the place of the file at the target and drops the journals it left
};

// Puts a finished database (closed, nothing pending in a journal beside it) at `target` with
// one rename and makes the rename durable (the folder is synced). On failure the target holds
// what it held before, or, when only the folder sync failed, already the new file.
Status installDatabaseFile(const QString& finished, const QString& target, InstallMode mode);

// Renames the file and its sidecars to `aside` (with "-2", "-3", ... appended when that name
// is taken) and returns the name used. Whatever was moved goes back when a rename fails.
Result<QString> setAsideDatabaseFiles(const QString& path, const QString& aside);

// Removes the file and its sidecars: for scratch files that never held committed work.
Status removeDatabaseFiles(const QString& path);

// Whether a database file can be saved at `path`: the folder takes new files and the file,
// when present, is not write-protected. A ReadOnly error says why not.
Status checkCanSave(const QString& path);

// For tests of failures: asked before each rename, removal and folder sync of the functions
// above ("rename", "remove", "sync", with the path concerned); a non-zero errno makes that
// operation fail with it. nullptr (the default) lets every operation run.
using FileOperationHook = int (*)(const char* operation, const QString& path);
void setFileOperationHook(FileOperationHook hook);

} // namespace dbengine
