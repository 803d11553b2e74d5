#pragma once

// The program's modes: forward once, follow the folders, show the status, create the schema.
// Each returns the exit status.

#include "options.h"

namespace forward {

inline constexpr int kExitDone = 0;
inline constexpr int kExitDayFile = 1;
inline constexpr int kExitUsage = 2;

int runOnce(const Options& options);
int runFollow(const Options& options);
// Blocks SIGTERM and SIGINT for this thread and those it starts; runFollow reads them.
void holdStopSignals();
int runStatus(const Options& options);
int runInitDb(const Options& options);

} // namespace forward
