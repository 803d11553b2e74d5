#pragma once

// A hidden folder beside an export's target, where the file is built: the finished file is
// renamed into place, and whatever a failure leaves goes with the folder. The folder holds a
// file "owner" locked (flock) for as long as its process lives: the folders of killed exports
// are known by their free lock and removed by the next export into the same folder.

#include <dbengine/result.h>

#include <QString>

#include <memory>

namespace els::exports {

class ScratchPlace {
public:
    // Makes the folder in the target's folder, after removing the folders that killed exports
    // left there; the error says why that is not possible.
    static dbengine::Result<std::unique_ptr<ScratchPlace>> create(const QString& target);
    // Removes the scratch folders in `folder` whose process has ended.
    static void removeAbandoned(const QString& folder);
    // Removes the folder with everything in it.
    ~ScratchPlace();
    ScratchPlace(const ScratchPlace&) = delete;
    ScratchPlace& operator=(const ScratchPlace&) = delete;

    const QString& folder() const { return folder_; }
    QString filePath(const QString& name) const;

    // Writes the finished file to the disk and renames it to `target` (replacing a file
    // there), which is `targetBytes` in the system's bytes; a database goes with the journals
    // SQLite keeps beside it.
    dbengine::Status install(const QString& finished, const QString& target,
                             const QByteArray& targetBytes, bool database) const;

private:
    ScratchPlace(QString folder, int lock) : folder_(std::move(folder)), lock_(lock) {}
    QString folder_;
    int lock_; // the open "owner" file, locked while the folder is in use
};

} // namespace els::exports
