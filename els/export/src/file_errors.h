#pragma once

// The reasons the operating system gives for a failed file operation, in the operator's words.

#include <QString>

namespace els::exports {

// "на диске нет места", "нет права записи", ...; the system's own text for the rare rest.
QString systemErrorText(int error);

} // namespace els::exports
