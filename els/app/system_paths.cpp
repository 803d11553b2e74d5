/*
 * Turns paths given as bytes into names Qt can carry, opening a descriptor only where a round trip
 * through QString would change the bytes. The descriptors gather in fds_ and close with the
 * object, so it must outlive every use of the names it gave.
 */
#include "system_paths.h"

#include <QFile>

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace els::app {

namespace {

// The folder part and the last part of a path ("" and the name when there is no slash).
std::pair<QByteArray, QByteArray> split(const QByteArray& raw) {
    // A bare "a.ksl" gives the folder ".", which can be opened; "/a.ksl" gives "/", not an empty
    // folder.
    const qsizetype slash = raw.lastIndexOf('/');
    if (slash < 0)
        return {QByteArray("."), raw};
    return {slash == 0 ? QByteArray("/") : raw.left(slash), raw.mid(slash + 1)};
}

} // namespace

SystemPaths::~SystemPaths() {
    for (const int fd : fds_)
        ::close(fd);
}

bool SystemPaths::carriedAsText(const QByteArray& raw) {
    // A lone byte 0xCF decodes to U+FFFD and encodes back as three bytes, so the comparison fails.
    return QFile::encodeName(QFile::decodeName(raw)) == raw;
}

QString SystemPaths::held(int fd) {
    fds_.push_back(fd);
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

QString SystemPaths::reachFolder(const QByteArray& folder) {
    if (carriedAsText(folder))
        return QFile::decodeName(folder);
    if (const auto known = folders_.find(folder); known != folders_.end())
        return known->second;
    // O_PATH asks for no read permission on the folder itself. A failed open is not remembered in
    // folders_.
    const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return QFile::decodeName(folder);
    return folders_[folder] = held(fd);
}

QString SystemPaths::reach(const QByteArray& raw) {
    if (carriedAsText(raw))
        return QFile::decodeName(raw);
    const auto [folder, name] = split(raw);
    // Through its folder the file keeps its own name, which a merge reads its day from.
    if (carriedAsText(name) && !name.isEmpty())
        return reachFolder(folder) + QLatin1Char('/') + QFile::decodeName(name);
    // Reached when the last part itself cannot be carried or is empty; the name then ends in the
    // descriptor's number.
    const int fd = ::open(raw.constData(), O_PATH | O_CLOEXEC);
    return fd < 0 ? QFile::decodeName(raw) : held(fd);
}

SystemPaths::Output SystemPaths::output(const QByteArray& raw) {
    if (carriedAsText(raw))
        return {QFile::decodeName(raw), raw};
    const auto [folder, name] = split(raw);
    const QString reached = reachFolder(folder);
    return {reached + QLatin1Char('/') + QFile::decodeName(name),
            QFile::encodeName(reached) + '/' + name};
}

QStringList SystemPaths::arguments(int argc, char** argv, int first) {
    QStringList out;
    for (int i = first; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        const bool condition = i > first && std::strcmp(argv[i - 1], "--select") == 0;
        // `i > first` keeps the look back at argv[i - 1] inside the range asked for.
        out.append(condition || carriedAsText(raw) ? QString::fromLocal8Bit(raw) : reach(raw));
    }
    return out;
}

} // namespace els::app
