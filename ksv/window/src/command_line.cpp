/*
 * Turns the start line into options by cutting /TEST and then /RUN off its front; whatever is left
 * becomes the project path if isFile accepts it.
 */
#include "window/command_line.h"

namespace ksv::window {

namespace {

bool StartsWithKeyword(const QString& text, QLatin1String keyword) {
    return text.startsWith(keyword, Qt::CaseInsensitive);
}

} // namespace

StartOptions ParseCommandLine(const QString& line,
                              const std::function<bool(const QString&)>& isFile) {
    StartOptions options;
    QString rest = line.trimmed();
    if (StartsWithKeyword(rest, QLatin1String("/TEST"))) {
        options.testMode = true;
        rest = rest.mid(6).trimmed(); // from the 7th character on
    }
    // Found at the front or right after /TEST, not later: "/TEST /RUN a b" leaves "/RUN a b" here,
    // then the path "a b".
    if (StartsWithKeyword(rest, QLatin1String("/RUN"))) {
        options.autoStart = true;
        rest = rest.mid(5); // from the 6th character on
    }
    rest = rest.trimmed();
    if (!rest.isEmpty() && isFile(rest)) {
        options.projectPath = rest;
    }
    return options;
}

QString JoinArguments(const QStringList& arguments) {
    return arguments.join(QLatin1Char(' '));
}

} // namespace ksv::window
