#pragma once

#include <QStringList>

namespace ksv {

// The program with its window: `ksv [/TEST] [/RUN] [FILE.ksv]` (the application object
// exists). Returns the exit code.
int RunWindow(const QStringList& args);

} // namespace ksv
