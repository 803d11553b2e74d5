#pragma once

// The command line of talisk-forward.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <variant>

namespace forward {

struct Options {
    enum class Mode { Follow, Once, Status, InitDb, Help, Version } mode = Mode::Follow;
    bool takeOver = false;
    std::optional<QString> site;
    std::optional<std::string> conninfo; // --db; libpq's defaults without it
    QStringList folders;
};

// Parses the arguments after the program name; an error is the text for the user.
std::variant<Options, QString> parseOptions(const QStringList& args);

extern const char* const kUsage;

// The site of a folder: `site` when given, else the short host name, "/" and the folder's
// name.
QString siteName(const std::optional<QString>& site, const QString& folder,
                 const QString& hostName);

// This machine's short host name (up to the first dot).
QString shortHostName();

} // namespace forward
