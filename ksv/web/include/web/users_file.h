// The users who may log in to the web view: one line per user, "NAME:HASH", where HASH is
// libsodium's Argon2id string (salted, slow). The file holds no password in the clear and is
// written with mode 0600 (0640 with the service's group when root writes the service's file).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>

namespace ksv::web {

// The users file of the service.
inline const QString kServiceUsersFile = QStringLiteral("/etc/talisk/web-users");

// $XDG_CONFIG_HOME/talisk/web-users (~/.config/talisk/web-users).
QString UserUsersFile();

// The file `ksv --web` reads when none is named: the user's when it exists, else the
// service's.
QString DefaultUsersFileForServer();
// The file `ksv --web-user` changes when none is named: the service's for root, else the
// user's.
QString DefaultUsersFileForManager();

// A name that may log in: 1 to 32 of the letters a-z, A-Z, digits, ".", "_" and "-".
bool IsValidUserName(const QString& name);

// Argon2id hash of a password (libsodium's interactive limits); empty when out of memory.
QByteArray HashPassword(const QByteArray& password);
// Whether `password` matches `hash`. Costs as much for an unknown user (no hash) as for a
// known one, so a reply's time does not tell which names exist.
bool VerifyPassword(const QByteArray& hash, const QByteArray& password);

class UsersFile {
public:
    // Reads the file. The error names the file and says why (missing, unreadable, open to
    // other users, a bad line).
    static std::optional<UsersFile> Load(const QString& path, QString* error);
    // An empty list for a file that does not exist yet (adding the first user).
    static std::optional<UsersFile> LoadOrEmpty(const QString& path, QString* error);

    const QString& path() const { return path_; }
    bool contains(const QString& name) const { return users_.count(name) > 0; }
    // The hash of `name`; empty for an unknown name.
    QByteArray hashOf(const QString& name) const;
    QStringList names() const;
    bool isEmpty() const { return users_.empty(); }

    // Adds or replaces a user.
    void set(const QString& name, const QByteArray& hash) { users_[name] = hash; }
    bool remove(const QString& name) { return users_.erase(name) > 0; }

    // Writes the whole file at once (a temporary file renamed over it), its folder made
    // when missing; false with the reason.
    bool save(QString* error) const;

private:
    QString path_;
    std::map<QString, QByteArray> users_;
};

} // namespace ksv::web
