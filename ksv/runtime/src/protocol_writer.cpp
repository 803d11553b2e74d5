/*
 * Keeps the run's events in one database file per day, in a folder derived from the project's
 * path. AnalSbrosFile opens or creates today's file when a run starts, CheckDayChange moves to a
 * new day's, and Close ends the writing; in between MkSbros and MkAcknowledgement add rows to the
 * file in open_. Rows written between BeginValueBatch and EndValueBatch share one transaction.
 * Failures come back as text, empty for success, while troubles that do not stop the writing go to
 * the notice hook. A damaged day file is set aside under another name, not deleted.
 */
#include "runtime/protocol_writer.h"

#include <dbengine/files.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace ksv::runtime {

namespace schema = protocol_schema;
using dbengine::Database;
using dbengine::FieldDef;
using dbengine::TableDef;

namespace {

TableDef ProtocolTableDef() {
    return {schema::kProtocolTable,
            {FieldDef::dateTime(schema::kEventDate), FieldDef::dateTime(schema::kEventTime),
             FieldDef::text(schema::kEvent, kEventTextSize, true),
             FieldDef::integer(schema::kFrame), FieldDef::integer(schema::kDevice),
             FieldDef::integer(schema::kReference),
             FieldDef::text(schema::kDescription, kDescriptionSize, false),
             FieldDef::single(schema::kEventValue)}};
}

TableDef ReferencesTableDef() {
    return {schema::kReferencesTable,
            {FieldDef::text(schema::kDescription, kDescriptionSize, true),
             FieldDef::boolean(schema::kVisible), FieldDef::integer(schema::kPos)}};
}

dbengine::OpenOptions ProtocolOpenOptions() {
    dbengine::OpenOptions options;
    // The same setting MkSbrosFile creates the file with.
    options.fullSync = true;
    return options;
}

// Paths that differ only in letter case count as one file, so they cause no change of day.
bool SamePath(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// What is said of an event that finds no protocol file open.
QString NotWrittenText(const QString& eventText) {
    return QStringLiteral("Файл протокола не открыт: событие \"%1\" не записано.").arg(eventText);
}

// The 16-bit "Frame", "Device", "Reference" and "Pos" fields.
bool FitsSmallInt(int number) {
    // 32767 still fits, 32768 does not.
    return number >= std::numeric_limits<std::int16_t>::min() &&
           number <= std::numeric_limits<std::int16_t>::max();
}

// Errors that say the file at the day's path is no protocol database that can be written.
bool IsDamaged(const dbengine::Error& error) {
    // These codes make Prepare set the file aside and begin a new one. With any other error the
    // file stays where it is and the error is returned.
    switch (error.code) {
    case dbengine::ErrorCode::Corrupt:
    case dbengine::ErrorCode::NotADatabase:
    case dbengine::ErrorCode::UnknownTable:
        return true;
    default:
        return false;
    }
}

// "5, 7, 9" or "5-9" runs of numbers, the first few of them.
QString NumberRuns(const std::vector<int>& numbers) {
    constexpr std::size_t kShownRuns = 5;
    QStringList runs;
    std::size_t i = 0;
    std::size_t runCount = 0;
    while (i < numbers.size()) {
        std::size_t j = i;
        // Expects ascending numbers: 5, 6, 7, 9 gives "5–7, 9", and two neighbours already make a
        // run.
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) {
            ++j;
        }
        if (runCount < kShownRuns) {
            runs.append(j == i ? QString::number(numbers[i])
                               : QStringLiteral("%1–%2").arg(numbers[i]).arg(numbers[j]));
        }
        // Runs past the limit are still counted, though not listed, so that the ellipsis below
        // shows that more follow.
        ++runCount;
        i = j + 1;
    }
    if (runCount > kShownRuns) {
        runs.append(QStringLiteral("…"));
    }
    return runs.join(QStringLiteral(", "));
}

} // namespace

