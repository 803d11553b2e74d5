#pragma once

// Paths on the command line as the system's bytes. Qt carries file names as UTF-8 text and
// turns other bytes into U+FFFD, which names another file or none. A path that is not UTF-8
// is reached through a name Qt can carry: its folder, or the file itself, held open and named
// through /proc/self/fd. Paths that are UTF-8 pass unchanged.
//
//   SystemPaths paths;
//   QStringList args = paths.arguments(argc, argv);    // inputs reachable, as given otherwise
//   SystemPaths::Output out = paths.output(argv[3]);   // out.path for Qt, out.bytes to rename to

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <vector>

namespace els::app {

class SystemPaths {
public:
    SystemPaths() = default;
    ~SystemPaths(); // the names given stop working
    SystemPaths(const SystemPaths&) = delete;
    SystemPaths& operator=(const SystemPaths&) = delete;

    // Whether Qt carries `raw` as it is.
    static bool carriedAsText(const QByteArray& raw);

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
    // text. The argument after `--select` is a condition, not a path.
    QStringList arguments(int argc, char** argv, int first);

private:
    QString reachFolder(const QByteArray& folder);
    QString held(int fd);

    std::vector<int> fds_;
    std::map<QByteArray, QString> folders_; // one name for each folder reached, as a merge wants
};

} // namespace els::app
