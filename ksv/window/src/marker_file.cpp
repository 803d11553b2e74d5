/*
 * Keeps a KSV*.TMP file on disk while a MarkerFile lives and holds an exclusive flock on it, which
 * tells a live marker from an abandoned one. The constructor creates, locks and fills the file,
 * and the destructor takes it away through Remove(). RemoveLeftoverFiles() tests the same lock and
 * deletes files that are old enough and locked by nobody.
 */
#include "window/marker_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ksv::window {

namespace {

QString ErrnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// True when some open file description holds a lock on the file.
bool IsLocked(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return true; // not ours to judge
    }
    // flock belongs to the open file description, so this separate open conflicts with a marker's
    // lock even inside the same process.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd); // releases the probe's own lock
    return locked;
}

} // namespace

MarkerFile::MarkerFile(const QString& folder) {
    QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral("KSVXXXXXX.TMP")));
    // Close-on-exec: a started report viewer must not inherit the lock.
    fd_ = ::mkostemps(name.data(), 4, O_CLOEXEC);
    // On success mkostemps has replaced the six X in name itself, so path_ can only be read from
    // it below.
    if (fd_ < 0) {
        error_ = QStringLiteral("%1: %2").arg(folder, ErrnoText());
        return;
    }
    path_ = QFile::decodeName(name);
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        error_ = QStringLiteral("%1: %2").arg(path_, ErrnoText());
        Remove();
        return;
    }
    const std::int32_t pid = ::getpid();
    unsigned char record[4];
    std::memcpy(record, &pid, sizeof record);
    if (::write(fd_, record, sizeof record) != static_cast<ssize_t>(sizeof record)) {
        error_ = QStringLiteral("%1: %2").arg(path_, ErrnoText());
    }
}

MarkerFile::~MarkerFile() {
    Remove();
}

void MarkerFile::Remove() {
    // fd_ is negative when creation failed or the file is already gone, so a repeated call does
    // nothing.
    if (fd_ < 0) {
        return;
    }
    ::unlink(QFile::encodeName(path_).constData());
    ::close(fd_);
    fd_ = -1;
}

QStringList RemoveLeftoverFiles(const QString& folder) {
    QStringList removed;
    // A marker exists for a moment before it is locked, and the minimum age keeps such a fresh
    // file from being deleted.
    const QDateTime oldEnough = QDateTime::currentDateTime().addSecs(-kLeftoverMinimumAgeSeconds);
    const QDir dir(folder);
    const QFileInfoList candidates = dir.entryInfoList(
        {QStringLiteral("KSV*.TMP")}, QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    for (const QFileInfo& file : candidates) {
        if (file.lastModified() > oldEnough || IsLocked(file.filePath())) {
            continue;
        }
        if (QFile::remove(file.filePath())) {
            removed.append(file.filePath());
        }
    }
    return removed;
}

} // namespace ksv::window
