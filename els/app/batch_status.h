#pragma once

// What the batch commands (`els --export`, `els --graph`) end with: an exit status, and on
// failure one Russian line on stderr.

#include <QString>

#include <cstdio>

namespace els::app {

enum BatchStatus {
    kBatchDone = 0,
    kBatchFailed = 1,    // an input that cannot be read, an output that cannot be written
    kBatchUsage = 2,     // a fault in the command line or in the condition
    kBatchSheetFull = 3, // the workbook holds only the rows one sheet takes
    // The historian's server (--db), as talisk-forward tells its failures; 3 stays the full
    // sheet's, so an unreachable server is 8.
    kBatchServerLogin = 4,       // the login was refused
    kBatchServerNoDatabase = 5,  // no database of that name
    kBatchServerRights = 6,      // the role may not read the tables
    kBatchServerNewerSchema = 7, // the schema is of a newer version
    kBatchServerUnreachable = 8, // no connection, or the server refused otherwise
};

// Prints `message` as the command's one line ("els: ...") and returns `status`.
inline int failBatch(int status, const QString& message) {
    std::fprintf(stderr, "els: %s\n", message.simplified().toUtf8().constData());
    return status;
}

} // namespace els::app
