// The program's marker file: a uniquely named "KSV*.TMP" file in the temporary
// folder, held open and locked for the program's lifetime and holding the
// process id as one 4-byte record. The lock tells other instances that the
// owner still runs: at the end each instance removes its own file and the
// "KSV*.TMP" files no running instance holds, never another one's.
#pragma once

#include <QString>
#include <QStringList>

namespace ksv::window {

class MarkerFile {
public:
    // Creates and locks the file in folder; error() says why it could not.
    explicit MarkerFile(const QString& folder);
    ~MarkerFile(); // Remove()
    MarkerFile(const MarkerFile&) = delete;
    MarkerFile& operator=(const MarkerFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    const QString& path() const { return path_; }
    const QString& error() const { return error_; }

    // Closes and deletes the file (once).
    void Remove();

private:
    int fd_ = -1;
    QString path_;
    QString error_;
};

// Files older than this are taken for leftovers when unlocked; a younger one
// may belong to an instance that is just starting.
inline constexpr int kLeftoverMinimumAgeSeconds = 10;

// Deletes every "KSV*.TMP" in folder that no running program holds locked and
// that is old enough; returns the deleted paths. Files that cannot be opened
// or deleted (another user's) are left alone.
QStringList RemoveLeftoverFiles(const QString& folder);

} // namespace ksv::window
