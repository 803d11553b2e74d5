#pragma once

// A hidden folder beside an export's target, where the file is built: the finished file is
// renamed into place, and whatever a failure leaves goes with the folder.

#include <dbengine/result.h>

#include <QString>

#include <memory>

namespace els::exports {

class ScratchPlace {
public:
    // Makes the folder in the target's folder; the error says why that is not possible.
    static dbengine::Result<std::unique_ptr<ScratchPlace>> create(const QString& target);
    // Removes the folder with everything in it.
    ~ScratchPlace();
    ScratchPlace(const ScratchPlace&) = delete;
    ScratchPlace& operator=(const ScratchPlace&) = delete;

    const QString& folder() const { return folder_; }
    QString filePath(const QString& name) const;

    // Writes the finished file to the disk and renames it to `target` (replacing a file
    // there); a database goes with the journals SQLite keeps beside it.
    dbengine::Status install(const QString& finished, const QString& target, bool database) const;

private:
    explicit ScratchPlace(QString folder) : folder_(std::move(folder)) {}
    QString folder_;
};

} // namespace els::exports
