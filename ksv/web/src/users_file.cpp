/*
 * Reads, checks and writes the file of web users, one "name:hash" per line, and makes and verifies
 * the argon2id password hashes in it. The server and the user manager choose their default path by
 * different rules. Load refuses the whole file at the first bad line, so a UsersFile never holds
 * part of a damaged one; save writes the map back through a temporary file.
 */
#include "web/users_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "netcommon/private_file.h"

#include <sodium.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ksv::web {

namespace {

// libsodium writes both limits into the hash text, and verifying takes them from there. A change
// here affects new hashes, while stored ones keep working at their old cost.
constexpr auto kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr auto kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
// The group the service runs as: it reads the service's users file.
constexpr const char* kServiceGroup = "talisk";
// A users file longer than this is not one.
constexpr qint64 kMaxFileSize = 1 << 20;

bool SodiumReady() {
    // The static runs sodium_init once, at the first call, and later calls reuse its result.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString SystemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A hash to verify against when the name is unknown, so both cost the same.
const QByteArray& DummyHash() {
    // Made at the first unknown name with the same limits as a real hash, then kept.
    static const QByteArray hash = HashPassword(QByteArrayLiteral("-"));
    return hash;
}

} // namespace

QString UserUsersFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/talisk/web-users");
}

QString DefaultUsersFileForServer() {
    // The user's own file wins whenever it exists, whoever runs the server.
    const QString user = UserUsersFile();
    return QFileInfo::exists(user) ? user : kServiceUsersFile;
}

QString DefaultUsersFileForManager() {
    // Here the account decides, not the presence of a file: root edits the service's users, others
    // their own.
    return geteuid() == 0 ? kServiceUsersFile : UserUsersFile();
}

bool IsValidUserName(const QString& name) {
    // The allowed characters leave out ':' and the space, which separate fields in the users file
    // and the sessions file. Widening the set would break both formats.
    if (name.isEmpty() || name.size() > 32) {
        return false;
    }
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Returns an empty array on failure, for example when the memory for argon2id cannot be had, so a
// caller must check before storing the result. The salt is random and part of the text: hashing
// one password twice gives two different hashes.
QByteArray HashPassword(const QByteArray& password) {
    if (!SodiumReady()) {
        return {};
    }
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.constData(),
                          static_cast<unsigned long long>(password.size()), kOpsLimit,
                          kMemLimit) != 0) {
        return {};
    }
    return QByteArray(out);
}

bool VerifyPassword(const QByteArray& hash, const QByteArray& password) {
    if (!SodiumReady()) {
        return false;
    }
    // An empty hash stands for an unknown user. The full verification runs all the same, so the
    // time taken does not tell which names exist.
    const QByteArray& against = hash.isEmpty() ? DummyHash() : hash;
    const bool match =
        crypto_pwhash_str_verify(against.constData(), password.constData(),
                                 static_cast<unsigned long long>(password.size())) == 0;
    // The second test keeps an unknown user out even when the password happens to match the dummy
    // hash.
    return match && !hash.isEmpty();
}

std::optional<UsersFile> UsersFile::Load(const QString& path, QString* error) {
    const talisk::PrivateFile read =
        talisk::ReadPrivateFile(QFile::encodeName(path).constData(), kMaxFileSize);
    switch (read.fault) {
    case talisk::PrivateFile::Fault::None:
        break;
    case talisk::PrivateFile::Fault::Unreadable:
        *error = QStringLiteral("файл пользователей %1 не читается: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(read.error)));
        return std::nullopt;
    case talisk::PrivateFile::Fault::NotAFile:
        *error = QStringLiteral("%1 — не файл пользователей").arg(path);
        return std::nullopt;
    // The mode is shown in octal, padded to four digits: 420 prints as 0644.
    case talisk::PrivateFile::Fault::OpenToOthers:
        *error = QStringLiteral("файл пользователей %1 открыт другим пользователям (права %2); "
                                "закройте его: chmod 600 %1")
                     .arg(path)
                     .arg(read.mode, 4, 8, QLatin1Char('0'));
        return std::nullopt;
    }
    UsersFile users;
    users.path_ = path;
    int lineNumber = 0;
    const QList<QByteArray> lines = QByteArray::fromStdString(read.content).split('\n');
    for (const QByteArray& raw : lines) {
        ++lineNumber;
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        const QString name = QString::fromUtf8(line.left(colon));
        const QByteArray hash = line.mid(colon + 1);
        // A missing colon gives -1 and an empty name gives 0; both are refused here.
        if (colon <= 0 || !IsValidUserName(name) || !hash.startsWith("$argon2id$")) {
            *error = QStringLiteral("файл пользователей %1, строка %2: нужно «ИМЯ:ХЕШ»; "
                                    "пользователей добавляет ksv --web-user add ИМЯ")
                         .arg(path)
                         .arg(lineNumber);
            return std::nullopt;
        }
        // When a name occurs twice, the later line wins.
        users.users_[name] = hash;
    }
    return users;
}

std::optional<UsersFile> UsersFile::LoadOrEmpty(const QString& path, QString* error) {
    // Only a missing file counts as empty. A damaged or unreadable one still fails, so a caller
    // does not go on to save an empty list over it.
    if (!QFileInfo::exists(path)) {
        UsersFile users;
        users.path_ = path;
        return users;
    }
    return Load(path, error);
}

// Unknown names give an empty hash, which VerifyPassword handles at the usual cost.
QByteArray UsersFile::hashOf(const QString& name) const {
    const auto it = users_.find(name);
    return it == users_.end() ? QByteArray() : it->second;
}

QStringList UsersFile::names() const {
    QStringList list;
    for (const auto& [name, hash] : users_) {
        list << name;
    }
    return list;
}

// Writes the header and the map alone: other comment lines that Load skipped are not kept.
bool UsersFile::save(QString* error) const {
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath())) {
        *error = QStringLiteral("папка %1 не создаётся").arg(info.absolutePath());
        return false;
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1 не записывается: %2").arg(path_, file.errorString());
        return false;
    }
    // Tight before the first byte: the temporary file gets the hashes. Root writing the
    // service's file lets the service's group read it.
    const int fd = file.handle();
    const struct group* serviceGroup =
        geteuid() == 0 && path_ == kServiceUsersFile ? ::getgrnam(kServiceGroup) : nullptr;
    // The group is changed before the group read bit is given, so no other group can read the file
    // in between. When the service group does not exist, the file stays with the owner at 0600.
    const bool tight = serviceGroup != nullptr
                           ? ::fchown(fd, 0, serviceGroup->gr_gid) == 0 && ::fchmod(fd, 0640) == 0
                           : ::fchmod(fd, 0600) == 0;
    if (!tight) {
        *error = QStringLiteral("%1: права не ставятся: %2").arg(path_, SystemError());
        return false;
    }
    QByteArray text = "# Talisk web view users: ksv --web-user add|remove|list\n";
    for (const auto& [name, hash] : users_) {
        text += name.toUtf8() + ':' + hash + '\n';
    }
    if (file.write(text) != text.size() || !file.commit()) {
        *error = QStringLiteral("%1 не записывается: %2").arg(path_, file.errorString());
        return false;
    }
    return true;
}

} // namespace ksv::web
