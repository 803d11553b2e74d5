#pragma once

// `els --export FORMAT OUT FILE.ksl... [--select "CONDITION"]`: the events of the protocol
// files (merged when there are several), or those the condition selects, written to OUT as
// the window's "Сохранить как" writes them. Needs no display.

#include "batch_status.h"

#include <QStringList>

namespace els::app {

// The program's command line, "--export" its first argument; paths taken as the system's
// bytes. Says nothing on success; any failure is one Russian line on stderr.
int runExportCommand(int argc, char** argv);

} // namespace els::app
