/*
 * Carries signals from the handler to the event loop as single bytes through a socket pair.
 * OnSignal writes to one end; the notifier that InstallSignalPipe returns reads the other and runs
 * the callback, so signals are delivered only while the caller keeps that notifier.
 */
#include "signal_pipe.h"

#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace ksv {

namespace {

// Index 0 is written by the handler, index 1 read by the notifier; -1 means not created yet.
int g_signalSocket[2] = {-1, -1};
std::atomic<SignalHandlerHook> g_inHandler{nullptr};

void OnSignal(int signalNumber) {
    if (SignalHandlerHook hook = g_inHandler.load()) {
        hook(signalNumber);
    }
    const auto byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(g_signalSocket[0], &byte, 1);
    (void)written; // nothing can be done inside a handler when the socket is full
}

} // namespace

std::unique_ptr<QSocketNotifier> InstallSignalPipe(std::initializer_list<int> signals,
                                                   std::function<void(int)> onSignal,
                                                   SignalHandlerHook inHandler) {
    if (g_signalSocket[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalSocket) != 0) {
        return nullptr;
    }
    // Set before sigaction below, so the first signal already finds the hook.
    g_inHandler = inHandler;
    auto notifier = std::make_unique<QSocketNotifier>(g_signalSocket[1], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [onSignal = std::move(onSignal)] {
        unsigned char signalNumber = 0;
        if (::read(g_signalSocket[1], &signalNumber, 1) == 1) {
            onSignal(signalNumber);
        }
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int s : signals) {
        if (::sigaction(s, &action, nullptr) != 0) {
            return nullptr;
        }
    }
    return notifier;
}

} // namespace ksv
