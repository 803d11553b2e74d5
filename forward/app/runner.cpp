#include "runner.h"

#include "folders.h"
#include "session.h"

#include <historian/schema.h>

#include <QThread>

#include <cstdio>
#include <map>

namespace forward {

namespace {

// How long --once waits for an empty day file (one being made) to become a database.
constexpr int kEmptyFileWaitMs = 5000;

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

int failWith(const historian::ServerError& error) {
    report(text(error.describe()));
    return historian::exitStatus(error.failure);
}

// The folder's day files; a missing folder and the files skipped as no day are reported and
// set `status`.
FolderScan scanReporting(const Site& site, int& status) {
    FolderScan scan = scanFolder(site.folder);
    if (!scan.exists) {
        report(QStringLiteral("%1: папка не найдена").arg(site.folder));
        status = kExitDayFile;
    }
    for (const QString& path : scan.foreign) {
        reportForeign(path);
        status = kExitDayFile;
    }
    return scan;
}

} // namespace

int runOnce(const Options& options) {
    const std::string machine = machineId();
    if (machine.empty())
        return kExitUsage;
    const std::vector<Site> sites = sitesOf(options);
    auto session = openSession(options.conninfo.value_or(""), machine, sites, options.takeOver);
    if (!session)
        return failWith(session.error());
    int status = kExitDone;
    for (const Site& site : sites) {
        const FolderScan scan = scanReporting(site, status);
        for (const DayPath& day : scan.days) {
            DayOutcome outcome = (*session)->forwarder.syncDay(site.name, day.path, day.day);
            for (int waited = 0;
                 outcome.file && outcome.file->kind == DayFileProblem::Kind::Empty &&
                 waited < kEmptyFileWaitMs;
                 waited += 100) {
                QThread::msleep(100);
                outcome = (*session)->forwarder.syncDay(site.name, day.path, day.day);
            }
            if (outcome.server)
                return failWith(*outcome.server);
            if (outcome.file) {
                report(outcome.file->message + QStringLiteral(", файл пропущен"));
                status = kExitDayFile;
                continue;
            }
            if (outcome.sent > 0)
                std::printf("%s %s: отправлено записей: %lld\n", site.name.c_str(),
                            isoDate(day.day).c_str(), static_cast<long long>(outcome.sent));
        }
    }
    std::fflush(stdout);
    return status;
}

int runStatus(const Options& options) {
    auto connection = historian::Connection::open(options.conninfo.value_or(""));
    if (!connection)
        return failWith(connection.error());
    auto version = historian::readSchemaVersion(*connection);
    if (!version)
        return failWith(version.error());
    int status = kExitDone;
    std::printf("площадка\tдень\tв файле\tна сервере\tотставание\n");
    for (const Site& site : sitesOf(options)) {
        std::map<std::string, long long> server;
        if (*version) {
            auto counts = connection->exec("SELECT day::text, count(*) FROM talisk.events "
                                           "WHERE site = $1 GROUP BY day",
                                           {site.name});
            if (!counts)
                return failWith(counts.error());
            for (int i = 0; i < PQntuples(counts->get()); ++i)
                server[PQgetvalue(counts->get(), i, 0)] =
                    std::atoll(PQgetvalue(counts->get(), i, 1));
        }
        const FolderScan scan = scanReporting(site, status);
        for (const DayPath& day : scan.days) {
            const std::string dayText = isoDate(day.day);
            const long long onServer = server.contains(dayText) ? server[dayText] : 0;
            server.erase(dayText);
            long long inFile = 0;
            auto opened = DayFile::open(day.path);
            if (auto* problem = std::get_if<DayFileProblem>(&opened)) {
                if (problem->kind != DayFileProblem::Kind::Empty) {
                    report(problem->message);
                    status = kExitDayFile;
                    continue;
                }
            } else {
                auto rows = std::get<DayFile>(opened).rowCount();
                if (auto* unread = std::get_if<DayFileProblem>(&rows)) {
                    report(unread->message);
                    status = kExitDayFile;
                    continue;
                }
                inFile = std::get<qint64>(rows);
            }
            const long long lag = std::max(0LL, inFile - onServer);
            if (lag > 0)
                status = kExitDayFile;
            std::printf("%s\t%s\t%lld\t%lld\t%lld\n", site.name.c_str(), dayText.c_str(), inFile,
                        onServer, lag);
        }
        // Days the server has whose files are gone from the folder.
        for (const auto& [day, rows] : server)
            std::printf("%s\t%s\t-\t%lld\t0\n", site.name.c_str(), day.c_str(), rows);
    }
    std::fflush(stdout);
    return status;
}

int runInitDb(const Options& options) {
    auto connection = historian::Connection::open(options.conninfo.value_or(""));
    if (!connection)
        return failWith(connection.error());
    auto before = historian::readSchemaVersion(*connection);
    if (!before)
        return failWith(before.error());
    auto version = historian::checkSchema(*connection, true);
    if (!version)
        return failWith(version.error());
    std::printf(*before ? "схема talisk уже есть, версия %d\n"
                        : "схема talisk создана, версия %d\n",
                *version);
    std::fflush(stdout);
    return kExitDone;
}

} // namespace forward
