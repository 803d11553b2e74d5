/*
 * Keeps login sessions in memory, keyed by a hash of their token, and mirrors them to a file so
 * that they outlive a restart. create returns the token and stores just its digest; validate looks
 * the digest up and renews the session. save rewrites the whole file and leaves a failure in
 * saveError_ instead of returning it. With an empty path nothing is read or written.
 */
#include "web/session_store.h"

#include "web/users_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sodium.h>

#include <sys/stat.h>

namespace ksv::web {

namespace {

constexpr int kTokenBytes = 32;
constexpr qsizetype kTokenLength = 43; // base64url of 32 bytes, no padding
// A later use than this renews the lifetime on disk too.
constexpr qint64 kSaveRenewalAfter = 3600;
constexpr qint64 kMaxFileSize = 8 << 20;

} // namespace

SessionStore::SessionStore(QString path, Clock clock)
    : path_(std::move(path)), clock_(std::move(clock)) {
    // sodium_init returns 1 when it was started before, so only a negative result is a failure.
    if (sodium_init() < 0) {
        qFatal("libsodium cannot start"); // no random tokens without it
    }
}

qint64 SessionStore::now() const {
    return clock_ ? clock_() : QDateTime::currentSecsSinceEpoch();
}

// A token is 32 random bytes, so a fast unsalted hash is enough. Hex keeps the digest free of the
// spaces and newlines that separate fields and lines in the file.
QByteArray SessionStore::Digest(const QByteArray& token) {
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.constData()),
                       static_cast<unsigned long long>(token.size()), nullptr, 0);
    return QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex();
}

bool SessionStore::load(QString* error) {
    // No file yet is a normal first start, not an error.
    if (path_.isEmpty() || !QFileInfo::exists(path_)) {
        return true;
    }
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize) {
        *error = QStringLiteral("файл сеансов %1 не читается: %2").arg(path_, file.errorString());
        return false;
    }
    const qint64 t = now();
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 3 || fields[0].size() != 2 * crypto_generichash_BYTES) {
            continue; // a torn or foreign line: that session is gone
        }
        const QString user = QString::fromUtf8(fields[1]);
        bool ok = false;
        const qint64 lastUsed = fields[2].toLongLong(&ok);
        // The time read is both last use and last saved use, so the hour until the next renewal on
        // disk counts from it.
        if (ok && IsValidUserName(user) && t - lastUsed < kSessionLifetimeSeconds) {
            sessions_[fields[0]] = {user, lastUsed, lastUsed};
        }
    }
    return true;
}

QByteArray SessionStore::create(const QString& user) {
    unsigned char raw[kTokenBytes];
    randombytes_buf(raw, sizeof raw);
    const QByteArray token =
        QByteArray(reinterpret_cast<const char*>(raw), sizeof raw)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const qint64 t = now();
    // Sessions nobody returns to are never seen by validate, so they are cleared here, before the
    // save that follows.
    dropExpired();
    sessions_[Digest(token)] = {user, t, t};
    save();
    return token;
}

std::optional<QString> SessionStore::validate(const QByteArray& token) {
    if (token.size() != kTokenLength) {
        return std::nullopt;
    }
    const auto it = sessions_.find(Digest(token));
    if (it == sessions_.end()) {
        return std::nullopt;
    }
    const qint64 t = now();
    if (t - it->second.lastUsed >= kSessionLifetimeSeconds) {
        sessions_.erase(it);
        save();
        return std::nullopt;
    }
    it->second.lastUsed = t;
    const QString user = it->second.user;
    // Most uses renew the time in memory alone. With a saved time of 10000, a use at 13599 writes
    // nothing and one at 13600 writes the file.
    if (t - it->second.savedLastUsed >= kSaveRenewalAfter) {
        save();
    }
    return user;
}

void SessionStore::end(const QByteArray& token) {
    if (sessions_.erase(Digest(token)) > 0) {
        save();
    }
}

bool SessionStore::endWhere(const std::function<bool(const QString&)>& gone) {
    const std::size_t before = sessions_.size();
    std::erase_if(sessions_, [&gone](const auto& entry) { return gone(entry.second.user); });
    if (sessions_.size() == before) {
        return false;
    }
    save();
    return true;
}

void SessionStore::dropExpired() {
    const qint64 t = now();
    std::erase_if(sessions_, [t](const auto& entry) {
        return t - entry.second.lastUsed >= kSessionLifetimeSeconds;
    });
}

void SessionStore::save() {
    if (path_.isEmpty()) {
        return;
    }
    // Cleared first, so that the text afterwards tells about the latest save alone.
    saveError_.clear();
    const QFileInfo info(path_);
    QDir().mkpath(info.absolutePath());
    QSaveFile file(path_);
    // The mode is set on the still empty temporary file, before any digest is in it.
    if (!file.open(QIODevice::WriteOnly) || ::fchmod(file.handle(), 0600) != 0) {
        saveError_ =
            QStringLiteral("файл сеансов %1 не записывается: %2").arg(path_, file.errorString());
        return;
    }
    QByteArray text;
    for (auto& [digest, session] : sessions_) {
        text += digest + ' ' + session.user.toUtf8() + ' ' + QByteArray::number(session.lastUsed) +
                '\n';
        session.savedLastUsed = session.lastUsed;
    }
    // commit renames the temporary file over the old one; on a failure the old file stays as it
    // was.
    if (file.write(text) != text.size() || !file.commit()) {
        saveError_ =
            QStringLiteral("файл сеансов %1 не записывается: %2").arg(path_, file.errorString());
    }
}

} // namespace ksv::web
