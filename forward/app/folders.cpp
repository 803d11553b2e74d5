/*
 * Finds the day files of a folder, ties the name of a changed file back to its day file, and
 * stamps a file so that a change can be noticed. Both name lookups go through els::protocolDate
 * and QDir::filePath, so a file found by the scan and one named by an event come out with the same
 * day and path. The functions keep no state between calls: comparing stamps and remembering what
 * was already reported is up to the caller.
 */
#include "folders.h"

#include <reader/protocol_name.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace forward {

FolderScan scanFolder(const QString& folder) {
    FolderScan scan;
    const QDir dir(folder);
    scan.exists = dir.exists();
    if (!scan.exists)
        return scan;
    const QStringList names =
        dir.entryList({QStringLiteral("*.ksl")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const auto day = els::protocolDate(name);
        if (!day) {
            scan.foreign.append(dir.filePath(name));
            continue;
        }
        scan.days.push_back({*day, dir.filePath(name)});
    }
    // Names begin with the month, so name order is not day order: "01052010.ksl" comes before
    // "02142009.ksl". The sort is stable, so two files of one day stay in name order and the
    // choice below does not vary between scans.
    std::stable_sort(scan.days.begin(), scan.days.end(),
                     [](const DayPath& a, const DayPath& b) { return a.day < b.day; });
    // Two files of one day ("02142009.ksl" and "02142009.KSL") would give one day two row
    // orders: the first is sent, the other reported.
    auto last =
        std::unique(scan.days.begin(), scan.days.end(), [&](const DayPath& a, const DayPath& b) {
            if (a.day != b.day)
                return false;
            scan.foreign.append(b.path);
            return true;
        });
    scan.days.erase(last, scan.days.end());
    return scan;
}

std::optional<DayPath> dayFileOf(const QString& folder, const QString& fileName) {
    QString name = fileName;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        if (name.endsWith(QLatin1String(suffix)))
            name.chop(static_cast<qsizetype>(std::strlen(suffix)));
    }
    const auto day = els::protocolDate(name);
    if (!day)
        return std::nullopt;
    return DayPath{*day, QDir(folder).filePath(name)};
}

// A day file of 4096 bytes without a log gives "4096@<ms>;-;". The "-" makes the stamp change also
// when the log appears or vanishes.
QString fileStamp(const QString& path) {
    QString stamp;
    for (const QString& p : {path, path + QStringLiteral("-wal")}) {
        const QFileInfo info(p);
        if (info.exists())
            stamp += QStringLiteral("%1@%2;")
                         .arg(info.size())
                         .arg(info.lastModified().toMSecsSinceEpoch());
        else
            stamp += QStringLiteral("-;");
    }
    return stamp;
}

std::string machineId() {
    const char* override = std::getenv("TALISK_MACHINE_ID_FILE");
    // A variable that is set but empty counts as not set.
    const QString path = override != nullptr && *override != '\0'
                             ? QString::fromLocal8Bit(override)
                             : QStringLiteral("/etc/machine-id");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report(QStringLiteral("не прочитан идентификатор компьютера %1: %2")
                   .arg(path, file.errorString()));
        return {};
    }
    const QByteArray id = file.readLine(256).trimmed();
    if (id.isEmpty()) {
        report(QStringLiteral("идентификатор компьютера %1 пуст").arg(path));
        return {};
    }
    return id.toStdString();
}

void report(const QString& line) {
    std::fprintf(stderr, "talisk-forward: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void reportForeign(const QString& path) {
    report(QStringLiteral("%1: имя не дата протокола (ММДДГГГГ.ksl), файл пропущен").arg(path));
}

} // namespace forward
