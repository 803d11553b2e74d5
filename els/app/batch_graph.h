#pragma once

// `els --graph OUT.png|OUT.bmp|OUT.pdf [--size WxH] FILE.ksl... [--select "CONDITION"]`:
// the graph page of protocol files drawn without a window, with the copy settings into a
// picture or with the printer settings into a PDF file.

#include "batch_status.h"

namespace els::app {

// True when the command line asks for a batch graph (its first argument is --graph).
bool isGraphBatch(int argc, char** argv);

// Runs the batch graph; the exit status: 0 done, 1 unreadable input or unwritable output,
// 2 a fault in the command line (a condition the dialect refuses included). Any failure prints one
// line on stderr.
int runGraphBatch(int argc, char** argv);

} // namespace els::app