QString EventText(int code) {
    switch (code) {
    case kEventValueSaved:
        return QStringLiteral("Сохранение значения");
    case kEventProcessStarted:
        return QStringLiteral("Запуск процесса");
    case kEventProcessPaused:
        return QStringLiteral("Приостановка процесса");
    case kEventProcessStopped:
        return QStringLiteral("Завершение процесса");
    case kEventMessageWindowClosed:
        return QStringLiteral("Закрытие окна сообщений");
    default:
        return {};
    }
}

// Cuts the last extension only: "plant.v2.abc" gives the folder "plant.v2" beside the project.
QString ProtocolFolderOf(const QString& projectPath) {
    const QString fileName = QFileInfo(projectPath).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot in first place counts as no extension too; cutting there would leave the parent folder
    // itself.
    if (dot <= 0) {
        // A project file without an extension: the folder cannot take the file's own name.
        return projectPath + QStringLiteral(".protocol");
    }
    // Counted from the end of the path, so dots in folder names play no part: for "plant.abc" the
    // dot is at 5 of 9 characters and 4 are cut.
    return projectPath.left(projectPath.size() - (fileName.size() - dot));
}

// The month comes first: the fifth of March gives a name beginning with 0305.
QString ProtocolFileNameOf(const QDate& date) {
    return date.toString(QStringLiteral("MMddyyyy")) + QStringLiteral(".ksl");
}

// Tells in advance what the writer later does without a word: WriteCodedEvent drops values whose
// numbers do not fit, and AddEventRow cuts texts that are too long. The limits here have to match
// the ones used there.
QStringList ProtocolLimitProblems(const ProjectModel& model, bool testMode) {
    QStringList problems;
    std::vector<int> beyond;
    std::vector<int> longDescriptions;
    for (int i = 1; i <= model.References.count(); ++i) {
        const ReferenceRecord& reference = model.References[i];
        if (!reference.Visible) {
            continue; // a deleted reference is never logged
        }
        // A reference that cannot be logged is not also listed for its long description, which
        // would never be written.
        if (!FitsSmallInt(i)) {
            beyond.push_back(i);
        } else if (reference.Description.size() > kDescriptionSize) {
            longDescriptions.push_back(i);
        }
    }
    if (!beyond.empty()) {
        problems.append(QStringLiteral("Ссылки %1 (всего %2) не записываются в протокол: номер "
                                       "ссылки больше %3 не помещается в его поле \"Reference\".")
                            .arg(NumberRuns(beyond))
                            .arg(beyond.size())
                            .arg(std::numeric_limits<std::int16_t>::max()));
    }
    if (!longDescriptions.empty()) {
        problems.append(QStringLiteral("Ссылки %1: описание длиннее %2 символов записывается в "
                                       "протокол сокращённым.")
                            .arg(NumberRuns(longDescriptions))
                            .arg(kDescriptionSize));
    }
    std::vector<int> devicesBeyond;
    std::vector<int> longDeviceNums;
    // The 3 stands for the space and the two brackets WriteCodedEvent puts around the factory
    // number. The event text has 19 characters, so 22 are taken off kEventTextSize.
    const int eventRoom = kEventTextSize - static_cast<int>(EventText(kEventValueSaved).size()) - 3;
    for (int i = 1; i <= model.Objects.count(); ++i) {
        const ObjectRecord& object = model.Objects[i];
        if (object.isInterface()) {
            continue;
        }
        if (!FitsSmallInt(i)) {
            devicesBeyond.push_back(i);
        } else if (testMode && object.DeviceNum.trimmed().size() > eventRoom) {
            longDeviceNums.push_back(i);
        }
    }
    if (!devicesBeyond.empty()) {
        problems.append(QStringLiteral("Значения приборов %1 (всего %2) не записываются в "
                                       "протокол: номер прибора больше %3 не помещается в его "
                                       "поле \"Device\".")
                            .arg(NumberRuns(devicesBeyond))
                            .arg(devicesBeyond.size())
                            .arg(std::numeric_limits<std::int16_t>::max()));
    }
    if (!longDeviceNums.empty()) {
        problems.append(QStringLiteral("Приборы %1: заводской номер длиннее %2 символов "
                                       "записывается в протокол сокращённым.")
                            .arg(NumberRuns(longDeviceNums))
                            .arg(eventRoom));
    }
    return problems;
}

