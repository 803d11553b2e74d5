#pragma once

// Running a program with command lines that Qt cannot hold as text, and reading folders by
// the system's bytes.

#include <QByteArray>
#include <QList>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace talisk::test {

struct RawRun {
    int status = -1; // -1: not started, or ended by a signal
    QByteArray out;
    QByteArray err;
};

// Starts `argv` (the program first) with arguments as raw bytes, as a shell passes names that
// are not UTF-8 (QProcess can pass only text), with `environment` ("NAME=value") alone and its
// stdout and stderr on `outFd` and `errFd` (-1: this process's own). Its pid, or -1.
inline pid_t spawnRaw(std::vector<QByteArray> argv, std::vector<QByteArray> environment,
                      int outFd = -1, int errFd = -1) {
    std::vector<char*> args;
    for (QByteArray& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> env;
    for (QByteArray& e : environment)
        env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// spawnRaw, waited for to its end; what it wrote.
inline RawRun runRaw(std::vector<QByteArray> argv, std::vector<QByteArray> environment) {
    QTemporaryFile out;
    QTemporaryFile err;
    if (!out.open() || !err.open())
        return {};
    const pid_t pid = spawnRaw(std::move(argv), std::move(environment), out.handle(), err.handle());
    if (pid < 0)
        return {};
    int status = 0;
    ::waitpid(pid, &status, 0);
    out.seek(0);
    err.seek(0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out.readAll(), err.readAll()};
}

// Removes a folder and everything in it when it goes out of scope, whatever bytes the names
// hold: Qt (and so QTemporaryDir) cannot remove names that are not UTF-8.
class RemovedAtEnd {
public:
    explicit RemovedAtEnd(QByteArray folder) : folder_(std::move(folder)) {}
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
    ~RemovedAtEnd() { runRaw({"/bin/rm", "-rf", "--", folder_}, {}); }

private:
    QByteArray folder_;
};

// The names in a folder as the system's bytes.
inline QList<QByteArray> namesIn(const QByteArray& folder) {
    QList<QByteArray> names;
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d)) {
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.append(QByteArray(e->d_name));
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace talisk::test
