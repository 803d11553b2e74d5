#pragma once

#include <QStringList>

namespace ksv {

// `ksv --headless [--run-for SECONDS] [--test] [--verbose] FILE.ksv`: loads the project and
// runs it without a window against the ports of the port map (TALISK_PORTS). Status changes,
// device values and alarm messages go to stdout, events to the day's protocol database.
// SIGINT and SIGTERM stop the run as the Stop command does ("Завершение процесса" written,
// the file closed); SIGUSR1 pauses it, SIGUSR2 starts it again. `args` are the arguments
// after "--headless". Returns the exit code: 0 after a normal stop, 1 when the run could not
// start or ended with an error, 2 for a bad command line.
int RunHeadless(const QStringList& args);

} // namespace ksv
