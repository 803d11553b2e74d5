#pragma once

#include <QObject>
#include <QThread>

#include <functional>

namespace ksv::runtime {

// The one thread on which blocking calls into the device library run. Jobs run one after the
// other in the order posted; the library's per-thread port state stays on this thread.
class IoThread {
public:
    IoThread();
    ~IoThread(); // waits for the job in progress, drops the ones not started
    IoThread(const IoThread&) = delete;
    IoThread& operator=(const IoThread&) = delete;

    void post(std::function<void()> job);

private:
    QThread thread_;
    QObject* context_ = nullptr; // lives on thread_, receives the jobs
};

} // namespace ksv::runtime
