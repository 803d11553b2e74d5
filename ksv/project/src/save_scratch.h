// The files a save writes beside the project before it takes the project's place, and what a
// killed save leaves of them.
//
//   SaveScratch scratch(path);   // ".NAME.ksv.saving-<uuid>" beside it
//   ... create the database at scratch.path(), write it, rename it over path ...
//   // the claim ends with the object (or the process, however it ends)
//
//   RemoveDeadSaves(path);   // at the next open or save: leftovers of ended saves go
#pragma once

#include <QString>

namespace ksv {

// A free scratch name beside `path` and the claim on it: while the saving process lives it
// holds a lock on the scratch file (taken by MarkLive once the file exists), which ends with
// the process however it ends, so others can tell a live save from a dead one.
class SaveScratch {
public:
    explicit SaveScratch(const QString& path);
    ~SaveScratch();
    SaveScratch(const SaveScratch&) = delete;
    SaveScratch& operator=(const SaveScratch&) = delete;

    const QString& path() const { return path_; }
    // Takes the lock on the file now at path(); false when it cannot (the save goes on
    // unmarked, and a cleaner may take it for dead only once it is old).
    bool MarkLive();

private:
    QString path_;
    int fd_ = -1;
};

// Removes, beside `path`, the scratch files of saves of that project whose process has ended
// (killed, or the computer went down) and their journals: only files named as this program
// names them, not locked by a live save, and untouched for a while (a save that has just
// created its file has not locked it yet). Returns the paths removed; failures to remove are
// ignored (a read-only folder keeps them).
QStringList RemoveDeadSaves(const QString& path);

} // namespace ksv
