/*
 * Runs the web server on a thread of its own. start() builds the server, moves it there and waits
 * for the outcome; the destructor deletes it there before ending the thread. Log lines travel back
 * to the anchor's thread.
 */
#include "web/web_service.h"

#include <scheme/scheme_fonts.h>

namespace ksv::web {

WebService::WebService(WebConfig config, const ProjectModel& model,
                       const DeviceCatalogue& catalogue, Log log)
    : config_(std::move(config)), snapshot_(model), catalogue_(catalogue), log_(std::move(log)),
      recorder_(queue_), logAnchor_(std::make_unique<QObject>()) {
    thread_.setObjectName(QStringLiteral("web"));
}

WebService::~WebService() {
    if (server_ != nullptr) {
        // Must precede quit(): the blocking call needs the thread's event loop still running.
        QMetaObject::invokeMethod(
            server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        server_ = nullptr;
    }
    thread_.quit();
    thread_.wait();
}

bool WebService::start(QString* error) {
    scheme::InstallSchemeFontSubstitutions();
    QObject* logTarget = logAnchor_.get();
    Log toLog = [logTarget, log = log_](const QString& line) {
        // Queued, so the server never waits for the log; lines still pending when the anchor dies
        // are dropped.
        QMetaObject::invokeMethod(
            logTarget, [log, line] { log(line); }, Qt::QueuedConnection);
    };
    server_ = new WebServer(config_, snapshot_, catalogue_, queue_, toLog);
    server_->moveToThread(&thread_);
    thread_.start();
    bool ok = false;
    // Blocking keeps the captured locals alive and sets port_ before start() returns.
    QMetaObject::invokeMethod(
        server_,
        [&] {
            ok = server_->start(error);
            port_ = server_->port();
        },
        Qt::BlockingQueuedConnection);
    if (!ok) {
        QMetaObject::invokeMethod(
            server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        // Null tells the destructor there is nothing left to delete.
        server_ = nullptr;
        thread_.quit();
        thread_.wait();
    }
    return ok;
}

} // namespace ksv::web
