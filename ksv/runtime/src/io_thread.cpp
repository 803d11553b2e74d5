/*
 * Runs posted jobs one after another, in posting order, on a single worker thread whose event loop
 * delivers them through a context object living on that thread.
 */
#include "runtime/io_thread.h"

#include <utility>

namespace ksv::runtime {

IoThread::IoThread() : context_(new QObject) {
    thread_.setObjectName(QStringLiteral("talisk-io"));
    context_->moveToThread(&thread_);
    QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    thread_.start();
}

IoThread::~IoThread() {
    thread_.quit();
    thread_.wait();
}

void IoThread::post(std::function<void()> job) {
    QMetaObject::invokeMethod(context_, std::move(job), Qt::QueuedConnection);
}

} // namespace ksv::runtime