ProtocolWriter::ProtocolWriter(const ProjectModel& model, const Clock& clock)
    : model_(model), clock_(clock) {}

// The positions are looked up once per opened file, so adding a row needs no search by name. The
// value's field is passed in because not every file has it under the same name.
ProtocolWriter::EventFields::EventFields(const dbengine::Recordset& rows, const QString& valueField)
    : date(rows.fieldIndex(schema::kEventDate)), time(rows.fieldIndex(schema::kEventTime)),
      event(rows.fieldIndex(schema::kEvent)), frame(rows.fieldIndex(schema::kFrame)),
      device(rows.fieldIndex(schema::kDevice)), reference(rows.fieldIndex(schema::kReference)),
      description(rows.fieldIndex(schema::kDescription)), value(rows.fieldIndex(valueField)) {}

// Gives an empty path on failure, with the reason in error unless that is null. It also creates
// the folder, so a caller that only wants to compare paths has to build the path itself, as
// CheckDayChange does.
QString ProtocolWriter::MkProtocolName(QString* error) {
    const QString projectPath = model_.ProjectFileName.trimmed();
    if (projectPath.isEmpty()) {
        if (error != nullptr) {
            *error = QStringLiteral("Процесс не сохранен на диске: папка протокола неизвестна.");
        }
        return {};
    }
    // The folder is kept together with the project path it came from, so a project saved under
    // another name gets its own folder.
    if (folder_.isEmpty() || folderProjectPath_ != projectPath) {
        folderProjectPath_ = projectPath;
        folder_ = ProtocolFolderOf(projectPath);
    }
    // Succeeds for a folder that is already there, and makes one again that was removed during the
    // run.
    if (!QDir().mkpath(folder_)) {
        if (error != nullptr) {
            // The usual cause, a project folder the user may not write to, is named.
            const QFileInfo parent(QFileInfo(folder_).absolutePath());
            *error =
                parent.isDir() && !parent.isWritable()
                    ? QStringLiteral("Не удалось создать папку протокола \"%1\": папка \"%2\" "
                                     "недоступна для записи.")
                          .arg(folder_, parent.filePath())
                    : QStringLiteral("Не удалось создать папку протокола \"%1\".").arg(folder_);
        }
        return {};
    }
    return QDir(folder_).filePath(ProtocolFileNameOf(clock_.now().date()));
}

// Without an open file the name used for new files is given.
QString ProtocolWriter::valueFieldName() const {
    return open_ ? open_->valueField : schema::kEventValue;
}

void ProtocolWriter::Notice(const QString& text) const {
    if (notice_) {
        notice_(text);
    }
}

dbengine::Result<QString> ProtocolWriter::KeepAside(const QString& path, const QString& why) {
    // The stamp, exact to the second, keeps files set aside at different times from taking the
    // same name.
    const QString stamp = clock_.now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    return dbengine::setAsideDatabaseFiles(path, QStringLiteral("%1.%2-%3").arg(path, why, stamp));
}

