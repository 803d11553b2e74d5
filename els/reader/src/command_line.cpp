/*
 * Joins the arguments into one line and splits a leading "/graph " or "/tabl " from it; the rest
 * is the path, blanks included, and either switch turns fileCommandOn off.
 */
#include "reader/command_line.h"

namespace els {

QString joinArguments(const QStringList& arguments) {
    return arguments.join(QLatin1Char(' '));
}

StartRequest parseCommandLine(const QString& commandLine) {
    static const QString graph = QStringLiteral("/graph ");
    static const QString table = QStringLiteral("/tabl ");
    const QString line = commandLine.trimmed();
    StartRequest request;
    // The match is case-sensitive and includes the blank.
    if (line.startsWith(graph)) {
        request.show = StartRequest::Show::Graph;
        request.path = line.mid(graph.size());
        request.fileCommandOn = false;
    } else if (line.startsWith(table)) {
        request.path = line.mid(table.size());
        request.fileCommandOn = false;
    } else {
        request.path = line;
    }
    return request;
}

} // namespace els
