#include "mqtt/topics.h"

#include <QCryptographicHash>
#include <QStringList>

namespace ksv::mqtt {

QString TopicLevel(const QString& name) {
    QString level;
    level.reserve(name.size());
    for (const QChar c : name) {
        const bool wild = c == QLatin1Char('+') || c == QLatin1Char('#') || c == QLatin1Char('/') ||
                          c.unicode() < 0x20 || c.unicode() == 0x7F;
        level += wild ? QLatin1Char('_') : c;
    }
    if (level.isEmpty() || level.startsWith(QLatin1Char('$'))) {
        level = level.isEmpty() ? QStringLiteral("_") : QLatin1Char('_') + level.mid(1);
    }
    return level;
}

std::optional<QString> TopicPrefix(const QString& given, const QString& projectName,
                                   QString* error) {
    QStringList levels;
    if (given.isEmpty()) {
        levels << QStringLiteral("talisk") << TopicLevel(projectName);
    } else {
        for (const QString& level : given.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            levels << TopicLevel(level);
        }
    }
    if (levels.isEmpty()) {
        *error = QStringLiteral("пустой префикс тем MQTT «%1»").arg(given);
        return std::nullopt;
    }
    QString prefix = levels.join(QLatin1Char('/'));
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
    return id + QLatin1Char('_') + QString::fromLatin1(digest);
}

} // namespace ksv::mqtt
