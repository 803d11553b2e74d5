// Topic names. Every level of a topic is made safe: "/", "+", "#", NUL, the other control
// characters and the Unicode non-characters become "_", a "$" at the start of a level becomes
// "_" (such topics are the broker's own), and an empty level is "_". References are named by their index in the
// project, never by their description.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace ksv::mqtt {

// The longest prefix, in UTF-8 bytes: the topics under it stay far below MQTT's limit.
inline constexpr int kMaxPrefixBytes = 1024;

QString TopicLevel(const QString& name);

// The prefix of every topic: `given` split into levels at "/" (empty levels dropped, each
// level made safe), or "talisk/<project name>" when `given` is empty. Nullopt with a Russian
// line in `error` when nothing is left or it is too long.
std::optional<QString> TopicPrefix(const QString& given, const QString& projectName,
                                   QString* error);

// A name for Home Assistant's ids: letters, digits, "_" and "-" only, then "_" and eight hex
// digits of the text's digest, so names that differ only in other letters stay apart.
QString DiscoveryId(const QString& text);

} // namespace ksv::mqtt
