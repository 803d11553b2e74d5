// ksv's web view: `ksv --web-user add|remove|list`, and the server started beside a run
// (--web).
#pragma once

#include "app_options.h"

#include <project/device_catalogue.h>
#include <project/project_model.h>
#include <web/web_service.h>

#include <QStringList>

#include <functional>
#include <memory>

namespace ksv {

// `ksv --web-user add NAME | remove NAME | list [--file FILE]`; `args` follow "--web-user".
// The password is asked twice on the terminal without echo, or read as one line from stdin
// when that is no terminal; never taken from the command line.
int RunWebUser(const QStringList& args);

using WebLog = std::function<void(const QString&)>;

// The server that the web options ask for, listening (the warning for an address beyond
// loopback without TLS said, the address logged); null after saying why it cannot be, with
// the exit status in `status`. `model` is what it shows until a run starts.
std::unique_ptr<web::WebService> StartWebService(const HeadlessOptions& options,
                                                 const ProjectModel& model,
                                                 const DeviceCatalogue& catalogue, WebLog log,
                                                 int* status);

} // namespace ksv
