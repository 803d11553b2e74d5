#pragma once

#include <QString>

namespace ksv::window::testing {

// The display of the private X server (":N"), empty when there is none.
const QString& XvfbDisplay();

} // namespace ksv::window::testing
