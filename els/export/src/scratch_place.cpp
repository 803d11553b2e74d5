/*
 * Gives an export a private folder next to its target and moves the finished file out of it.
 * Create the place first, build the file under filePath(), close it, then call install(); the
 * destructor removes the folder and whatever is still in it. Staying in the target's folder keeps
 * the final rename within one directory tree, where it can replace the old file in a single step.
 */
#include "scratch_place.h"

#include "file_errors.h"

#include <dbengine/files.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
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

dbengine::Error writeFailed(const QString& target, int error) {
    return makeError(ErrorCode::Io, QStringLiteral("Файл \"%1\" не записан: %2.")
                                        .arg(QFileInfo(target).fileName(), systemErrorText(error)));
}

} // namespace

dbengine::Result<std::unique_ptr<ScratchPlace>> ScratchPlace::create(const QString& target) {
    const QString folder = QFileInfo(target).absolutePath();
    // mkdtemp replaces the six X characters in this buffer, so it must be writable and is decoded
    // again afterwards for the real name. A target /data/a.dbf gives /data/.els-export- plus six
    // characters.
    QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/.els-export-XXXXXX"));
    if (!QFileInfo(folder).isDir())
        return makeError(ErrorCode::NotFound,
                         QStringLiteral("Папка \"%1\" не найдена.").arg(folder));
    if (::mkdtemp(pattern.data()) == nullptr) {
        const int error = errno;
        // A folder of the system, such as /proc, takes no files at all.
        const QString why = error == ENOENT ? QStringLiteral("эта папка не принимает файлов")
                                            : systemErrorText(error);
        return makeError(
            ErrorCode::Io,
            QStringLiteral("В папку \"%1\" нельзя записать файл: %2.").arg(folder, why));
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<ScratchPlace>(new ScratchPlace(QFile::decodeName(pattern)));
}

ScratchPlace::~ScratchPlace() {
    // Nothing here is wanted any more; a part that cannot go stays hidden under its name.
    (void)QDir(folder_).removeRecursively();
}

QString ScratchPlace::filePath(const QString& name) const {
    return folder_ + QLatin1Char('/') + name;
}

dbengine::Status ScratchPlace::install(const QString& finished, const QString& target,
                                       bool database) const {
    // A database is left entirely to installDatabaseFile, and the steps below do not run for it.
    if (database)
        return dbengine::installDatabaseFile(finished, target, dbengine::InstallMode::Replace);
    // The contents go to disk before the rename; otherwise a crash could leave the target's name
    // on incomplete data.
    if (const int error = syncPath(finished, O_RDONLY); error != 0)
        return writeFailed(target, error);
    if (std::rename(QFile::encodeName(finished).constData(),
                    QFile::encodeName(target).constData()) != 0)
        return writeFailed(target, errno);
    // The new name is an entry of the folder, so the folder needs a sync of its own.
    if (const int error = syncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
        error != 0)
        return writeFailed(target, error);
    return {};
}

} // namespace els::exports
