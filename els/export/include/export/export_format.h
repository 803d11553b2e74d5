#pragma once

// The targets of "Сохранить как": how the menu, the save dialog and the batch command name
// each of them.

#include <QList>
#include <QString>

#include <optional>

namespace els::exports {

enum class ExportFormat {
    Sqlite, // a SQLite database with the table "Events" (the place of the Access database)
    Dbase,  // a dBASE table, code page 1251
    Excel,  // an Excel workbook (.xlsx)
    FoxPro, // a dBASE table as well; its menu entry stays hidden and disabled
};

struct FormatInfo {
    ExportFormat format;
    QString menuText;  // with its accelerator mark
    QString filter;    // the save dialog's filters, separated by ";;"
    QString suffix;    // added to a name typed without one
    QString batchName; // FORMAT of `els --export`; empty when the batch mode does not offer it
};

const FormatInfo& formatInfo(ExportFormat format);
// In menu order.
const QList<FormatInfo>& allFormats();
// The format of a batch name, without regard to case.
std::optional<ExportFormat> formatByBatchName(const QString& name);

} // namespace els::exports
