// The Excel workbook: a real .xlsx written by libxlsxwriter in constant-memory mode (each row
// goes to disk when the next begins), with the date and time of each event in one date cell.

#include "table_writer.h"

#include "file_errors.h"

#include <QDate>
#include <QFile>

#include <cerrno>
#include <string>
#include <vector>
#include <xlsxwriter.h>

namespace els::exports {

namespace {

using dbengine::ErrorCode;
using dbengine::makeError;
using dbengine::Status;

// The fixed columns; kFirstValueN, 5, is the first of those that create() adds per reference.
// kDateTime is 0, which leaves 0 free to mean no column in valueColumn_.
enum Column : lxw_col_t { kDateTime, kEvent, kReference, kDescription, kValue, kFirstValueN };

// Julian days of 1 January and 1 March 1900: Excel's day 1, and the first day after the
// 29 February 1900 that Excel counts although it never was.
constexpr qint64 kExcelDay1 = 2415021;
constexpr qint64 kExcelMarch1900 = 2415080;

// A worksheet name: no []:*?/\, at most 31 characters, no apostrophe at either end.
QString sheetNameOf(const QString& name) {
    QString sheet;
    for (const QChar c : name)
        sheet.append(QStringLiteral("[]:*?/\\").contains(c) ? QLatin1Char('_') : c);
    // The cut comes before the apostrophes are stripped, as it can leave one at the new end.
    sheet = sheet.left(31);
    while (sheet.startsWith(QLatin1Char('\'')))
        sheet.remove(0, 1);
    while (sheet.endsWith(QLatin1Char('\'')))
        sheet.chop(1);
    return sheet.isEmpty() ? QStringLiteral("Events") : sheet;
}

// Works in the order create(), write() with rising record numbers, finish(). Constant-memory mode
// keeps just the current row, so cells of an earlier row can no longer be set. The object owns the
// workbook until it is closed; the sheet and the format belong to the workbook and go with it.
class XlsxWriter final : public TableWriter {
public:
    XlsxWriter(qint64 sheetRows, const QString& sheetName, const QString& scratchFolder)
        : sheetRows_(std::min<qint64>(sheetRows, LXW_ROW_MAX)),
          sheetName_(sheetNameOf(sheetName).toUtf8()), tmpdir_(QFile::encodeName(scratchFolder)) {}

    // A workbook still set here was not finished; closing it is also what frees the library's
    // memory.
    ~XlsxWriter() override {
        if (workbook_ != nullptr)
            (void)workbook_close(workbook_); // a failed export: the scratch file goes anyway
    }

    Status create(const QString& path, const SourceSummary& summary) override {
        // Checked before a workbook exists. With 16384 columns to a sheet, 16379 references still
        // fit beside the five fixed columns.
        const qsizetype columns = kFirstValueN + summary.valueReferences.size();
        if (columns > LXW_COL_MAX)
            return makeError(ErrorCode::OutOfRange,
                             QStringLiteral("Значения %1 ссылок не помещаются на лист Excel "
                                            "(столбцов не больше %2).")
                                 .arg(summary.valueReferences.size())
                                 .arg(LXW_COL_MAX));
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = tmpdir_.data();
        workbook_ = workbook_new_opt(QFile::encodeName(path).constData(), &options);
        if (workbook_ == nullptr)
            return failed(LXW_ERROR_MEMORY_MALLOC_FAILED);
        sheet_ = workbook_add_worksheet(workbook_, sheetName_.constData());
        if (sheet_ == nullptr)
            return failed(LXW_ERROR_CREATING_TMPFILE);
        dateFormat_ = workbook_add_format(workbook_);
        format_set_num_format(dateFormat_, "dd.mm.yyyy hh:mm:ss");
        lxw_format* header = workbook_add_format(workbook_);
        format_set_bold(header);

        // For references 3 and 7 the table grows to 8 entries, with 5 at index 3, 6 at index 7 and
        // 0 elsewhere. The references serve as indexes, so they must not be negative; summarise()
        // sees to that.
        for (qsizetype i = 0; i < summary.valueReferences.size(); ++i) {
            const auto reference = static_cast<size_t>(summary.valueReferences[i]);
            if (reference >= valueColumn_.size())
                valueColumn_.resize(reference + 1, 0);
            valueColumn_[reference] = static_cast<lxw_col_t>(kFirstValueN + i);
        }
        // A width of 19 characters is the length of dd.mm.yyyy hh:mm:ss.
        worksheet_set_column(sheet_, kDateTime, kDateTime, 19, nullptr);
        worksheet_set_column(sheet_, kEvent, kEvent, 28, nullptr);
        worksheet_set_column(sheet_, kDescription, kDescription, 28, nullptr);
        worksheet_freeze_panes(sheet_, 1, 0);

        // The value headings follow the same order as the columns given out above, so Value7
        // stands over the column of reference 7. Row 0 has to be filled before the first write(),
        // which moves on to row 1.
        std::vector<std::string> names{"DateTime", "Event", "Reference", "Description", "Value"};
        for (const int reference : summary.valueReferences)
            names.push_back("Value" + std::to_string(reference));
        for (size_t c = 0; c < names.size(); ++c) {
            if (auto rc = worksheet_write_string(sheet_, 0, static_cast<lxw_col_t>(c),
                                                 names[c].c_str(), header);
                rc != LXW_NO_ERROR)
                return failed(rc);
        }
        return {};
    }

    // The row of field names takes one row of the sheet.
    qint64 capacity() const override { return sheetRows_ - 1; }

