#pragma once

// `els --export FORMAT OUT FILE.ksl... [--select "CONDITION"]`: the events of the protocol
// files (merged when there are several), or those the condition selects, written to OUT as
// the window's "Сохранить как" writes them. Needs no display.

#include <QStringList>

namespace els::app {

// Exit statuses of the batch commands.
enum BatchStatus {
    kBatchDone = 0,
    kBatchFailed = 1,    // an input that cannot be read, an output that cannot be written
    kBatchUsage = 2,     // a fault in the command line or in the condition
    kBatchSheetFull = 3, // the workbook holds only the rows one sheet takes
};

// `arguments` follow "--export". Says nothing on success; any failure is one Russian line
// on stderr.
int runExportCommand(const QStringList& arguments);

} // namespace els::app
