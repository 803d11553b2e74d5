#pragma once

#include "runtime/run_host.h"

#include <families/family_context.h>
#include <project/project_model.h>

#include <QString>

#include <functional>

namespace ksv::runtime {

// What a family routine asks of the run while it polls one device. The routine runs on the
// I/O thread; every call is forwarded to the run's thread in call order, except KeepPolling
// and StatusText, which answer at once.
using PollContext = families::FamilyContext;

// Polls one device on the I/O thread: the dispatch by type key to the family routine.
// `model` is a copy of the object table taken when the poll was dispatched. Returns an empty
// text, or the error that ends the run (an unknown type key, an error of the device access).
using DevicePollFunction =
    std::function<QString(const ProjectModel& model, int device, PollContext& context)>;

// The program's poll: `families::ConnectDevice` with the program's device library.
DevicePollFunction FamilyPoll();

} // namespace ksv::runtime