// Clears the way for a new file: first a scratch file left from a creation that did not finish,
// then a journal whose database is gone. Returns the reason when one of them cannot be moved.
QString ProtocolWriter::KeepAsideLeftovers(const QString& path) {
    const QString scratch = path + kScratchSuffix;
    if (dbengine::hasDatabaseFiles(scratch)) {
        auto kept = KeepAside(scratch, QStringLiteral("unfinished"));
        if (!kept) {
            return kept.error().message;
        }
        Notice(QStringLiteral("Найден файл \"%1\", оставшийся от прерванного создания файла "
                              "протокола; он сохранён как \"%2\".")
                   .arg(scratch, *kept));
    }
    // A journal left under this name would lie beside the new file and could be taken for its own.
    if (!QFileInfo::exists(path) && (QFileInfo::exists(path + QStringLiteral("-wal")) ||
                                     QFileInfo::exists(path + QStringLiteral("-journal")))) {
        auto kept = KeepAside(path, QStringLiteral("damaged"));
        if (!kept) {
            return kept.error().message;
        }
        Notice(QStringLiteral("В папке протокола найден журнал файла \"%1\" без самого файла; "
                              "он сохранён как \"%2\".")
                   .arg(path, *kept));
    }
    return {};
}

QString ProtocolWriter::RewriteReferences(Database& database) const {
    auto hasReferences = database.hasTable(schema::kReferencesTable);
    // A look-up that fails is treated like a missing table.
    if (!hasReferences || !*hasReferences) {
        return {}; // a file without "References" is used without it
    }
    // One transaction: a reader sees the old list or the new one, never half of it. Errors of
    // single rows are ignored one by one, as the clean-up of this table asks; a transaction
    // that cannot be saved is a failure of the file.
    auto transaction = database.transaction();
    if (!transaction) {
        return transaction.error().message;
    }
    (void)database.clearTable(schema::kReferencesTable);
    auto rows = database.openRecordset(schema::kReferencesTable);
    if (rows) {
        // Numbers beyond the 16-bit "Pos" are said when the project loads.
        const int last =
            std::min<int>(model_.References.count(), std::numeric_limits<std::int16_t>::max());
        // Pos is the reference's own index, so deleted references are written too, with their
        // Visible flag, and the numbering has no shift. Of 40000 references the first 32767 are
        // listed.
        for (int i = 1; i <= last; ++i) {
            const ReferenceRecord& reference = model_.References[i];
            if (!rows->addNew()) {
                continue;
            }
            (void)rows->setValue(schema::kDescription,
                                 reference.Description.left(kDescriptionSize));
            (void)rows->setValue(schema::kVisible, reference.Visible);
            (void)rows->setValue(schema::kPos, i);
            if (!rows->update()) {
                // Drops the half-filled row, so the next addNew starts afresh.
                rows->cancelUpdate();
            }
        }
    }
    const dbengine::Status committed = transaction->commit();
    return committed ? QString() : committed.error().message;
}

// Builds the file under a scratch name and gives it the day's name only when it is complete, so an
// interrupted creation leaves no half-made file at the day's path.
QString ProtocolWriter::MkSbrosFile(const QString& path) {
    if (const QString error = KeepAsideLeftovers(path); !error.isEmpty()) {
        return error;
    }
    // An existing file may hold events, so it is refused here; Prepare moves a damaged one away
    // before it comes to this.
    if (QFileInfo::exists(path)) {
        return QStringLiteral("Файл протокола \"%1\" уже существует.").arg(path);
    }
    const QString scratch = path + kScratchSuffix;
    QString error;
    {
        // The inner block ends the life of the database and its recordset, so the file is closed
        // before it is installed or removed below.
        dbengine::CreateOptions options;
        options.fullSync = true;
        auto db = Database::create(scratch, options);
        if (!db) {
            error = db.error().message;
        } else {
            dbengine::Status status = db->createTable(ProtocolTableDef());
            if (status) {
                status = db->createTable(ReferencesTableDef());
            }
            if (!status) {
                error = status.error().message;
            } else {
                error = RewriteReferences(*db);
            }
            if (error.isEmpty()) {
                // The first row records the creation itself; it goes in last, after both tables
                // and the reference list.
                auto rows = db->openForAppending(schema::kProtocolTable);
                error = rows ? AddEventRow(*rows, EventFields(*rows, schema::kEventValue),
                                           kFileCreatedEventText, clock_.now(), nullptr)
                             : rows.error().message;
            }
        }
    }
    if (error.isEmpty()) {
        const dbengine::Status installed =
            dbengine::installDatabaseFile(scratch, path, dbengine::InstallMode::New);
        if (!installed) {
            error = installed.error().message;
        }
    }
    if (!error.isEmpty()) {
        // The scratch file never held an event of the day's file. A removal that fails too
        // leaves it for the next start, which keeps it aside.
        (void)dbengine::removeDatabaseFiles(scratch);
        return QStringLiteral("Файл протокола \"%1\" не создан: %2").arg(path, error);
    }
    return {};
}