    Status write(const SourceRow& row, qint64 record) override {
        // Sheet rows count from 0 and the headings take row 0, so the 1-based record number is the
        // row as it stands.
        const auto r = static_cast<lxw_row_t>(record);
        // The first failing cell sets rc and the rest of the row is skipped. Null fields leave
        // their cells empty.
        lxw_error rc = LXW_NO_ERROR;
        if (row.julianDay || row.secondOfDay)
            rc = writeStamp(r, row);
        if (rc == LXW_NO_ERROR && row.event)
            rc = writeText(r, kEvent, *row.event);
        if (rc == LXW_NO_ERROR && row.reference)
            rc = worksheet_write_number(sheet_, r, kReference, *row.reference, nullptr);
        if (rc == LXW_NO_ERROR && row.description)
            rc = writeText(r, kDescription, *row.description);
        if (rc == LXW_NO_ERROR && row.value) {
            rc = worksheet_write_number(sheet_, r, kValue, *row.value, nullptr);
            // The value once more in its reference's own column, where the sheet has one.
            if (rc == LXW_NO_ERROR && row.reference && *row.reference >= 0 &&
                static_cast<size_t>(*row.reference) < valueColumn_.size()) {
                // A 0 here belongs to a reference without a column. The kind of event is not asked
                // again: a value of 12.5 with reference 3 goes into that reference's column
                // whatever the event.
                const lxw_col_t column = valueColumn_[static_cast<size_t>(*row.reference)];
                if (column != 0)
                    rc = worksheet_write_number(sheet_, r, column, *row.value, nullptr);
            }
        }
        if (rc != LXW_NO_ERROR)
            return makeError(
                ErrorCode::Engine,
                QStringLiteral("Запись № %1: %2").arg(record).arg(failed(rc).error().message));
        return {};
    }

    Status finish() override {
        // Cleared so that failed() does not take an errno left by some earlier call for the cause
        // of this failure.
        errno = 0;
        const lxw_error rc = workbook_close(workbook_);
        // workbook_close() frees the workbook on failure too, so the pointer is dropped before rc
        // is looked at; otherwise the destructor would close it twice.
        workbook_ = nullptr;
        if (rc != LXW_NO_ERROR)
            return failed(rc);
        return {};
    }

private:
    // Excel holds a moment as days plus a fraction of a day: 10:15:00 is 36900 / 86400, about
    // 0.427. A missing time counts as midnight. write() calls this with at least one of the two
    // set.
    lxw_error writeStamp(lxw_row_t r, const SourceRow& row) {
        const double time = row.secondOfDay.value_or(0) / 86400.0;
        // A time without a date lies on the engine's zero day, 30 December 1899: Excel's day 0.
        if (!row.julianDay)
            return worksheet_write_number(sheet_, r, kDateTime, time, dateFormat_);
        const qint64 day = *row.julianDay;
        // 1 March 1900 gives 59 + 2 = 61, and 14.02.2009, Julian day 2454877, gives 39858.
        if (day >= kExcelMarch1900)
            return worksheet_write_number(sheet_, r, kDateTime, double(day - kExcelDay1 + 2) + time,
                                          dateFormat_);
        // Before the day that never was, the offset is one less: 1 January gives 1 and 28 February
        // 59, so 60 is not used.
        if (day >= kExcelDay1)
            return worksheet_write_number(sheet_, r, kDateTime, double(day - kExcelDay1 + 1) + time,
                                          dateFormat_);
        // Excel has no days before 1900: such a stamp is kept as text.
        const QDate date = QDate::fromJulianDay(day);
        const int s = row.secondOfDay.value_or(0);
        const QByteArray text = QStringLiteral("%1 %2:%3:%4")
                                    .arg(date.toString(QStringLiteral("dd.MM.yyyy")))
                                    .arg(s / 3600, 2, 10, QLatin1Char('0'))
                                    .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                                    .arg(s % 60, 2, 10, QLatin1Char('0'))
                                    .toUtf8();
        return worksheet_write_string(sheet_, r, kDateTime, text.constData(), nullptr);
    }

    // The library wants a zero-terminated string, which a view into the source row need not be;
    // text_ holds that copy and keeps its buffer between calls.
    lxw_error writeText(lxw_row_t r, lxw_col_t column, QByteArrayView text) {
        text_.assign(text.data(), static_cast<size_t>(text.size()));
        return worksheet_write_string(sheet_, r, column, text_.c_str(), nullptr);
    }

    Status failed(lxw_error rc) const {
        // Taken first, as building the message may change errno. A system error from the list
        // below outranks rc, since it names the cause more closely than the library's code.
        const int error = errno;
        // A full disk or a refused write shows up as a failed file operation.
        if (error == ENOSPC || error == EDQUOT || error == EACCES || error == EROFS || error == EIO)
            return makeError(
                ErrorCode::Io,
                QStringLiteral("ошибка записи книги Excel: %1").arg(systemErrorText(error)));
        return makeError(ErrorCode::Engine, QStringLiteral("ошибка записи книги Excel: %1")
                                                .arg(QString::fromUtf8(lxw_strerror(rc))));
    }

    qint64 sheetRows_;
    QByteArray sheetName_;
    QByteArray tmpdir_;
    lxw_workbook* workbook_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* dateFormat_ = nullptr;
    std::vector<lxw_col_t> valueColumn_; // per reference number; 0 for none
    std::string text_;
};

} // namespace

// Touches no file yet; that begins with create().
std::unique_ptr<TableWriter> makeXlsxWriter(qint64 sheetRows, const QString& sheetName,
                                            const QString& scratchFolder) {
    return std::make_unique<XlsxWriter>(sheetRows, sheetName, scratchFolder);
}

} // namespace els::exports
