#pragma once

// Merging several protocol files into one temporary database (`CreateMergeDatabase` and the
// merge of the open command), and the clean-up of such files left behind.

#include "reader/event_set.h"
#include "reader/protocol_reader.h"

#include <dbengine/database.h>
#include <dbengine/result.h>
#include <dbengine/schema.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace els {

// A merge database in the temporary folder, "ELS" + a unique part + ".TMP". It is locked
// while the object lives, so the clean-up of another viewer leaves it alone, and deleted
// with its journal files when the object ends.
class MergeFile {
public:
    // `CreateMergeDatabase`: a new file with the tables Protocol and References, closed, or
    // left open in `keepOpen`.
    static dbengine::Result<std::unique_ptr<MergeFile>>
    create(const QString& tempDir, std::optional<dbengine::Database>* keepOpen = nullptr);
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

// The References table of a merge file from the references of its sources in their order:
// one row per Pos, in the order of first appearance; a later source's description wins.
dbengine::Status writeMergedReferences(dbengine::Database& merged,
                                       const QList<QList<ReferenceInfo>>& sources);

// The table Protocol of a merge file.
const dbengine::TableDef& mergedProtocolTable();

// Whether the rows of the protocol files `days`, read one file after another as written, are
// the rows of their merge file, value for value: each is a file of this engine whose table
// Protocol has the merge file's fields, stored alike (not the older layout with Value, not
// one without descriptions). The files up to the first that is not alike are checked as the
// merge checks them: one that is no protocol gives the merge's error.
dbengine::Result<bool> readsLikeItsMerge(const QStringList& days);

struct MergeResult {
    std::unique_ptr<MergeFile> file;
    QList<MergeSource> sources; // every file, with its record count
    QStringList emptySources;   // files without events, left out of the copy
};

// The merge: every source is checked first (a protocol file), then the
// references of all sources go into one References table (a later file's description
// replaces an earlier one's for the same Pos) and the events of each source, in the
// source's order, into one Protocol table; each source's rows are read once. Progress runs
// over the sources' sizes. Any failure deletes the merge file and names the source.
dbengine::Result<MergeResult> mergeProtocols(const QStringList& sources, const QString& tempDir,
                                             const ProgressFn& progress = {});

} // namespace els
