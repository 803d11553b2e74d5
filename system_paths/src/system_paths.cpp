/*
 * Gives Qt a usable name for paths whose bytes do not survive conversion to text and back. Each
 * input passes a round-trip test first; those that fail are split into folder and last part, and
 * one of these is opened and named by its descriptor number. The descriptors stay open until the
 * destructor, so the object must outlive every use of its names. The number is also the key by
 * which messages get the readable path back.
 */
#include "system_paths/system_paths.h"

#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

namespace talisk {

namespace {

// The folder part and the last part of a path ("." and the name when there is no slash).
std::pair<QByteArray, QByteArray> split(const QByteArray& raw) {
    const qsizetype slash = raw.lastIndexOf('/');
    // "/x" splits into "/" and "x"; "a/" gives "a" and an empty name, which reach() has to handle.
    if (slash < 0)
        return {QByteArray("."), raw};
    return {slash == 0 ? QByteArray("/") : raw.left(slash), raw.mid(slash + 1)};
}

// A held name, with the descriptor's number as its first capture.
const QRegularExpression& heldName() {
    static const QRegularExpression name(QStringLiteral("/proc/self/fd/([0-9]+)"));
    return name;
}

} // namespace

SystemPaths::~SystemPaths() {
    for (const int fd : fds_)
        ::close(fd);
}

bool SystemPaths::carriedAsText(const QByteArray& raw) {
    // A stray byte 0xFF decodes to U+FFFD, which encodes as three other bytes, so the comparison
    // fails.
    return QFile::encodeName(QFile::decodeName(raw)) == raw;
}

int SystemPaths::heldDescriptor(const QString& path) {
    const QRegularExpressionMatch match = heldName().match(
        path, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    // The digits must end the text or be followed by a slash: "/proc/self/fd/12/a" gives 12,
    // "/proc/self/fd/12x" gives -1.
    if (!match.hasMatch() ||
        (match.capturedEnd() < path.size() && path.at(match.capturedEnd()) != QLatin1Char('/')))
        return -1;
    bool ok = false;
    const int fd = match.capturedView(1).toInt(&ok);
    return ok ? fd : -1;
}

QString SystemPaths::held(int fd, const QByteArray& raw) {
    fds_.push_back(fd);
    readable_[fd] = QFile::decodeName(raw);
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}

QString SystemPaths::reachFolder(const QByteArray& folder) {
    if (carriedAsText(folder))
        return QFile::decodeName(folder);
    if (const auto known = folders_.find(folder); known != folders_.end())
        return known->second;
    // O_PATH only locates the folder, so read permission on it is not needed. A failure is not
    // cached, and the next call tries again.
    const int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return QFile::decodeName(folder);
    return folders_[folder] = held(fd, folder);
}

QString SystemPaths::reach(const QByteArray& raw) {
    if (carriedAsText(raw))
        return QFile::decodeName(raw);
    const auto [folder, name] = split(raw);
    // Through its folder the file keeps its own name, which a merge reads its day from.
    if (carriedAsText(name) && !name.isEmpty())
        return reachFolder(folder) + QLatin1Char('/') + QFile::decodeName(name);
    const int fd = ::open(raw.constData(), O_PATH | O_CLOEXEC);
    return fd < 0 ? QFile::decodeName(raw) : held(fd, raw);
}

SystemPaths::Output SystemPaths::output(const QByteArray& raw) {
    if (carriedAsText(raw))
        return {QFile::decodeName(raw), raw};
    const auto [folder, name] = split(raw);
    const QString reached = reachFolder(folder);
    // Only `bytes` keeps the last part exact; in `path` its undecodable bytes become U+FFFD.
    return {reached + QLatin1Char('/') + QFile::decodeName(name),
            QFile::encodeName(reached) + '/' + name};
}

QStringList SystemPaths::arguments(int argc, char** argv, int first,
                                   const QStringList& textOptions) {
    QStringList out;
    for (int i = first; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        const bool text = i > first && textOptions.contains(QString::fromLocal8Bit(argv[i - 1]));
        out.append(text || carriedAsText(raw) ? QString::fromLocal8Bit(raw) : reach(raw));
    }
    return out;
}

QString SystemPaths::shown(const QString& text) const {
    if (readable_.empty())
        return text;
    QString out;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& match : heldName().globalMatch(text)) {
        const auto known = readable_.find(match.capturedView(1).toInt());
        // `from` stays put, so an unknown descriptor's name is copied unchanged with the next
        // piece or the tail.
        if (known == readable_.end())
            continue;
        out += QStringView(text).mid(from, match.capturedStart() - from);
        out += known->second;
        from = match.capturedEnd();
    }
    return out.append(QStringView(text).mid(from));
}

} // namespace talisk
