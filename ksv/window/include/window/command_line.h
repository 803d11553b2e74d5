// The process manager's command line: an optional "/TEST", then an optional
// "/RUN", then the path of a project to open (keywords in any case; "/RUN"
// must follow "/TEST" when both are given).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace ksv::window {

struct StartOptions {
    bool testMode = false;
    bool autoStart = false;
    QString projectPath; // empty when the line names no existing file
    bool operator==(const StartOptions&) const = default;
};

// Reads the whole command line. isFile tells whether a path names an existing
// file; a path that does not is ignored.
StartOptions ParseCommandLine(const QString& line,
                              const std::function<bool(const QString&)>& isFile);

// The program receives its command line as words: joined with single blanks
// they give back the line the grammar reads (a path with blanks included).
QString JoinArguments(const QStringList& arguments);

} // namespace ksv::window
