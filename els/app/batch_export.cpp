/*
 * Runs the export command from its arguments to an exit status. The format and output are settled
 * first, then the server request or the input files, then the data is opened, the output checked
 * and the events written. Each stage returns its own failure status at once, so nothing is
 * exported until all the earlier checks have passed.
 */
#include "batch_export.h"

#include "historian_batch.h"

#include <export/exporter.h>
#include <reader/batch_inputs.h>
#include <system_paths/system_paths.h>

#include <QDir>
#include <QFileInfo>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace els::app {

namespace {

// libxlsxwriter tells its failures on stderr in its own words; the command says one line.
class QuietStderr {
public:
    QuietStderr() : saved_(::dup(STDERR_FILENO)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        // stderr is redirected only if a copy of it was saved, since otherwise the destructor
        // could not bring it back.
        if (saved_ >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStderr() {
        // Text still buffered has to go out while stderr points to /dev/null, or it would appear
        // after the restore.
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    // A copy would restore and close the same descriptor a second time.
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

QString formatNames() {
    QStringList names;
    for (const exports::FormatInfo& info : exports::allFormats()) {
        // A format with an empty batchName is not offered on the command line.
        if (!info.batchName.isEmpty())
            names.append(info.batchName);
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

int runExportCommand(int argc, char** argv) {
    talisk::SystemPaths paths;
    const QStringList arguments = paths.arguments(argc, argv, 2, {QStringLiteral("--select")});
    if (arguments.size() < 3)
        return failBatch(kBatchUsage,
                         QStringLiteral("Вызов: els --export ФОРМАТ ФАЙЛ_ВЫВОДА ФАЙЛ.ksl... "
                                        "(или --db СЕРВЕР --site ПЛОЩАДКА --from ДЕНЬ "
                                        "[--to ДЕНЬ]) [--select \"УСЛОВИЕ\"], ФОРМАТ: %1.")
                             .arg(formatNames()));
    const auto format = exports::formatByBatchName(arguments[0]);
    if (!format)
        return failBatch(kBatchUsage, QStringLiteral("Неизвестный формат \"%1\": нужен один из %2.")
                                          .arg(arguments[0], formatNames()));
    // The raw argument is used because the exporter needs the file name's bytes as well as its
    // path. argv[3] is arguments[1], so the inputs start at index 2.
    const talisk::SystemPaths::Output out = paths.output(argv[3]);
    QStringList rest = arguments.mid(2);
    int status = kBatchDone;
    const auto fromServer = takeBatchHistorianRequest(rest, status);
    // The status tells a failure, not the empty optional: no request with kBatchDone means that
    // the events come from files.
    if (status != kBatchDone)
        return status;
    auto inputs = parseBatchInputs(rest, fromServer.has_value());
    if (!inputs)
        return failBatch(kBatchUsage, inputs.error().message);

    const QString tempDir = QDir::tempPath();
    BatchData data;
    if (status = openBatchData(fromServer, *inputs, tempDir, MergeWhen::Needed, data);
        status != kBatchDone)
        return status;
    // The inputs and the opened database are passed along so that the output is checked against
    // what is being read, before any writing.
    if (auto st = exports::checkReplaceable(
            out.path, inputs->files + QStringList{data.databasePath}, out.bytes);
        !st) {
        // The message of a file that cannot be deleted (Io) does not name it; that of the
        // protocol itself does.
        const bool named = st.error().code != dbengine::ErrorCode::Io;
        return failBatch(kBatchFailed,
                         named ? st.error().message
                               : QStringLiteral("%1: %2").arg(QFileInfo(out.path).fileName(),
                                                              st.error().message));
    }
    // The lambda limits the life of `quiet`: stderr is restored before failBatch() reports below.
    auto done = [&] {
        const QuietStderr quiet;
        exports::ExportOptions options;
        options.targetBytes = out.bytes;
        // Days whose rows come in order are read as they stand, without a merge file.
        return exports::exportEvents(
            *format,
            {data.databasePath, data.query, data.days, [&] { return data.mergeDays(tempDir); }},
            out.path, options);
    }();
    if (!done)
        return failBatch(kBatchFailed, done.error().message);
    // An export can end without an error and still be incomplete; it gets a status of its own,
    // apart from kBatchFailed.
    if (!done->complete())
        return failBatch(kBatchSheetFull, done->shortfallMessage());
    return kBatchDone;
}

} // namespace els::app
