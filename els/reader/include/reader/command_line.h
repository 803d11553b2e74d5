#pragma once

// The viewer's command line: "/graph " or "/tabl " and a protocol path (as the process
// manager starts it), or a bare path.

#include <QString>
#include <QStringList>

namespace els {

struct StartRequest {
    enum class Show { Table, Graph };
    Show show = Show::Table;
    QString path;              // empty: no file
    bool fileCommandOn = true; // false when started by the process manager
};

// The arguments as one command line, joined with single spaces.
QString joinArguments(const QStringList& arguments);

// The whole command line, trimmed; the prefixes are case-sensitive and the path after them
// is taken unchanged, spaces included.
StartRequest parseCommandLine(const QString& commandLine);

} // namespace els
