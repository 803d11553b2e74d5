/*
 * Draws the event graph to a picture or PDF file from the command line, without a display.
 * runGraphBatch() sets up Qt first, then settles the output name, takes the server request and
 * lets parseRequest() check the rest. The data is then opened and read into an event set, which is
 * drawn with the viewer's settings, either by writePdf() or as an image that is saved. The helpers
 * return an error text, empty on success, and runGraphBatch() turns it into a message and an exit
 * status.
 */
#include "batch_graph.h"

#include "historian_batch.h"

#include <graph/page_output.h>
#include <reader/batch_inputs.h>
#include <reader/protocol_reader.h>
#include <reader/selection_query.h>
#include <reader/settings_file.h>
#include <system_paths/system_paths.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>
#include <cstring>
#include <optional>

namespace els::app {

namespace {

struct GraphRequest {
    QString output;
    QString format;            // png, bmp or pdf
    std::optional<QSize> size; // none: from the settings
    QString condition;
    QStringList files;
};

// The command line after "--graph"; an error text when it is wrong.
QString parseRequest(const QStringList& args, GraphRequest& r, bool fromServer) {
    // The first argument that is neither a key nor a key's value is the output, and later ones are
    // inputs. Keys may stand anywhere between them, and a repeated key overrides the earlier one.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--size") || a == QStringLiteral("--select")) {
            if (i + 1 >= args.size())
                return QStringLiteral("После ключа %1 нет значения.").arg(a);
            // The value is taken whatever it looks like, so a condition that starts with "--" is
            // not mistaken for a key.
            const QString value = args[++i];
            if (a == QStringLiteral("--select")) {
                r.condition = value.trimmed();
                if (r.condition.isEmpty())
                    return QStringLiteral("Условие отбора после --select пусто.");
                continue;
            }
            // Both the Latin and the Cyrillic x are accepted between the sides. At most six digits
            // keep each side within an int: 999999 is the largest.
            static const QRegularExpression re(QStringLiteral("^([0-9]{1,6})[xXхХ]([0-9]{1,6})$"));
            const auto m = re.match(value.trimmed());
            if (!m.hasMatch())
                return QStringLiteral("Размер рисунка \"%1\" задан неверно: нужно ШИРИНАxВЫСОТА, "
                                      "например 1024x768.")
                    .arg(value);
            r.size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        } else if (a.startsWith(QStringLiteral("--"))) {
            return QStringLiteral("Неизвестный ключ %1.").arg(a);
        } else if (r.output.isEmpty()) {
            r.output = a;
        } else {
            r.files.append(a);
        }
    }
    if (r.output.isEmpty() || (r.files.isEmpty() && !fromServer))
        return QStringLiteral("Нужно: els --graph РИСУНОК.png|.bmp|.pdf [--size ШxВ] ФАЙЛ.ksl... "
                              "[--select \"УСЛОВИЕ\"]");
    // Events come either from the server or from files, never from both.
    if (fromServer && !r.files.isEmpty())
        return filesWithServerMessage(r.files.front());
    // Only the part after the last dot counts, in any case: "day.1.PNG" gives png.
    r.format = QFileInfo(r.output).suffix().toLower();
    if (r.format != QStringLiteral("png") && r.format != QStringLiteral("bmp") &&
        r.format != QStringLiteral("pdf"))
        return QStringLiteral("Файл \"%1\" не задан как .png, .bmp или .pdf.").arg(r.output);
    // This has to come before the size checks, or a PDF request with a bad size would get a
    // message about pixels.
    if (r.format == QStringLiteral("pdf") && r.size)
        return QStringLiteral("Ключ --size задает размер рисунка; страница PDF — лист A4.");
    if (r.size && (r.size->width() < kMinCopySide || r.size->height() < kMinCopySide))
        return QStringLiteral("Рисунок должен быть не меньше %1x%1 пикселей.").arg(kMinCopySide);
    if (r.size && !graph::canMakePicture(*r.size))
        return QStringLiteral("Рисунок %1x%2 слишком велик.")
            .arg(r.size->width())
            .arg(r.size->height());
    return {};
}

// The PDF page: an A4 sheet across, with the printer settings.
QString writePdf(const QString& path, const EventSet& set, const PageSettings& page,
                 const graph::PlaceholderValues& values) {
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure before
    // that leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    {
        // The writer holds a pointer to `file`; the block ends its life before the file is flushed
        // and committed.
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("График событий"));
        writer.setCreator(QStringLiteral("Talisk Report Viewer"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                         QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
        if (!graph::drawPrintedPage(writer, set, page, values)) {
            file.cancelWriting();
            return QStringLiteral("страница не нарисована");
        }
    }
    // QSaveFile's commit takes no notice of a failure of its last flush: flush first.
    if (!file.flush() || !file.commit()) {
        // The reason is read first because cancelWriting() puts an error of its own in the file.
        const QString why = graph::writeErrorText(file);
        file.cancelWriting();
        return why;
    }
    return {};
}

// Why a file could not be written, in the operator's words where the cause is plain.
QString reasonNotWritten(const QString& path, const QString& systemText) {
    // The folder is examined only after a write has failed. Its existence is tested first, since a
    // missing folder is not writable either and would get the wrong reason.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.isDir())
        return QStringLiteral("папки \"%1\" нет").arg(folder.filePath());
    if (!folder.isWritable())
        return QStringLiteral("нет права на запись в папку \"%1\"").arg(folder.filePath());
    return systemText;
}

} // namespace

