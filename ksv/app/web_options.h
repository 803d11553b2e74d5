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

// The web view of a run: the server, and the run's painter calls and news going to it as well
// as to the program's own painter and message window.
class WebView {
public:
    using Log = std::function<void(const QString&)>;

    WebView(web::WebConfig config, const ProjectModel& model, const DeviceCatalogue& catalogue,
            families::DevicePainter& painter, runtime::MessageWindowView& messages, Log log);

    // Listens; false with the reason said on stderr.
    bool start();
    quint16 port() const { return service_.port(); }

    families::DevicePainter& painter() { return tee_; }
    runtime::MessageWindowView& messageView() { return feed_.messageView(); }
    void follow(runtime::ProcessRunner& runner) { feed_.follow(runner); }

private:
    web::WebService service_;
    runtime::PainterTee tee_;
    runtime::RunFeed feed_;
    Log log_;
};

// The web view that --web asks for; null after saying why it cannot be (status in `status`).
std::unique_ptr<WebView> MakeWebView(const HeadlessOptions& options, const ProjectModel& model,
                                     const DeviceCatalogue& catalogue,
                                     families::DevicePainter& painter,
                                     runtime::MessageWindowView& messages, WebView::Log log,
                                     int* status);

} // namespace ksv
