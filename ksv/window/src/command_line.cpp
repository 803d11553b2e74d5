#include "window/command_line.h"

namespace ksv::window {

namespace {

// Takes the first argument when it is the keyword itself, not a path that begins with it.
bool TakeKeyword(QStringList& arguments, QLatin1String keyword) {
    if (arguments.isEmpty() ||
        arguments.first().trimmed().compare(keyword, Qt::CaseInsensitive) != 0) {
        return false;
    }
    arguments.removeFirst();
    return true;
}

} // namespace

StartOptions ParseCommandLine(const QStringList& arguments,
                              const std::function<bool(const QString&)>& isFile) {
    StartOptions options;
    QStringList rest = arguments;
    // Blank arguments carry nothing (a desktop's empty %f).
    rest.removeIf([](const QString& argument) { return argument.trimmed().isEmpty(); });
    options.testMode = TakeKeyword(rest, QLatin1String("/TEST"));
    options.autoStart = TakeKeyword(rest, QLatin1String("/RUN"));
    const QString path = rest.join(QLatin1Char(' ')).trimmed();
    if (!path.isEmpty() && isFile(path)) {
        options.projectPath = path;
    }
    return options;
}

} // namespace ksv::window
