/*
 * Keeps one table of the export targets and answers both lookups from it, by enum value and by
 * batch name. The table is built on first use and stays unchanged, so the references handed out
 * remain valid while the program runs.
 */
#include "export/export_format.h"

#include <algorithm>

namespace els::exports {

const QList<FormatInfo>& allFormats() {
    // The Access database of old is a SQLite database, the Excel 97 workbook an .xlsx one.
    static const QList<FormatInfo> formats{
        {ExportFormat::Sqlite, QStringLiteral("файл &SQLite..."),
         QStringLiteral("Файлы SQLite (*.sqlite);;Все файлы (*)"), QStringLiteral("sqlite"),
         QStringLiteral("sqlite")},
        {ExportFormat::Dbase, QStringLiteral("файл &DBase..."),
         QStringLiteral("Файлы DBASE (*.dbf);;Все файлы (*)"), QStringLiteral("dbf"),
         QStringLiteral("dbf")},
        {ExportFormat::Excel, QStringLiteral("файл &Excel..."),
         QStringLiteral("Файлы Excel (*.xlsx);;Все файлы (*)"), QStringLiteral("xlsx"),
         QStringLiteral("xlsx")},
        {ExportFormat::FoxPro, QStringLiteral("файл &FoxPro..."),
         QStringLiteral("Файлы FoxPro (*.dbf);;Все файлы (*)"), QStringLiteral("dbf"), QString()},
    };
    return formats;
}

// Dereferences the search result directly, so every ExportFormat value must have an entry in
// allFormats().
const FormatInfo& formatInfo(ExportFormat format) {
    const QList<FormatInfo>& formats = allFormats();
    return *std::find_if(formats.begin(), formats.end(),
                         [format](const FormatInfo& info) { return info.format == format; });
}

std::optional<ExportFormat> formatByBatchName(const QString& name) {
    for (const FormatInfo& info : allFormats()) {
        // FoxPro has an empty batch name, and this test keeps an empty argument from selecting it;
        // "DBF" gives Dbase.
        if (!info.batchName.isEmpty() && info.batchName.compare(name, Qt::CaseInsensitive) == 0)
            return info.format;
    }
    return std::nullopt;
}

} // namespace els::exports
