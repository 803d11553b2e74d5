/*
 * Gets the broker login from a file or from the environment, and passes both through Checked for
 * the rules they share. A file must name a user, while the environment may hold nothing, which
 * means no login. Errors tell the file and the line number but do not quote the line, as it may
 * hold the password.
 */
#include "mqtt/credentials.h"

#include "netcommon/private_file.h"

#include <QFile>

#include <cstring>

namespace ksv::mqtt {

namespace {

constexpr qint64 kMaxFileSize = 64 * 1024;
constexpr int kMaxFieldBytes = 65535; // MQTT's limit of a user name or password

std::optional<Credentials> Fail(QString* error, const QString& text) {
    *error = text;
    return std::nullopt;
}

std::optional<Credentials> Checked(Credentials c, const QString& where, QString* error) {
    // Both fields empty is accepted: the client then connects without a login.
    if (c.username.isEmpty() && !c.password.isEmpty()) {
        return Fail(error, QStringLiteral("%1: пароль MQTT без имени пользователя").arg(where));
    }
    if (c.username.size() > kMaxFieldBytes || c.password.size() > kMaxFieldBytes) {
        return Fail(error, QStringLiteral("%1: имя или пароль MQTT длиннее %2 байт")
                               .arg(where)
                               .arg(kMaxFieldBytes));
    }
    return c;
}

} // namespace

std::optional<Credentials> LoadCredentials(const QString& file, QString* error) {
    if (file.isEmpty()) {
        // An unset variable reads as an empty array, so unset and empty are the same. Once a file
        // is named, the environment is not a fallback, even when the file fails.
        return Checked({qgetenv("TALISK_MQTT_USERNAME"), qgetenv("TALISK_MQTT_PASSWORD")},
                       QStringLiteral("окружение"), error);
    }
    const talisk::PrivateFile read =
        talisk::ReadPrivateFile(QFile::encodeName(file).constData(), kMaxFileSize);
    switch (read.fault) {
    case talisk::PrivateFile::Fault::None:
        break;
    case talisk::PrivateFile::Fault::Unreadable:
        return Fail(error, QStringLiteral("файл входа MQTT %1 не читается: %2")
                               .arg(file, QString::fromLocal8Bit(std::strerror(read.error))));
    case talisk::PrivateFile::Fault::NotAFile:
        return Fail(error, QStringLiteral("%1 — не файл входа MQTT").arg(file));
    case talisk::PrivateFile::Fault::OpenToOthers:
        // The mode is printed in octal, padded with zeros to four digits, as chmod takes it: 420
        // shows as 0644.
        return Fail(error, QStringLiteral("файл входа MQTT %1 открыт другим пользователям (права "
                                          "%2); закройте его: chmod 600 %1")
                               .arg(file)
                               .arg(read.mode, 4, 8, QLatin1Char('0')));
    }
    Credentials c;
    int lineNumber = 0;
    for (QByteArray line : QByteArray::fromStdString(read.content).split('\n')) {
        ++lineNumber;
        // A file with CRLF line ends leaves a "\r" here, which would become part of the password,
        // as that is not trimmed.
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#')) {
            continue;
        }
        // Only the first "=" divides the line, so "password=a=b" gives "a=b". A line without one
        // gets an empty key and ends in the error below. When a key is repeated, its last line
        // wins.
        const qsizetype eq = line.indexOf('=');
        const QByteArray key = eq < 0 ? QByteArray() : line.left(eq).trimmed();
        // The value is taken as it stands: a password may begin or end with blanks.
        const QByteArray value = eq < 0 ? QByteArray() : line.mid(eq + 1);
        if (key == "username") {
            c.username = value.trimmed();
        } else if (key == "password") {
            c.password = value;
        } else {
            return Fail(error, QStringLiteral("файл входа MQTT %1, строка %2: нужно username=ИМЯ "
                                              "или password=ПАРОЛЬ")
                                   .arg(file)
                                   .arg(lineNumber));
        }
    }
    // Catches "username=" with nothing after it as well as a missing line.
    if (c.username.isEmpty()) {
        return Fail(error, QStringLiteral("в файле входа MQTT %1 нет строки username=").arg(file));
    }
    return Checked(std::move(c), file, error);
}

} // namespace ksv::mqtt
