/*
 * Moves, replaces and deletes a database file together with the journal files SQLite keeps beside
 * it, so that a database and its journals stay paired. The low-level steps return 0 or an errno,
 * and the public functions turn that into an Error with a text for the user. Renames and removals
 * go through renameFile and removeFile, where a test hook can inject a failure. Installing and
 * setting aside try to undo the renames already made when a later one fails, and end by syncing
 * the folder.
 */
#include "dbengine/files.h"

#include "files_private.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace dbengine {

namespace {

std::atomic<FileOperationHook> g_hook{nullptr};

// sidecarPaths keeps this order, so one index in two of its lists means the same suffix. The
// renames below pair source and target that way.
const QStringList kSidecarSuffixes{QStringLiteral("-wal"), QStringLiteral("-journal"),
                                   QStringLiteral("-shm")};

QByteArray nativeName(const QString& path) {
    return QFile::encodeName(path);
}

// 0, or the errno the test hook asks for.
int injectedFault(const char* operation, const QString& path) {
    // Loaded once into a local, so a hook cleared by another thread between the test and the call
    // cannot become a null call.
    const FileOperationHook hook = g_hook.load();
    return hook != nullptr ? hook(operation, path) : 0;
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

Error ioError(const QString& what, int error) {
    return makeError(ErrorCode::Io, QStringLiteral("%1: %2").arg(what, systemText(error)));
}

// QFileInfo::exists follows links and is false for a dangling one. Such a link still occupies the
// name, so it counts as existing.
bool exists(const QString& path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

// 0 or errno.
int renameFile(const QString& from, const QString& to, bool replace) {
    if (const int fault = injectedFault("rename", to); fault != 0)
        return fault;
    const QByteArray source = nativeName(from);
    const QByteArray target = nativeName(to);
    if (!replace) {
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(),
                        RENAME_NOREPLACE) == 0)
            return 0;
        // Only these two mean that the no-replace flag is not supported. Other errors, EEXIST for
        // a taken target among them, go straight to the caller.
        if (errno != EINVAL && errno != ENOSYS)
            return errno;
        // A file system without the no-replace rename: check first, then rename.
        if (exists(to))
            return EEXIST;
    }
    return std::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

// 0 or errno; a file that is not there counts as removed.
int removeFile(const QString& path) {
    if (!exists(path))
        return 0;
    // The hook is asked only about a file that exists, so a test sees no "remove" for absent
    // sidecars.
    if (const int fault = injectedFault("remove", path); fault != 0)
        return fault;
    return ::unlink(nativeName(path).constData()) == 0 || errno == ENOENT ? 0 : errno;
}

// Makes renames inside the folder durable.
Status syncFolder(const QString& folder) {
    const QString what = QStringLiteral("Запись папки \"%1\" на диск").arg(folder);
    if (const int fault = injectedFault("sync", folder); fault != 0)
        return ioError(what, fault);
    const int fd = ::open(nativeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return ioError(what, errno);
    const int rc = ::fsync(fd);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder at all; the rename is as durable as they allow.
    if (rc != 0 && error != EINVAL && error != EROFS)
        return ioError(what, error);
    return {};
}

QString folderOf(const QString& path) {
    return QFileInfo(path).absolutePath();
}

} // namespace

namespace detail {

bool placeIsWritable(const QString& path) {
    return ::access(nativeName(folderOf(path)).constData(), W_OK) == 0;
}

bool fileIsWritable(const QString& path) {
    return ::access(nativeName(path).constData(), W_OK) == 0;
}

// The -shm file does not count: it holds no changes of its own, only an index that is rebuilt from
// the WAL.
bool hasJournal(const QString& path) {
    return exists(path + QStringLiteral("-wal")) || exists(path + QStringLiteral("-journal"));
}

} // namespace detail

QStringList sidecarPaths(const QString& path) {
    QStringList paths;
    for (const QString& suffix : kSidecarSuffixes)
        paths.append(path + suffix);
    return paths;
}

// A lone journal is enough: a new database under this name would otherwise sit beside a journal
// that is not its own.
bool hasDatabaseFiles(const QString& path) {
    if (exists(path))
        return true;
    for (const QString& sidecar : sidecarPaths(path)) {
        if (exists(sidecar))
            return true;
    }
    return false;
}

// Both paths must lie on one file system, because a rename cannot cross to another. On success the
// finished name no longer exists.
Status installDatabaseFile(const QString& finished, const QString& target, InstallMode mode) {
    const QString what = QStringLiteral("Запись файла \"%1\"").arg(target);
    // Work still in a journal beside the finished file would be lost by the rename.
    if (exists(finished + QStringLiteral("-journal")) ||
        QFileInfo(finished + QStringLiteral("-wal")).size() > 0)
        return makeError(ErrorCode::Io,
                         QStringLiteral("%1: файл \"%2\" не дописан, рядом остался его журнал")
                             .arg(what, finished));
    // Past the check above only an empty WAL or an -shm file can be here, so removing them loses
    // no work.
    for (const QString& sidecar : sidecarPaths(finished)) {
        if (const int error = removeFile(sidecar); error != 0)
            return ioError(what, error);
    }
    if (mode == InstallMode::New) {
        for (const QString& taken :
             {target, target + QStringLiteral("-wal"), target + QStringLiteral("-journal")}) {
            if (exists(taken))
                return makeError(ErrorCode::AlreadyExists,
                                 QStringLiteral("Файл \"%1\" уже существует").arg(taken));
        }
    }
    // Journals the old file left must never be replayed onto the new one. They wait under the
    // finished file's name until the new file is in place, and go back when it cannot be.
    const QStringList targetSidecars = sidecarPaths(target);
    // For a finished file "a.tmp" the parked names are "a.tmp.old-wal", "a.tmp.old-journal" and
    // "a.tmp.old-shm".
    const QStringList parked = sidecarPaths(finished + QStringLiteral(".old"));
    // Indexes into both lists, only for sidecars that were really moved; putBack and the final
    // cleanup touch no others.
    QList<qsizetype> moved;
    auto putBack = [&] {
        for (qsizetype i : moved)
            (void)renameFile(parked[i], targetSidecars[i], true);
    };
    for (qsizetype i = 0; i < targetSidecars.size(); ++i) {
        if (!exists(targetSidecars[i]))
            continue;
        if (const int error = renameFile(targetSidecars[i], parked[i], true); error != 0) {
            putBack();
            return ioError(what, error);
        }
        moved.append(i);
    }
    // The rename brings along the mode of the finished file, so the old file's permissions are
    // copied while that file can still be read.
    if (mode == InstallMode::Replace && exists(target))
        QFile::setPermissions(finished, QFile::permissions(target));
    // In New mode the rename is asked not to replace, so a target that appeared after the check
    // above can still be reported as AlreadyExists.
    if (const int error = renameFile(finished, target, mode == InstallMode::Replace); error != 0) {
        putBack();
        if (error == EEXIST)
            return makeError(ErrorCode::AlreadyExists,
                             QStringLiteral("Файл \"%1\" уже существует").arg(target));
        return ioError(what, error);
    }
    for (qsizetype i : moved) {
        // The old file is gone; what stays of its journals holds nothing of the new one.
        (void)removeFile(parked[i]);
    }
    // The new file is already in place here; an error means only that the sync failed, and nothing
    // is rolled back.
    return syncFolder(folderOf(target));
}

// Returns the name really used, which differs from aside when that one is taken.
Result<QString> setAsideDatabaseFiles(const QString& path, const QString& aside) {
    QString name = aside;
    // With "x" and "x-2" taken, the result is "x-3". A name with only a leftover journal counts as
    // taken.
    for (int n = 2; hasDatabaseFiles(name); ++n)
        name = aside + QStringLiteral("-%1").arg(n);
    std::vector<std::pair<QString, QString>> moves{{path, name}};
    const QStringList from = sidecarPaths(path);
    const QStringList to = sidecarPaths(name);
    for (qsizetype i = 0; i < from.size(); ++i)
        moves.emplace_back(from[i], to[i]);
    std::vector<std::pair<QString, QString>> done;
    for (const auto& [source, target] : moves) {
        if (!exists(source))
            continue;
        if (const int error = renameFile(source, target, false); error != 0) {
            // Back where they were, so the file and its journals stay together.
            for (auto it = done.rbegin(); it != done.rend(); ++it)
                (void)renameFile(it->second, it->first, false);
            return ioError(QStringLiteral("Перенос файла \"%1\" в \"%2\"").arg(source, target),
                           error);
        }
        done.emplace_back(source, target);
    }
    if (auto st = syncFolder(folderOf(name)); !st)
        return st.error();
    return name;
}

// Goes on after a failure so that as much as possible is removed, but reports the first file that
// failed and its error. Absent files are no error.
Status removeDatabaseFiles(const QString& path) {
    int first = 0;
    QString failed;
    for (const QString& file : QStringList{path} + sidecarPaths(path)) {
        if (const int error = removeFile(file); error != 0 && first == 0) {
            first = error;
            failed = file;
        }
    }
    if (first != 0)
        return ioError(QStringLiteral("Удаление файла \"%1\"").arg(failed), first);
    return {};
}

// The folder is tested as well as the file, because installDatabaseFile puts a new file in place
// by renaming, which needs write access to the folder. A file that does not exist yet passes if
// its folder is writable.
Status checkCanSave(const QString& path) {
    const QString folder = folderOf(path);
    if (::access(nativeName(folder).constData(), W_OK) != 0) {
        // Taken at once, before building the message can change errno.
        const int error = errno;
        return makeError(ErrorCode::ReadOnly,
                         QStringLiteral("Сохранение невозможно: папка \"%1\" доступна только для "
                                        "чтения (%2).")
                             .arg(folder, systemText(error)));
    }
    if (exists(path) && ::access(nativeName(path).constData(), W_OK) != 0) {
        const int error = errno;
        return makeError(ErrorCode::ReadOnly,
                         QStringLiteral("Сохранение невозможно: файл \"%1\" защищён от записи "
                                        "(%2).")
                             .arg(path, systemText(error)));
    }
    return {};
}

void setFileOperationHook(FileOperationHook hook) {
    g_hook.store(hook);
}

} // namespace dbengine
