#pragma once

// Signals reach the event loop through a socket pair: the handler only writes the signal's
// number, and a notifier on the loop's thread reads it and calls `onSignal` there.
//
// One pipe serves the process (a handler cannot find an object of its own); the headless run
// and the window each install it once.

#include <QSocketNotifier>

#include <functional>
#include <initializer_list>
#include <memory>

namespace ksv {

// Work that must happen inside the handler itself (async-signal-safe only), before the
// number is written.
using SignalHandlerHook = void (*)(int signalNumber);

// Installs the handlers for `signals`. Null, with errno set, when the socket pair or a handler
// cannot be installed.
std::unique_ptr<QSocketNotifier> InstallSignalPipe(std::initializer_list<int> signals,
                                                   std::function<void(int)> onSignal,
                                                   SignalHandlerHook inHandler = nullptr);

} // namespace ksv
