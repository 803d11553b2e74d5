// Output of ksv's modes without a window: lines on stdout and stderr as a terminal or the
// journal wants them, and Qt's own messages without their logging categories.
#pragma once

#include <runtime/headless_console.h>

#include <QString>

namespace talisk {
class SystemPaths;
}

namespace ksv {

// The paths of the command line that Qt reaches through held names: every line written
// here shows them as the paths they reach. `paths` outlives the output.
void ShowPathsThrough(const talisk::SystemPaths& paths);
// `text` with the held names of those paths shown as the paths they reach.
QString Shown(const QString& text);

// Whether `fd` is the journal's stream: systemd names that stream in JOURNAL_STREAM
// ("device:inode") when it connects a service's output to the journal.
bool IsJournalStream(int fd);

// The style of the lines on stdout: the journal's when stdout is its stream.
runtime::ConsoleStyle StdoutStyle();

// Writes `text` on stdout as it stands and flushes it.
void WriteOut(const QString& text);
// One line on stdout (a newline added) and flushed.
void WriteOutLine(const QString& line);

// A fault on stderr: "ksv: text" on a terminal, "<3>text" on one line for the journal.
void PrintError(const QString& text);
// A warning on stderr (a problem of the project file): "ksv: text", or "<4>text".
void PrintWarning(const QString& text);

// Qt's own messages go to stderr the same way, without a logging category. The project
// file's problems are said by the modes themselves, so its category stays quiet.
void InstallConsoleMessageHandler();

} // namespace ksv