// Opens an existing file and gathers what writing needs: the database, the appending recordset,
// the path and the field positions. A failure at any required step returns the error, which
// Prepare uses to tell a damaged file from other troubles.
dbengine::Result<ProtocolWriter::OpenFile>
ProtocolWriter::ConnectSbrosFile(const QString& path, bool rewriteReferences) {
    auto db = Database::open(path, ProtocolOpenOptions());
    if (!db) {
        return db.error();
    }
    auto protocolDef = db->tableDef(schema::kProtocolTable);
    if (!protocolDef) {
        return protocolDef.error();
    }
    // Reading the events first finds a damaged table before anything is written.
    if (auto read = db->openRecordset(schema::kProtocolTable); !read) {
        return read.error();
    }
    // The events are only added: a recordset that keeps no key per row stays small however
    // long the run.
    auto rows = db->openForAppending(schema::kProtocolTable);
    if (!rows) {
        return rows.error();
    }
    if (rewriteReferences) {
        if (const QString error = RewriteReferences(*db); !error.isEmpty()) {
            // The old list stays; the events can still be written.
            Notice(QStringLiteral("Список ссылок в файле протокола \"%1\" не обновлён: %2")
                       .arg(path, error));
        }
    }
    // A file whose table has the older field gets its values there, so one day's values do not end
    // up in two columns.
    const QString valueField =
        protocolDef->hasField(schema::kOldValue) ? schema::kOldValue : schema::kEventValue;
    // Has to be taken before rows is moved into the result on the next line.
    const EventFields fields(*rows, valueField);
    return OpenFile{std::move(*db), std::move(*rows), path, valueField, fields};
}

QString ProtocolWriter::CreateAndOpen(const QString& path, std::optional<OpenFile>& opened) {
    if (const QString error = MkSbrosFile(path); !error.isEmpty()) {
        return error;
    }
    // The list was written when the file was made just now, so it is not rewritten.
    auto file = ConnectSbrosFile(path, false);
    if (!file) {
        return file.error().message;
    }
    opened.emplace(std::move(*file));
    return {};
}

// A missing file is created, one that opens is used with its reference list renewed, and a damaged
// one is set aside and replaced. The opened argument is filled only on success, so the caller's
// present file is not touched by a failure.
QString ProtocolWriter::Prepare(const QString& path, std::optional<OpenFile>& opened) {
    if (const QString error = KeepAsideLeftovers(path); !error.isEmpty()) {
        return error;
    }
    if (!QFileInfo::exists(path)) {
        return CreateAndOpen(path, opened);
    }
    auto file = ConnectSbrosFile(path, true);
    if (file) {
        opened.emplace(std::move(*file));
        return {};
    }
    if (!IsDamaged(file.error())) {
        return file.error().message;
    }
    // Nothing that was committed is ever deleted: the damaged file moves aside whole.
    auto kept = KeepAside(path, QStringLiteral("damaged"));
    if (!kept) {
        return QStringLiteral("Файл протокола \"%1\" повреждён (%2) и не может быть отложен: %3")
            .arg(path, file.error().message, kept.error().message);
    }
    Notice(QStringLiteral("Файл протокола \"%1\" повреждён (%2). Он сохранён как \"%3\", "
                          "события записываются в новый файл.")
               .arg(path, file.error().message, *kept));
    // The path is free again now, which MkSbrosFile requires.
    return CreateAndOpen(path, opened);
}

