// ksv's web view: `ksv --web-user add|remove|list`, and the server started beside a run
// without a window (--web).
#pragma once

#include "app_options.h"

#include <families/family_context.h>
#include <project/device_catalogue.h>
#include <project/project_model.h>
#include <runtime/message_centre.h>
#include <runtime/run_feed.h>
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

// The web view of a run without a window: the server, and the run's painter calls and news
// going to it as well as to the program's own painter and message window.
class WebView {
public:
    WebView(std::unique_ptr<web::WebService> service, const ProjectModel& model,
            families::DevicePainter& painter, runtime::MessageWindowView& messages);

    families::DevicePainter& painter() { return tee_; }
    runtime::MessageWindowView& messageView() { return feed_.messageView(); }
    void follow(runtime::ProcessRunner& runner) { feed_.follow(runner); }

private:
    std::unique_ptr<web::WebService> service_;
    runtime::PainterTee tee_;
    runtime::RunFeed feed_;
};

} // namespace ksv
