#pragma once

// Private: what opening a file needs to know about its place on disk.

#include <QString>

namespace dbengine::detail {

// The folder of `path` takes new files (false on a read-only mount or without permission).
bool placeIsWritable(const QString& path);
// Whether this process may write the file at path itself.
bool fileIsWritable(const QString& path);
// A WAL or rollback journal lies beside the file.
bool hasJournal(const QString& path);

} // namespace dbengine::detail