QString ProtocolWriter::SwitchToNewDay(const QString& path) {
    std::optional<OpenFile> opened;
    // The new file is made ready before the old one is closed, so there is no moment without a
    // file and a failure costs no events.
    if (const QString error = Prepare(path, opened); !error.isEmpty()) {
        return error; // the open file stays open
    }
    // A failed close of the old file is only a notice, because the new one is ready to take over.
    if (const QString error = Close(); !error.isEmpty()) {
        Notice(error);
    }
    open_ = std::move(opened);
    currentPath_ = path;
    return {};
}

QString ProtocolWriter::AnalSbrosFile() {
    // A run that cannot start its protocol is marked as a write failure as well.
    return NoteFailure(PrepareRun());
}

QString ProtocolWriter::PrepareRun() {
    QString error;
    const QString today = MkProtocolName(&error);
    if (today.isEmpty()) {
        return error;
    }
    // Forgets the last attempt at a day change, so the one-minute wait and the already reported
    // error do not carry over into this run.
    dayChangeTriedAt_ = {};
    dayChangeError_.clear();
    // An open file with today's path does not enter here: it is closed and opened again below,
    // which renews its reference list.
    if (isOpen() && !SamePath(today, open_->path)) {
        // A run resumed on a later day: as at midnight, the open file serves until the new
        // day's file can be made.
        if (const QString failed = SwitchToNewDay(today); !failed.isEmpty()) {
            // Stamped as an attempt, so CheckDayChange waits a minute before trying again and does
            // not repeat the same text.
            dayChangeTriedAt_ = clock_.now();
            dayChangeError_ = failed;
            Notice(QStringLiteral("%1 События записываются в \"%2\".").arg(failed, open_->path));
        }
        // Empty even after a failed switch: the run goes on with the older file.
        return {};
    }
    if (const QString closed = Close(); !closed.isEmpty()) {
        Notice(closed);
    }
    // Set before the file is opened, so it names the intended file even when opening fails.
    currentPath_ = today;
    if (const dbengine::Status writable = dbengine::checkCanSave(today); !writable) {
        // A project in a read-only place: said plainly rather than as a failed open.
        return QStringLiteral("Протокол не может быть записан. %1").arg(writable.error().message);
    }
    std::optional<OpenFile> opened;
    error = Prepare(today, opened);
    if (!error.isEmpty()) {
        return error;
    }
    open_ = std::move(opened);
    return {};
}

// Called after every pass, so the usual case compares two paths without touching the disk. An
// empty result means nothing new to report, not that the day has changed.
QString ProtocolWriter::CheckDayChange() {
    if (!isOpen()) {
        return {};
    }
    const QString projectPath = model_.ProjectFileName.trimmed();
    // The kept folder serves while the project path is the same; otherwise it is worked out
    // without being created.
    const QString folder =
        folderProjectPath_ == projectPath ? folder_ : ProtocolFolderOf(projectPath);
    const QDateTime now = clock_.now();
    const QString today = QDir(folder).filePath(ProtocolFileNameOf(now.date()));
    if (SamePath(today, open_->path)) {
        return {};
    }
    constexpr qint64 kRetrySeconds = 60;
    // An attempt that failed at 00:00:05 holds off one at 00:00:40 but not one at 00:01:05. The
    // absolute value lets a clock set back by hours try at once instead of waiting for the old
    // time to come round.
    if (dayChangeTriedAt_.isValid() && std::abs(dayChangeTriedAt_.secsTo(now)) < kRetrySeconds) {
        return {};
    }
    dayChangeTriedAt_ = now;
    QString error;
    // Called only now, since it may create the folder; its error, if there is one, is handled like
    // a failed switch.
    const QString path = MkProtocolName(&error);
    if (!path.isEmpty()) {
        error = SwitchToNewDay(path);
    }
    if (error.isEmpty()) {
        dayChangeTriedAt_ = {};
        dayChangeError_.clear();
        return {};
    }
    if (error == dayChangeError_) {
        return {}; // said already; tried again every minute
    }
    dayChangeError_ = error;
    return QStringLiteral("%1 События записываются в \"%2\", новая попытка через минуту.")
        .arg(error, open_->path);
}

