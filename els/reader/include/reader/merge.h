#pragma once

// Merging several protocol files into one temporary database (`CreateMergeDatabase` and the
// merge of the open command), and the clean-up of such files left behind.

#include "reader/event_set.h"
#include "reader/protocol_reader.h"

#include <dbengine/result.h>

#include <QString>
#include <QStringList>

#include <memory>

namespace els {

// A merge database in the temporary folder, "ELS" + a unique part + ".TMP". It is locked
// while the object lives, so the clean-up of another viewer leaves it alone, and deleted
// with its journal files when the object ends.
class MergeFile {
public:
    // `CreateMergeDatabase`: a new file with the tables Protocol and References, closed.
    static dbengine::Result<std::unique_ptr<MergeFile>> create(const QString& tempDir);
    ~MergeFile();
    MergeFile(const MergeFile&) = delete;
    MergeFile& operator=(const MergeFile&) = delete;

    const QString& path() const { return path_; }

private:
    MergeFile(QString path, int lockFd) : path_(std::move(path)), lockFd_(lockFd) {}
    QString path_;
    int lockFd_ = -1;
};

// Deletes the merge files that earlier runs of the viewer left in `tempDir` (and their
// journal files): only this user's files, not one that a running viewer holds. Failures are
// ignored: a file that cannot go now goes at a later start.
void removeLeftovers(const QString& tempDir);

struct MergeResult {
    std::unique_ptr<MergeFile> file;
    QList<MergeSource> sources; // every file, with its record count
    QStringList emptySources;   // files without events, left out of the copy
};

// The merge: every source is checked first (a protocol file, its record count), then the
// references of all sources go into one References table (a later file's description
// replaces an earlier one's for the same Pos) and the events of each source, in the
// source's order, into one Protocol table. Progress runs over the rows copied. Any failure
// deletes the merge file and names the source.
dbengine::Result<MergeResult> mergeProtocols(const QStringList& sources, const QString& tempDir,
                                             const ProgressFn& progress = {});

} // namespace els
