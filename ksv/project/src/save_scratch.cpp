#include "save_scratch.h"

#include <dbengine/files.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace ksv {

namespace {

constexpr const char* kSavingInfix = ".saving-";
// A scratch file younger than this may belong to a save that has created it and not yet
// locked it.
constexpr qint64 kUnlockedGraceSeconds = 120;

// The lock marks the save as live: an open-file-description lock on the first byte, which
// SQLite's own locks (far beyond the data) never touch; it ends when the descriptor closes,
// with the process at the latest.
flock FirstByte(short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return lock;
}

// Whether a live save holds the scratch file; a file that cannot be opened or asked counts
// as held (it is left alone).
bool HeldByLiveSave(const QString& file) {
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return true;
    }
    flock probe = FirstByte(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

} // namespace

SaveScratch::SaveScratch(const QString& path) {
    const QFileInfo info(path);
    do {
        path_ = info.dir().filePath(
            QStringLiteral(".%1%2%3").arg(info.fileName(), QLatin1String(kSavingInfix),
                                          QUuid::createUuid().toString(QUuid::Id128)));
    } while (QFileInfo::exists(path_));
}

SaveScratch::~SaveScratch() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool SaveScratch::MarkLive() {
    if (fd_ < 0) {
        fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd_ < 0) {
        return false;
    }
    flock lock = FirstByte(F_WRLCK);
    return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
}

QStringList RemoveDeadSaves(const QString& path) {
    const QFileInfo info(path);
    const QDir folder = info.dir();
    const QString prefix = QStringLiteral(".") + info.fileName() + QLatin1String(kSavingInfix);
    // The scratch name and the sidecars SQLite keeps beside it.
    static const QRegularExpression ours(QStringLiteral("^[0-9a-f]{32}(-journal|-wal|-shm)?$"));
    const QDateTime oldEnough = QDateTime::currentDateTimeUtc().addSecs(-kUnlockedGraceSeconds);
    QStringList removed;
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!name.startsWith(prefix)) {
            continue;
        }
        const QRegularExpressionMatch match = ours.match(QStringView(name).mid(prefix.size()));
        if (!match.hasMatch()) {
            continue;
        }
        const QString file = folder.filePath(name);
        if (!QFileInfo::exists(file)) {
            continue; // a sidecar removed with its database just now
        }
        // A sidecar is judged with its database; one whose database is gone is an orphan.
        const QString database =
            match.captured(1).isEmpty() ? file : file.chopped(match.capturedLength(1));
        if (database != file && QFileInfo::exists(database)) {
            continue;
        }
        if (QFileInfo(file).lastModified().toUTC() > oldEnough ||
            (database == file && HeldByLiveSave(file))) {
            continue;
        }
        if (dbengine::removeDatabaseFiles(database)) {
            removed.append(file);
        }
    }
    return removed;
}

} // namespace ksv