QString ProtocolWriter::MkSbros(int code, int frame, int device, int reference, float value) {
    return NoteFailure(WriteCodedEvent(code, frame, device, reference, value));
}

QString ProtocolWriter::NoteFailure(QString error) {
    // A later success does not take the mark away.
    if (!error.isEmpty()) {
        writeFailed_ = true;
    }
    return error;
}

QString ProtocolWriter::WriteCodedEvent(int code, int frame, int device, int reference,
                                        float value) {
    // The bound itself is still written: -273.0 passes, -273.1 does not. These silent cases come
    // before the check for an open file, so a value that would not be stored anyway is not
    // reported as lost.
    if (code == kEventValueSaved && value < -273.0F) {
        return {}; // the no-value marker never reaches the file
    }
    if (code == kEventValueSaved &&
        !(FitsSmallInt(frame) && FitsSmallInt(device) && FitsSmallInt(reference))) {
        return {}; // said when the project loaded (ProtocolLimitProblems)
    }
    if (!open_) {
        return NotWrittenText(EventText(code));
    }
    const QDateTime now = clock_.now();
    if (code != kEventValueSaved) {
        // Events of the run as a whole carry no numbers, so those fields are left unset.
        return WriteEvent(EventText(code), now, nullptr);
    }
    QString eventText = EventText(kEventValueSaved);
    // In test mode the event text becomes "Сохранение значения (1234)" for a device with the
    // number 1234; a blank number adds no brackets.
    if (testMode_ && model_.Objects.isValidIndex(device)) {
        const QString deviceNum = model_.Objects[device].DeviceNum.trimmed();
        if (!deviceNum.isEmpty()) {
            eventText += QStringLiteral(" (") + deviceNum + QStringLiteral(")");
        }
    }
    ValueFields values{frame, device, reference, QString(), value};
    // The description is taken at the moment of writing. An index of zero or out of range leaves
    // it empty, and the row is written all the same.
    if (reference >= 1 && model_.References.isValidIndex(reference)) {
        values.description = model_.References[reference].Description;
    }
    return WriteEvent(eventText, now, &values);
}

QString ProtocolWriter::MkAcknowledgement(int reference, const QString& login) {
    // An index that names no reference, or one the field cannot hold, writes nothing and reports
    // nothing.
    if (!model_.References.isValidIndex(reference) || reference < 1 || !FitsSmallInt(reference)) {
        return {};
    }
    const ReferenceRecord& record = model_.References[reference];
    const QString eventText =
        kAcknowledgementEventText + QStringLiteral(" (") + login.trimmed() + QLatin1Char(')');
    if (!open_) {
        return NoteFailure(NotWrittenText(eventText));
    }
    // With no value given, the value field stays unset: the row says who acknowledged which
    // reference, not what was measured.
    const ValueFields values{record.Frame, record.Num, reference, record.Description, std::nullopt};
    return NoteFailure(WriteEvent(eventText, clock_.now(), &values));
}

// No transaction is opened yet: WriteEvent does that with the first row, so a poll with nothing
// due for logging leaves the file alone.
void ProtocolWriter::BeginValueBatch() {
    batching_ = true;
    batchError_.clear();
}

