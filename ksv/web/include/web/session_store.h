// Logged-in sessions of the web view. A session is a random token that the browser keeps in
// an HttpOnly cookie; the store keeps only a digest of each token, so its file gives no one
// a session. The file (mode 0600) lets sessions outlive a restart of ksv. A session ends
// when it has not been used for its lifetime, at logout, or when its user is removed.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace ksv::web {

// A session unused for a week ends.
inline constexpr qint64 kSessionLifetimeSeconds = 7 * 24 * 3600;

class SessionStore {
public:
    using Clock = std::function<qint64()>; // seconds since the epoch

    // `path` empty: sessions live in memory only.
    explicit SessionStore(QString path, Clock clock = {});

    // Reads the file when there is one; the error says why it could not be read (the store
    // then starts empty).
    bool load(QString* error);

    // A new session for `user`: its token (43 URL-safe characters).
    QByteArray create(const QString& user);
    // The user of a live session; the session's lifetime starts again (saved at most once an
    // hour). Nullopt for an unknown or expired token.
    std::optional<QString> validate(const QByteArray& token);
    void end(const QByteArray& token);
    // Ends every session of users that `exists` no longer knows; true when any ended.
    bool endWhere(const std::function<bool(const QString& user)>& gone);

    std::size_t size() const { return sessions_.size(); }
    // Why the last save failed; empty when it did not.
    const QString& saveError() const { return saveError_; }

private:
    struct Session {
        QString user;
        qint64 lastUsed = 0;
        qint64 savedLastUsed = 0;
    };

    static QByteArray Digest(const QByteArray& token);
    qint64 now() const;
    void dropExpired();
    void save();

    QString path_;
    Clock clock_;
    std::map<QByteArray, Session> sessions_; // by digest of the token
    QString saveError_;
};

} // namespace ksv::web
