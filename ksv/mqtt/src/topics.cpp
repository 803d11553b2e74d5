/*
 * Turns free text into names that fit MQTT topics and discovery identifiers. TopicPrefix cleans
 * each level through TopicLevel before joining them, while DiscoveryId flattens a text into one
 * ASCII identifier.
 */
#include "mqtt/topics.h"

#include <QCryptographicHash>
#include <QStringList>

namespace ksv::mqtt {

QString TopicLevel(const QString& name) {
    QList<char32_t> level;
    // Works on whole code points, so a character beyond the basic plane becomes at most one
    // underscore.
    for (const char32_t c : name.toUcs4()) {
        // The broker refuses control characters and non-characters in a topic.
        const bool refused = c == U'+' || c == U'#' || c == U'/' ||
                             QChar::category(c) == QChar::Other_Control || QChar::isNonCharacter(c);
        level.append(refused ? U'_' : c);
    }
    // Topics starting with "$" are reserved for the broker: "$a" becomes "_a". An empty name
    // becomes "_" so that the level exists.
    if (level.isEmpty() || level.front() == U'$') {
        level.isEmpty() ? level.append(U'_') : void(level.front() = U'_');
    }
    return QString::fromUcs4(level.constData(), level.size());
}

std::optional<QString> TopicPrefix(const QString& given, const QString& projectName,
                                   QString* error) {
    QStringList levels;
    if (given.isEmpty()) {
        levels << QStringLiteral("talisk") << TopicLevel(projectName);
    } else {
        // Empty parts are dropped: "/a//b/" gives "a/b", while "//" leaves no level and is refused
        // below.
        for (const QString& level : given.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            levels << TopicLevel(level);
        }
    }
    if (levels.isEmpty()) {
        *error = QStringLiteral("пустой префикс тем MQTT «%1»").arg(given);
        return std::nullopt;
    }
    QString prefix = levels.join(QLatin1Char('/'));
    // The limit counts UTF-8 bytes, where a Cyrillic letter takes two.
    if (prefix.toUtf8().size() > kMaxPrefixBytes) {
        *error = QStringLiteral("префикс тем MQTT длиннее %1 байт").arg(kMaxPrefixBytes);
        return std::nullopt;
    }
    return prefix;
}

QString DiscoveryId(const QString& text) {
    QString id;
    for (const QChar c : text) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('-');
        id += plain ? c : QLatin1Char('_');
    }
    // Names in Cyrillic would all map to underscores: a digest of the text keeps them apart.
    const QByteArray digest =
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    // "a/b" and "a_b" both flatten to "a_b"; only the digest, taken from the unflattened text,
    // separates them.
    return id + QLatin1Char('_') + QString::fromLatin1(digest);
}

} // namespace ksv::mqtt