QString ProtocolWriter::EndValueBatch() {
    batching_ = false;
    // Takes the error and clears it in one step, so it is reported once.
    QString error = std::exchange(batchError_, QString());
    // Without a first row there is no transaction and nothing to commit. After a failed row
    // WriteEvent has already dropped it, and only the error is left to return.
    if (batch_) {
        if (error.isEmpty()) {
            if (const dbengine::Status committed = batch_->commit(); !committed) {
                error = committed.error().message;
            }
        }
        batch_.reset(); // rolls back what was not committed
        // Called once for the whole batch, and only after the commit, so a listener that reads the
        // file finds the rows there.
        if (error.isEmpty() && eventWritten_) {
            eventWritten_();
        }
    }
    return NoteFailure(error);
}

// Needs an open file; both callers check for one. Outside a batch the error returns at once.
// Inside one the result is empty and the first error is kept for EndValueBatch, so a poll with
// many references gives one report instead of one per row.
QString ProtocolWriter::WriteEvent(const QString& eventText, const QDateTime& now,
                                   const ValueFields* values) {
    if (!batching_) {
        const QString error = AddEventRow(open_->rows, open_->fields, eventText, now, values);
        if (error.isEmpty() && eventWritten_) {
            eventWritten_();
        }
        return error;
    }
    if (!batchError_.isEmpty()) {
        return {}; // the batch has failed already; EndValueBatch says why
    }
    if (!batch_) {
        auto transaction = open_->database.transaction();
        if (!transaction) {
            batchError_ = transaction.error().message;
            return {};
        }
        batch_.emplace(std::move(*transaction));
    }
    if (const QString error = AddEventRow(open_->rows, open_->fields, eventText, now, values);
        !error.isEmpty()) {
        batchError_ = error;
        // Rolls back the rows added earlier in this batch as well: a poll's values are stored
        // together or not at all.
        batch_.reset();
    }
    return {};
}

// Only adding the row, setting the event text and saving it can fail the call; a failure of the
// other fields leaves them unset and the row is still written. A row that was begun is cancelled
// before returning, so the recordset is ready for the next one.
QString ProtocolWriter::AddEventRow(dbengine::Recordset& row, const EventFields& fields,
                                    const QString& eventText, const QDateTime& now,
                                    const ValueFields* values) {
    if (auto status = row.addNew(); !status) {
        return status.error().message;
    }
    (void)row.setDate(fields.date, now.date());
    (void)row.setTime(fields.time, now.time()); // whole seconds
    // A test-mode factory number too long for the field is cut, as said at load.
    if (auto status = row.setText(fields.event, eventText.left(kEventTextSize)); !status) {
        row.cancelUpdate();
        return status.error().message;
    }
    if (values != nullptr) {
        (void)row.setInteger(fields.frame, values->frame);
        (void)row.setInteger(fields.device, values->device);
        (void)row.setInteger(fields.reference, values->reference);
        // A blank description leaves the field null instead of storing spaces.
        if (!values->description.trimmed().isEmpty()) {
            // Cut to the field as said when the project loaded; any other error leaves it null.
            (void)row.setText(fields.description, values->description.left(kDescriptionSize));
        }
        // Absent for acknowledgements, so a stored zero is a reading, not a gap.
        if (values->value) {
            (void)row.setReal(fields.value, *values->value);
        }
    }
    if (auto status = row.update(); !status) {
        row.cancelUpdate();
        return status.error().message;
    }
    return {};
}

QString ProtocolWriter::Close() {
    // An open batch is dropped first, because its transaction belongs to the database closed
    // below; rows not yet committed are rolled back.
    batch_.reset();
    batching_ = false;
    batchError_.clear();
    if (!open_) {
        return {};
    }
    // The result is fetched before the file is let go. Even when closing fails no file stays open,
    // and a second call returns empty.
    const dbengine::Status closed = open_->database.closeChecked();
    open_.reset();
    return closed ? QString() : closed.error().message;
}

} // namespace ksv::runtime
