#pragma once

#include <QStringList>

namespace ksv {

// `ksv --headless [--run-for SECONDS] [--test] [--verbose] FILE.ksv`: loads the project and
// runs it without a window against the ports of the port map (TALISK_PORTS). Status changes,
// readings, port problems and alarm messages go to stdout (as journal lines when stdout is the
// journal), events to the day's protocol database. SIGINT and SIGTERM stop the run as the
// Stop command does ("Завершение процесса" written, the file closed); SIGUSR1 pauses it,
// SIGUSR2 starts it again. `args` are the arguments after "--headless". Returns the exit
// status (ExitStatus): 0 after a stop when devices answered; 1 when the run could not start
// or an error ended it; 2 for a bad command line; 3 when the project cannot be read; 4 when
// no device answered during the whole run; 5 when the protocol could not be written.
int RunHeadless(const QStringList& args);

} // namespace ksv
