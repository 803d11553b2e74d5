#pragma once

// `els --graph OUT.png|OUT.bmp|OUT.pdf [--size WxH] FILE.ksl... [--select "CONDITION"]`:
// the graph page of protocol files drawn without a window, with the copy settings into a
// picture or with the printer settings into a PDF file.

#include "batch_status.h"

#include <reader/event_set.h>
#include <reader/merge.h>

#include <QString>
#include <QStringList>

#include <memory>

namespace els::app {

// The events a batch report draws: one file read, or several merged as the window merges
// them (same folder, in the order of their days), all events or those of `condition`, a
// condition of the selection's query dialect ("Reference = 2", dates as #mm/dd/yyyy#).
struct BatchInput {
    std::unique_ptr<MergeFile> merge; // the merged files' database while the events are used
    std::unique_ptr<EventSet> set;
    QString error;             // one line for the operator; empty on success
    bool badCondition = false; // the error is the condition's: a fault of the command line
};
BatchInput openBatchInput(const QStringList& files, const QString& condition,
                          const QString& tempDir);

// True when the command line asks for a batch graph (its first argument is --graph).
bool isGraphBatch(int argc, char** argv);

// Runs the batch graph; the exit status: 0 done, 1 unreadable input or unwritable output,
// 2 a fault in the command line (a condition the dialect refuses included). Any failure prints one line on stderr.
int runGraphBatch(int argc, char** argv);

} // namespace els::app
