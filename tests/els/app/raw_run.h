#pragma once

// Running els with command lines that Qt cannot hold as text.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryFile>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// els COMMAND with arguments as raw bytes, as a shell passes names that are not UTF-8 (QProcess
// can pass only text), without a display. The status, and what els said on stderr.
inline std::pair<int, QByteArray>
runElsRaw(const char* command, const std::vector<QByteArray>& arguments, const QString& tempDir) {
    std::vector<QByteArray> all{QByteArray(ELS_BINARY), command};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (QByteArray& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    QTemporaryFile errors;
    if (!errors.open())
        return {-1, {}};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errors.handle(), STDERR_FILENO);
    QByteArray tmpdir = "TMPDIR=" + QFile::encodeName(tempDir);
    std::vector<char*> env{tmpdir.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return {-1, {}};
    int status = 0;
    ::waitpid(pid, &status, 0);
    errors.seek(0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors.readAll()};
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
