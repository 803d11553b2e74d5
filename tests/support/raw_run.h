#pragma once

// Running a program with command lines that Qt cannot hold as text, and reading folders by
// the system's bytes.

#include <QByteArray>
#include <QList>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>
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

// `argv` (the program first) as raw bytes, as a shell passes names that are not UTF-8 (QProcess
// can pass only text), with `environment` ("NAME=value") alone. Waits for its end.
inline RawRun runRaw(std::vector<QByteArray> argv, std::vector<QByteArray> environment) {
    std::vector<char*> args;
    for (QByteArray& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    std::vector<char*> env;
    for (QByteArray& e : environment)
        env.push_back(e.data());
    env.push_back(nullptr);
    QTemporaryFile out;
    QTemporaryFile err;
    if (!out.open() || !err.open())
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.handle(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.handle(), STDERR_FILENO);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return {};
    int status = 0;
    ::waitpid(pid, &status, 0);
    out.seek(0);
    err.seek(0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out.readAll(), err.readAll()};
}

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
