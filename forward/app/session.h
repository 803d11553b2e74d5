#pragma once

// A connection to the historian ready for forwarding: the schema checked (and created when
// missing), the sites claimed for this machine.

#include "forwarder.h"
#include "options.h"

#include <historian/connection.h>

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace forward {

struct Site {
    QString folder;
    std::string name;
};

struct Session {
    explicit Session(historian::Connection c, const std::string& machineId)
        : connection(std::move(c)), forwarder(connection, machineId) {}
    historian::Connection connection;
    Forwarder forwarder;
};

historian::Expected<std::unique_ptr<Session>> openSession(const std::string& conninfo,
                                                          const std::string& machineId,
                                                          const std::vector<Site>& sites,
                                                          bool takeOver);

// The sites of the command line's folders.
std::vector<Site> sitesOf(const Options& options);

} // namespace forward
