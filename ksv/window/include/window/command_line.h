// The process manager's command line: an optional "/TEST", then an optional
// "/RUN", then the path of a project to open. A keyword is a whole argument in
// any case ("/RUN" must follow "/TEST" when both are given); every other
// argument belongs to the path, so a project under /run or /test is a path.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace ksv::window {

struct StartOptions {
    bool testMode = false;
    bool autoStart = false;
    QString projectPath; // empty when the arguments name no existing file
    bool operator==(const StartOptions&) const = default;
};

// Reads the program's arguments. isFile tells whether a path names an existing
// file; a path that does not is ignored. The arguments after the keywords are
// joined with single blanks, so a path with blanks that a shell split into
// words is found again.
StartOptions ParseCommandLine(const QStringList& arguments,
                              const std::function<bool(const QString&)>& isFile);

} // namespace ksv::window
