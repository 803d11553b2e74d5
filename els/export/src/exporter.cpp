#include "export/exporter.h"

#include "row_feed.h"
#include "scratch_place.h"
#include "source_rows.h"
#include "table_writer.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace els::exports {

using dbengine::Error;
using dbengine::ErrorCode;
using dbengine::makeError;
using dbengine::Result;
using dbengine::Status;

QString ExportResult::shortfallMessage() const {
    return QStringLiteral("Слишком много данных. Сохраненно %1 записей из %2.")
        .arg(written)
        .arg(total);
}

namespace {

QString cannotDeleteMessage() {
    return QStringLiteral("Невозможно удалить существующий файл. Возможно, он используется "
                          "другим приложением.");
}

// Whether two paths name one file (through links, other spellings or hard links too).
bool sameFile(const QByteArray& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

Status checkReplaceable(const QString& path, const QStringList& keep, const QByteArray& bytes) {
    const QFileInfo info(path);
    const QByteArray system = bytes.isEmpty() ? QFile::encodeName(path) : bytes;
    struct stat there {};
    if (::lstat(system.constData(), &there) != 0)
        return {};
    for (const QString& kept : keep) {
        if (sameFile(system, kept))
            return makeError(ErrorCode::AlreadyExists,
                             QStringLiteral("Файл \"%1\" — это протокол, из которого идёт "
                                            "выгрузка: выберите для неё другое имя.")
                                 .arg(info.fileName()));
    }
    // The new file takes the old one's place by a rename in its folder.
    if (S_ISDIR(there.st_mode) ||
        ::access(QFile::encodeName(info.absolutePath()).constData(), W_OK | X_OK) != 0)
        return makeError(ErrorCode::Io, cannotDeleteMessage());
    return {};
}

QString tableNameOf(const QString& target) {
    const QString name = QFileInfo(target).fileName();
    return name.left(name.indexOf(QLatin1Char('.')));
}

namespace {

std::unique_ptr<TableWriter> writerFor(ExportFormat format, const ExportOptions& options,
                                       const QString& target, const ScratchPlace& scratch) {
    switch (format) {
    case ExportFormat::Sqlite:
        return makeSqliteWriter();
    case ExportFormat::Dbase:
    case ExportFormat::FoxPro:
        return makeDbfWriter();
    case ExportFormat::Excel:
        return makeXlsxWriter(options.sheetRows, tableNameOf(target), scratch.folder());
    }
    return nullptr;
}

// Reports percent steps of a count, each once.
class Progress {
public:
    Progress(const ProgressFn& report, qint64 total) : report_(report), total_(total) {}
    void operator()(qint64 done) {
        if (!report_)
            return;
        const int percent = int(std::min<qint64>(100, done * 100 / std::max<qint64>(total_, 1)));
        if (percent != shown_)
            report_(shown_ = percent);
    }

private:
    const ProgressFn& report_;
    qint64 total_;
    int shown_ = -1;
};

// A failure of the target, with its file name, as one sentence.
Error notWritten(const QString& target, const Error& error) {
    QString why = error.message;
    if (!why.endsWith(QLatin1Char('.')))
        why.append(QLatin1Char('.'));
    return makeError(
        error.code,
        QStringLiteral("Файл \"%1\" не записан: %2").arg(QFileInfo(target).fileName(), why));
}

// One run of the rows into a new file in a scratch place of its own, put in place at the end;
// nothing when the run in written order met a row out of the query's order (its file goes
// with its scratch place).
Result<std::optional<ExportResult>> writeRun(SourceRows& rows, RunOrder order, ExportFormat format,
                                             const SourceSummary& summary, const QString& target,
                                             const ExportOptions& options) {
    auto scratch = ScratchPlace::create(target);
    if (!scratch)
        return scratch.error();
    std::unique_ptr<TableWriter> writer = writerFor(format, options, target, **scratch);
    const QString built =
        (*scratch)->filePath(QStringLiteral("events.") + formatInfo(format).suffix);
    if (auto st = writer->create(built, summary); !st)
        return notWritten(target, st.error());
    RowFeed feed(rows, order);

    ExportResult result;
    Progress progress(options.progress, summary.rows);
    progress(0);
    const qint64 capacity = writer->capacity();
    SourceRow row;
    for (;;) {
        auto more = feed.next(row);
        if (!more)
            return more.error();
        if (feed.wentOutOfOrder())
            return std::optional<ExportResult>();
        if (!*more)
            break;
        ++result.total;
        // A full sheet keeps what it holds; the rest is only counted.
        if (result.written == capacity)
            continue;
        if (auto st = writer->write(row, result.written + 1); !st)
            return notWritten(target, st.error());
        ++result.written;
        progress(result.written);
    }
    if (auto st = writer->finish(); !st)
        return notWritten(target, st.error());
    const QByteArray finalName =
        options.targetBytes.isEmpty() ? QFile::encodeName(target) : options.targetBytes;
    if (auto st = (*scratch)->install(built, target, finalName, writer->isDatabase()); !st)
        return st.error();
    progress(summary.rows);
    return std::optional(result);
}

} // namespace

Result<ExportResult> exportEvents(ExportFormat format, const ExportSource& source,
                                  const QString& target, const ExportOptions& options) {
    auto rows = SourceRows::open(source);
    if (!rows)
        return rows.error();
    SourceSummary summary;
    // The rows are counted only for a progress shown.
    if (options.progress) {
        auto counted = rows->count();
        if (!counted)
            return counted.error();
        summary.rows = *counted;
    }
    // Only a workbook needs to know the references first: its columns name them.
    if (format == ExportFormat::Excel) {
        auto references = rows->valueReferences();
        if (!references)
            return references.error();
        summary.valueReferences = std::move(references).value();
    }
    auto written = writeRun(*rows, RunOrder::Written, format, summary, target, options);
    if (!written)
        return written.error();
    if (*written)
        return **written;
    // The engine sorts the rows; the days' in their merged file, which holds the same rows in
    // the same order, so it is neither counted again nor read once more as written.
    std::optional<SourceRows> merged;
    if (!source.days.isEmpty()) {
        auto path = source.merged();
        if (!path)
            return path.error();
        auto opened = SourceRows::open({*path, source.query});
        if (!opened)
            return opened.error();
        merged.emplace(std::move(opened).value());
    }
    // A sorted run never goes out of order: it always gives a result.
    auto sorted =
        writeRun(merged ? *merged : *rows, RunOrder::Sorted, format, summary, target, options);
    if (!sorted)
        return sorted.error();
    return sorted->value();
}

} // namespace els::exports
