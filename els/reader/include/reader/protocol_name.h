#pragma once

// What the viewer reads from a protocol file's name and folder: the process manager names
// each day's file MMDDYYYY.ksl and keeps it in the project folder, which is the project
// file's path without its extension.

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace els {

// The day of a protocol file name of eight digits plus ".ksl" (any letter case), or
// nothing when the name is not of that form or its digits are no date.
std::optional<QDate> protocolDate(const QString& fileName);

// The date text "dd.mm.yyyy" of the status area.
QString dateText(const QDate& date);

// The project file belonging to the protocols of `folder`: the folder's path plus ".ksv"
// (the extension in any letter case) when such a file exists, else empty.
QString projectFileOf(const QString& folder);

// What the file dialog's choice asks for.
struct OpenChoice {
    enum class Kind { None, Single, Merge, Invalid } kind = Kind::None;
    QStringList paths; // one, or the files to merge in the order of their days
    QString folder;    // the merged files' folder
    QString error;     // Invalid: why, in words for the operator
};

// Why `paths` cannot be merged because two of them are one file (the same name, another
// spelling of its path, a symbolic or a hard link), in words for the operator; nothing when
// every file is named once. Files that do not exist are left to the reading.
std::optional<QString> fileNamedTwice(const QStringList& paths);

// One file opens on its own; several files of one folder whose names are protocol dates
// are merged, in the order of their days; a file named twice is refused.
OpenChoice classifyOpenChoice(const QStringList& paths);

} // namespace els