// Looks only at the raw arguments, so it can be called before any Qt application object exists.
bool isGraphBatch(int argc, char** argv) {
    return argc >= 2 && std::strcmp(argv[1], "--graph") == 0;
}

int runGraphBatch(int argc, char** argv) {
    // The outcome is one line: Qt's own notes (such as a missing runtime folder under cron)
    // stay out of it; its critical messages still show.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    // No display: pictures are drawn off screen, fonts come from fontconfig.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform is chosen when this object is built, so the variable must be set before it,
    // while the font calls below need the object to exist. Qt may also remove its own options from
    // argc and argv; all later code reads the same shortened list.
    QGuiApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"),
                              QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    talisk::SystemPaths paths;
    QStringList args = paths.arguments(argc, argv, 2, {QStringLiteral("--select")});
    // The picture is written through Qt, which can reach a folder of any name but can give a
    // file only a name of UTF-8 text.
    for (int i = 2; i < argc; ++i) {
        // Finds the output by the rule parseRequest() uses, skipping keys and their values. For
        // "--graph --size 800x600 out.png a.ksl" it skips i = 2 and 3 and stops at 4, which is
        // args[2]. The test i > 2 keeps "--graph" itself from being looked at as a key.
        const bool value = i > 2 && (std::strcmp(argv[i - 1], "--size") == 0 ||
                                     std::strcmp(argv[i - 1], "--select") == 0 ||
                                     isHistorianKey(QString::fromLocal8Bit(argv[i - 1])));
        if (value || std::strncmp(argv[i], "--", 2) == 0)
            continue;
        const QByteArray raw(argv[i]);
        if (!talisk::SystemPaths::carriedAsText(raw)) {
            const talisk::SystemPaths::Output out = paths.output(raw);
            // If encoding the path does not give back the same bytes, Qt would create a file under
            // another name than the one asked for.
            if (out.bytes != QFile::encodeName(out.path))
                return failBatch(kBatchUsage,
                                 QStringLiteral("Имя рисунка \"%1\" не в кодировке UTF-8: "
                                                "дайте рисунку другое имя.")
                                     .arg(QFileInfo(out.path).fileName()));
            // Done before `args` is handed on, while args[i - 2] still corresponds to argv[i].
            args[i - 2] = out.path;
        }
        // Only the output is written through Qt, so the arguments after it need no such check.
        break;
    }

    int status = kBatchDone;
    const auto fromServer = takeBatchHistorianRequest(args, status);
    if (status != kBatchDone)
        return status;
    GraphRequest request;
    if (const QString error = parseRequest(args, request, fromServer.has_value()); !error.isEmpty())
        return failBatch(kBatchUsage, error);

    // Several files are merged as the window merges them; the merge file lives with `data`.
    BatchData data;
    if (status = openBatchData(fromServer, {request.files, request.condition}, QDir::tempPath(),
                               MergeWhen::Always, data);
        status != kBatchDone)
        return status;
    auto events = readEvents(data.databasePath, data.query);
    if (!events)
        return failBatch(kBatchFailed, events.error().message);
    // A reference into what `events` holds, so `events` has to live until the drawing is done.
    const EventSet& set = **events;
    QString settingsError;
    const ViewerSettings settings =
        readViewerSettings(IniFile::read(settingsFilePath(), &settingsError));
    // Unreadable settings are reported but do not stop the command; it draws with what
    // readViewerSettings() returned.
    if (!settingsError.isEmpty())
        std::fprintf(stderr, "els: %s\n", settingsError.toUtf8().constData());
    const graph::PlaceholderValues values =
        graph::placeholderValues(SelectionState{}, set.firstDate(), set.firstTime(), set.lastDate(),
                                 set.lastTime(), QLocale::system());

    QString error;
    if (request.format == QStringLiteral("pdf")) {
        error = writePdf(request.output, set, settings.printer, values);
    } else {
        QSize size = request.size.value_or(QSize());
        if (!request.size) {
            const CopyTarget& t = settings.copyTarget;
            // The stored sides are used together or not at all: if one is below the minimum, both
            // defaults apply.
            const bool stored = t.width >= kMinCopySide && t.height >= kMinCopySide;
            size = stored ? QSize(t.width, t.height) : QSize(kDefaultCopyWidth, kDefaultCopyHeight);
        }
        const QImage picture = graph::drawCopyPicture(set, settings.copy, values, size, Qt::white);
        // A size from the settings has not been through canMakePicture(), which parseRequest()
        // asks only for --size, so a picture that could not be made is caught here.
        if (picture.isNull())
            return failBatch(kBatchFailed, copyPictureTooLargeMessage());
        error = graph::savePicture(picture, request.output);
    }
    // Both branches leave their error text here, and reasonNotWritten() replaces it when the
    // folder explains the failure.
    if (!error.isEmpty())
        return failBatch(kBatchFailed,
                         QStringLiteral("Файл \"%1\" не записан: %2")
                             .arg(request.output, reasonNotWritten(request.output, error)));
    return kBatchDone;
}

} // namespace els::app
