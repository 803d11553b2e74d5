#pragma once

// The day files of a protocol folder, the machine's identity, and the one-line reports of
// the program.

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace forward {

struct DayPath {
    QDate day;
    QString path;
};

struct FolderScan {
    bool exists = false;
    std::vector<DayPath> days; // in order of the days
    QStringList foreign;       // "*.ksl" files whose names are no day, or a second file of a day
};

FolderScan scanFolder(const QString& folder);

// The name of the day file a file of the folder belongs to ("02142009.ksl" for its "-wal"),
// with the day; nothing for other files.
std::optional<DayPath> dayFileOf(const QString& folder, const QString& fileName);

// A stamp of the day file and its write-ahead log (sizes and change times): a change means
// there may be new rows.
QString fileStamp(const QString& path);

// This machine's identity: the first line of the file TALISK_MACHINE_ID_FILE names (for tests
// and containers), else of /etc/machine-id. Empty, and reported, when it cannot be read.
std::string machineId();

// One line on stderr, "talisk-forward: " first.
void report(const QString& line);

// The line for a "*.ksl" file of the folder that is skipped as no day file.
void reportForeign(const QString& path);

} // namespace forward
