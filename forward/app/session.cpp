#include "session.h"

#include "folders.h"
#include "options.h"

#include <historian/schema.h>

namespace forward {

historian::Expected<std::unique_ptr<Session>> openSession(const std::string& conninfo,
                                                          const std::string& machineId,
                                                          const std::vector<Site>& sites,
                                                          bool takeOver) {
    auto connection = historian::Connection::open(conninfo);
    if (!connection)
        return connection.error();
    if (auto schema = historian::checkSchema(*connection, true); !schema)
        return schema.error();
    auto session = std::make_unique<Session>(std::move(connection).value(), machineId);
    for (const Site& site : sites) {
        auto claimed = session->forwarder.claimSite(site.name, takeOver);
        if (!claimed)
            return claimed.error();
        if (*claimed)
            report(QStringLiteral("площадка \"%1\" передана этому компьютеру")
                       .arg(QString::fromStdString(site.name)));
    }
    return session;
}

std::vector<Site> sitesOf(const Options& options) {
    std::vector<Site> sites;
    const QString host = shortHostName();
    for (const QString& folder : options.folders)
        sites.push_back({folder, siteName(options.site, folder, host).toStdString()});
    return sites;
}

} // namespace forward
