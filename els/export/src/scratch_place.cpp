#include "scratch_place.h"

#include "file_errors.h"

#include <dbengine/files.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace els::exports {

using dbengine::ErrorCode;
using dbengine::makeError;

namespace {

// 0 or errno.
int syncPath(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int rc = ::fsync(fd);
    // Saved before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename is then as durable as they allow.
    return rc == 0 || error == EINVAL || error == EROFS ? 0 : error;
}

const QString kPrefix = QStringLiteral(".els-export-");
const char* const kOwner = "owner";

// The locked owner file of a new scratch folder, or -1 with errno. It is locked under
// another name and then renamed, so that no export ever sees it free while its owner lives.
int lockOwner(const QByteArray& folder) {
    const QByteArray fresh = folder + "/owner.new";
    const int fd = ::open(fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // Where the file system keeps no locks the folder is still used; no export then takes it
    // for a leftover, as its lock cannot be had either.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool unlockable = !locked && (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL);
    if ((!locked && !unlockable) ||
        ::rename(fresh.constData(), (folder + '/' + kOwner).constData()) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

dbengine::Error writeFailed(const QString& target, int error) {
    return makeError(ErrorCode::Io, QStringLiteral("Файл \"%1\" не записан: %2.")
                                        .arg(QFileInfo(target).fileName(), systemErrorText(error)));
}

} // namespace

dbengine::Result<std::unique_ptr<ScratchPlace>> ScratchPlace::create(const QString& target) {
    const QString folder = QFileInfo(target).absolutePath();
    QByteArray pattern = QFile::encodeName(folder + QLatin1Char('/') + kPrefix + "XXXXXX");
    if (!QFileInfo(folder).isDir())
        return makeError(ErrorCode::NotFound,
                         QStringLiteral("Папка \"%1\" не найдена.").arg(folder));
    removeAbandoned(folder);
    const bool made = ::mkdtemp(pattern.data()) != nullptr;
    const int lock = made ? lockOwner(pattern) : -1;
    if (lock < 0) {
        const int error = errno;
        if (made)
            (void)QDir(QFile::decodeName(pattern)).removeRecursively();
        // A folder of the system, such as /proc, takes no files at all.
        const QString why = error == ENOENT ? QStringLiteral("эта папка не принимает файлов")
                                            : systemErrorText(error);
        return makeError(
            ErrorCode::Io,
            QStringLiteral("В папку \"%1\" нельзя записать файл: %2.").arg(folder, why));
    }
    return std::unique_ptr<ScratchPlace>(new ScratchPlace(QFile::decodeName(pattern), lock));
}

void ScratchPlace::removeAbandoned(const QString& folder) {
    const QStringList found =
        QDir(folder).entryList({kPrefix + QStringLiteral("??????")},
                               QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString& name : found) {
        const QString place = folder + QLatin1Char('/') + name;
        // Only a folder with an owner file that nobody holds: never a folder of a live export,
        // nor one that is not ours.
        const int fd = ::open(QFile::encodeName(place + QLatin1Char('/') + kOwner).constData(),
                              O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat owner {};
        if (::fstat(fd, &owner) == 0 && S_ISREG(owner.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            (void)QDir(place).removeRecursively();
        ::close(fd);
    }
}

ScratchPlace::~ScratchPlace() {
    // Nothing here is wanted any more; a part that cannot go stays hidden under its name, and
    // the next export removes it once the lock is gone.
    (void)QDir(folder_).removeRecursively();
    ::close(lock_);
}

QString ScratchPlace::filePath(const QString& name) const {
    return folder_ + QLatin1Char('/') + name;
}

dbengine::Status ScratchPlace::install(const QString& finished, const QString& target,
                                       const QByteArray& targetBytes, bool database) const {
    // A closed export database has no journal; one of an old file at a name Qt cannot carry
    // stays beside it.
    if (database && QFile::encodeName(target) == targetBytes)
        return dbengine::installDatabaseFile(finished, target, dbengine::InstallMode::Replace);
    if (const int error = syncPath(finished, O_RDONLY); error != 0)
        return writeFailed(target, error);
    if (std::rename(QFile::encodeName(finished).constData(), targetBytes.constData()) != 0)
        return writeFailed(target, errno);
    if (const int error = syncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
        error != 0)
        return writeFailed(target, error);
    return {};
}

} // namespace els::exports
