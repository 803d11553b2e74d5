#pragma once

// Paths on the command line as the system's bytes. Qt carries file names as UTF-8 text and
// turns other bytes into U+FFFD, which names another file or none. A path that is not UTF-8
// is reached through a name Qt can carry: its folder, or the file itself, held open and named
// through /proc/self/fd. Paths that are UTF-8 pass unchanged.
//
//   talisk::SystemPaths paths;
//   QStringList args = paths.arguments(argc, argv, 2); // inputs reachable, as given otherwise
//   SystemPaths::Output out = paths.output(argv[3]);   // out.path for Qt, out.bytes to rename to
//   std::puts(paths.shown(message).toUtf8());          // held names as the paths they reach

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace talisk {

class SystemPaths {
public:
    SystemPaths() = default;
    ~SystemPaths(); // the names given stop working
    SystemPaths(const SystemPaths&) = delete;
    SystemPaths& operator=(const SystemPaths&) = delete;

    // Whether Qt carries `raw` as it is.
    static bool carriedAsText(const QByteArray& raw);

    // The descriptor behind a name given here ("/proc/self/fd/N", or a path under it), or -1.
    // Such a name means nothing to another process or after this one ends.
    static int heldDescriptor(const QString& path);

    // A name Qt can carry for the file or folder at `raw`; when it cannot be opened, the path
    // as Qt reads it (it then fails as missing, with a readable name).
    QString reach(const QByteArray& raw);

    // A file to be made at `raw`. `path` serves Qt for its folder and in messages; the file
    // itself is to be renamed to `bytes`, which name the same place as `raw`.
    struct Output {
        QString path;
        QByteArray bytes;
    };
    Output output(const QByteArray& raw);

    // argv from `first` on: every argument that Qt cannot carry reached as a file, the rest as
    // text. The argument after one of `textOptions` is text, not a path.
    QStringList arguments(int argc, char** argv, int first, const QStringList& textOptions = {});

    // `text` with every name given here replaced by the path it reaches, readable (the bytes
    // that are not UTF-8 shown as U+FFFD).
    QString shown(const QString& text) const;

private:
    QString reachFolder(const QByteArray& folder);
    QString held(int fd, const QByteArray& raw);

    std::vector<int> fds_;
    std::map<QByteArray, QString> folders_; // one name for each folder reached, as a merge wants
    std::map<int, QString> readable_;       // the path each held descriptor reaches
};

} // namespace talisk
