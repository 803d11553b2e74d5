/*
 * Sends the text of ksv's modes to stdout or stderr as UTF-8, with held path names replaced on the
 * way. Errors, warnings and Qt's messages meet in PrintOnStderr, which picks the journal or
 * terminal form; stdout lines go out as the caller styled them.
 */
#include "console_output.h"

#include <system_paths/system_paths.h>

#include <QByteArray>
#include <QDateTime>
#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace ksv {

namespace {

// Not owned, and null until ShowPathsThrough is called; until then text passes through Shown
// unchanged.
const talisk::SystemPaths* g_paths = nullptr;

void Write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = Shown(text).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    // Flushed after each write, so lines reach a pipe or the journal at once instead of waiting in
    // the buffer.
    std::fflush(stream);
}

void PrintOnStderr(runtime::LinePriority priority, const QString& text) {
    // Decided at the first message and kept, so redirecting stderr later does not change the form.
    static const bool journal = IsJournalStream(STDERR_FILENO);
    if (journal) {
        Write(stderr, runtime::ConsoleLine(runtime::ConsoleStyle::Journal, priority, text, {}) +
                          QLatin1Char('\n'));
    } else {
        Write(stderr, QStringLiteral("ksv: ") + text + QLatin1Char('\n'));
    }
}

void OnQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
    switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
        return; // nothing of the program's own is said this way
    case QtWarningMsg:
        PrintWarning(message);
        return;
    case QtCriticalMsg:
    // Printing is enough here: Qt itself aborts the process once the handler returns from a fatal
    // message.
    case QtFatalMsg:
        PrintError(message);
        return;
    }
}

} // namespace

void ShowPathsThrough(const talisk::SystemPaths& paths) {
    g_paths = &paths;
}

QString Shown(const QString& text) {
    return g_paths != nullptr ? g_paths->shown(text) : text;
}

bool IsJournalStream(int fd) {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (stream == nullptr) {
        return false;
    }
    unsigned long long device = 0;
    unsigned long long inode = 0;
    char rest = 0;
    // The extra %c catches trailing text: "8:1234" converts two items and is accepted, "8:1234x"
    // converts three and is refused.
    if (std::sscanf(stream, "%llu:%llu%c", &device, &inode, &rest) != 2) {
        return false;
    }
    struct stat status {};
    // Comparing device and inode tells whether this descriptor still is that stream; the variable
    // stays set even when the output has been redirected elsewhere.
    return ::fstat(fd, &status) == 0 && static_cast<unsigned long long>(status.st_dev) == device &&
           static_cast<unsigned long long>(status.st_ino) == inode;
}

runtime::ConsoleStyle StdoutStyle() {
    static const runtime::ConsoleStyle style = IsJournalStream(STDOUT_FILENO)
                                                   ? runtime::ConsoleStyle::Journal
                                                   : runtime::ConsoleStyle::Terminal;
    return style;
}

void WriteOut(const QString& text) {
    Write(stdout, text);
}

void WriteOutLine(const QString& line) {
    Write(stdout, line + QLatin1Char('\n'));
}

void PrintError(const QString& text) {
    PrintOnStderr(runtime::LinePriority::Error, text);
}

void PrintWarning(const QString& text) {
    PrintOnStderr(runtime::LinePriority::Warning, text);
}

void InstallConsoleMessageHandler() {
    QLoggingCategory::setFilterRules(QStringLiteral("ksv.project.file.warning=false"));
    qInstallMessageHandler(OnQtMessage);
}

} // namespace ksv
