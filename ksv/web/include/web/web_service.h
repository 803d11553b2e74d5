// The web view beside a run: the server on a thread of its own, fed from the run's thread
// through the bounded queue. Made on the run's thread with the loaded project, which it
// copies; the run's painter calls and news go to recorder().
#pragma once

#include "web/feed_queue.h"
#include "web/web_server.h"

#include <project/project_model.h>

#include <QThread>

#include <functional>
#include <memory>

namespace ksv::web {

class WebService {
public:
    using Log = std::function<void(const QString&)>;

    // `log` is called on the thread that made the service.
    WebService(WebConfig config, const ProjectModel& model, const DeviceCatalogue& catalogue,
               Log log);
    ~WebService();

    // Starts the server thread and waits until it listens; false with one line saying why.
    bool start(QString* error);
    quint16 port() const { return port_; }

    FeedRecorder& recorder() { return recorder_; }

private:
    WebConfig config_;
    ProjectModel snapshot_; // the project as loaded, for the server's own drawing
    const DeviceCatalogue& catalogue_;
    Log log_;
    FeedQueue queue_;
    FeedRecorder recorder_;
    QThread thread_;
    std::unique_ptr<QObject> logAnchor_; // on the making thread
    WebServer* server_ = nullptr;        // on thread_
    quint16 port_ = 0;
};

} // namespace ksv::web
