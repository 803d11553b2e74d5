#include "runtime/protocol_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace ksv::runtime {

namespace schema = protocol_schema;
using dbengine::Database;
using dbengine::FieldDef;
using dbengine::TableDef;

namespace {

TableDef ProtocolTableDef() {
    return {schema::kProtocolTable,
            {FieldDef::dateTime(schema::kEventDate), FieldDef::dateTime(schema::kEventTime),
             FieldDef::text(schema::kEvent, 200, true), FieldDef::integer(schema::kFrame),
             FieldDef::integer(schema::kDevice), FieldDef::integer(schema::kReference),
             FieldDef::text(schema::kDescription, 255, false),
             FieldDef::single(schema::kEventValue)}};
}

TableDef ReferencesTableDef() {
    return {schema::kReferencesTable,
            {FieldDef::text(schema::kDescription, 255, true), FieldDef::boolean(schema::kVisible),
             FieldDef::integer(schema::kPos)}};
}

dbengine::OpenOptions ProtocolOpenOptions() {
    dbengine::OpenOptions options;
    options.fullSync = true;
    return options;
}

bool SamePath(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// Makes a rename inside `folder` durable, so a new day's file survives a power cut.
void SyncFolder(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd); // best effort: the rename itself already happened
        ::close(fd);
    }
}

void RemoveDatabaseFiles(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile::remove(path + QStringLiteral("-journal"));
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

QString ProtocolFolderOf(const QString& projectPath) {
    const QString fileName = QFileInfo(projectPath).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        // A project file without an extension: the folder cannot take the file's own name.
        return projectPath + QStringLiteral(".protocol");
    }
    return projectPath.left(projectPath.size() - (fileName.size() - dot));
}

QString ProtocolFileNameOf(const QDate& date) {
    return date.toString(QStringLiteral("MMddyyyy")) + QStringLiteral(".ksl");
}

ProtocolWriter::ProtocolWriter(const ProjectModel& model, const Clock& clock)
    : model_(model), clock_(clock) {}

QString ProtocolWriter::MkProtocolName(QString* error) {
    const QString projectPath = model_.ProjectFileName.trimmed();
    if (projectPath.isEmpty()) {
        if (error != nullptr) {
            *error = QStringLiteral("Процесс не сохранен на диске: папка протокола неизвестна.");
        }
        return {};
    }
    if (folder_.isEmpty() || folderProjectPath_ != projectPath) {
        folderProjectPath_ = projectPath;
        folder_ = ProtocolFolderOf(projectPath);
    }
    if (!QDir().mkpath(folder_)) {
        if (error != nullptr) {
            *error = QStringLiteral("Не удалось создать папку протокола \"%1\".").arg(folder_);
        }
        return {};
    }
    return QDir(folder_).filePath(ProtocolFileNameOf(clock_.now().date()));
}

QString ProtocolWriter::MkSbrosFile(const QString& path) {
    valueField_ = schema::kEventValue;
    if (QFileInfo::exists(path)) {
        return QStringLiteral("Файл протокола \"%1\" уже существует.").arg(path);
    }
    // The file is built under a scratch name and renamed when complete, so a program killed
    // half way never leaves a protocol file without its tables.
    const QString scratch = path + QStringLiteral(".new");
    RemoveDatabaseFiles(scratch);
    dbengine::CreateOptions options;
    options.fullSync = true;
    auto db = Database::create(scratch, options);
    if (!db) {
        return db.error().message;
    }
    dbengine::Status status = db->createTable(ProtocolTableDef());
    if (status) {
        status = db->createTable(ReferencesTableDef());
    }
    db->close();
    if (!status) {
        RemoveDatabaseFiles(scratch);
        return status.error().message;
    }
    if (!QFile::rename(scratch, path)) {
        RemoveDatabaseFiles(scratch);
        return QStringLiteral("Не удалось создать файл протокола \"%1\".").arg(path);
    }
    SyncFolder(QFileInfo(path).absolutePath());
    return {};
}

void ProtocolWriter::RewriteReferences() {
    auto hasReferences = database_->hasTable(schema::kReferencesTable);
    if (!hasReferences || !*hasReferences) {
        return; // a file without "References" is used without it
    }
    // One transaction: a reader sees the old list or the new one, never half of it. Row
    // errors are ignored one by one, as the clean-up of this table asks.
    auto transaction = database_->transaction();
    (void)database_->clearTable(schema::kReferencesTable);
    auto rows = database_->openRecordset(schema::kReferencesTable);
    if (rows) {
        for (int i = 1; i <= model_.References.count(); ++i) {
            const ReferenceRecord& reference = model_.References[i];
            if (!rows->addNew()) {
                continue;
            }
            (void)rows->setValue(schema::kDescription, reference.Description);
            (void)rows->setValue(schema::kVisible, reference.Visible);
            (void)rows->setValue(schema::kPos, i);
            if (!rows->update()) {
                rows->cancelUpdate();
            }
        }
    }
    if (transaction) {
        (void)transaction->commit(); // a failed rewrite leaves the old list; ignored as above
    }
}

QString ProtocolWriter::OpenDatabase(const QString& path) {
    Close();
    auto db = Database::open(path, ProtocolOpenOptions());
    if (!db) {
        return db.error().message;
    }
    database_.emplace(std::move(*db));
    openPath_ = path;
    return {};
}

QString ProtocolWriter::OpenProtocolTable() {
    RewriteReferences();
    auto protocol = database_->openRecordset(schema::kProtocolTable);
    if (!protocol) {
        Close();
        return protocol.error().message;
    }
    protocol_.emplace(std::move(*protocol));
    return {};
}

QString ProtocolWriter::ConnectSbrosFile(const QString& path) {
    if (const QString error = OpenDatabase(path); !error.isEmpty()) {
        return error;
    }
    if (const QString error = OpenProtocolTable(); !error.isEmpty()) {
        return error;
    }
    return AddEventRow(kFileCreatedEventText, clock_.now(), {});
}

QString ProtocolWriter::OpenExisting(const QString& path) {
    if (const QString error = OpenDatabase(path); !error.isEmpty()) {
        return error;
    }
    auto protocolDef = database_->tableDef(schema::kProtocolTable);
    valueField_ = protocolDef && protocolDef->hasField(schema::kOldValue) ? schema::kOldValue
                                                                          : schema::kEventValue;
    return OpenProtocolTable();
}

QString ProtocolWriter::SwitchToNewDay(const QString& path) {
    QString error;
    if (QFileInfo::exists(path)) {
        // The day's file is there already (the clock was set back): use it as at a start.
        error = OpenExisting(path);
    } else {
        error = MkSbrosFile(path);
        if (error.isEmpty()) {
            error = ConnectSbrosFile(path);
        }
    }
    if (isOpen()) {
        currentPath_ = path;
    }
    return error;
}

QString ProtocolWriter::AnalSbrosFile() {
    QString error;
    const QString today = MkProtocolName(&error);
    if (today.isEmpty()) {
        return error;
    }
    if (isOpen() && !SamePath(today, openPath_)) {
        return SwitchToNewDay(today);
    }
    Close();
    currentPath_ = today;
    if (!QFileInfo::exists(today)) {
        error = MkSbrosFile(today);
        if (!error.isEmpty()) {
            return error;
        }
        return ConnectSbrosFile(today);
    }
    return OpenExisting(today);
}

QString ProtocolWriter::CheckDayChange() {
    if (!isOpen()) {
        return {};
    }
    const QString projectPath = model_.ProjectFileName.trimmed();
    const QString folder =
        folderProjectPath_ == projectPath ? folder_ : ProtocolFolderOf(projectPath);
    const QString today = QDir(folder).filePath(ProtocolFileNameOf(clock_.now().date()));
    if (SamePath(today, openPath_)) {
        return {};
    }
    QString error;
    const QString path = MkProtocolName(&error);
    if (path.isEmpty()) {
        return error;
    }
    return SwitchToNewDay(path);
}

QString ProtocolWriter::MkSbros(int code, int frame, int device, int reference, float value) {
    if (code == kEventValueSaved && value < -273.0F) {
        return {}; // the no-value marker never reaches the file
    }
    if (!protocol_) {
        return QStringLiteral("Файл протокола не открыт: событие \"%1\" не записано.")
            .arg(EventText(code));
    }
    const QDateTime now = clock_.now();
    if (code != kEventValueSaved) {
        return AddEventRow(EventText(code), now, {});
    }
    QString eventText = EventText(kEventValueSaved);
    if (testMode_ && model_.Objects.isValidIndex(device)) {
        const QString deviceNum = model_.Objects[device].DeviceNum.trimmed();
        if (!deviceNum.isEmpty()) {
            eventText += QStringLiteral(" (") + deviceNum + QStringLiteral(")");
        }
    }
    QString description;
    if (reference >= 1 && model_.References.isValidIndex(reference)) {
        description = model_.References[reference].Description;
    }
    return AddEventRow(eventText, now, [&](dbengine::Recordset& row) {
        (void)row.setValue(schema::kFrame, frame);
        (void)row.setValue(schema::kDevice, device);
        (void)row.setValue(schema::kReference, reference);
        if (!description.trimmed().isEmpty()) {
            (void)row.setValue(schema::kDescription, description); // an error leaves it null
        }
        (void)row.setValue(valueField_, value);
    });
}

QString
ProtocolWriter::AddEventRow(const QString& eventText, const QDateTime& now,
                            const std::function<void(dbengine::Recordset&)>& fillValueFields) {
    dbengine::Recordset& row = *protocol_;
    if (auto status = row.addNew(); !status) {
        return status.error().message;
    }
    const QTime time = now.time();
    (void)row.setValue(schema::kEventDate, now.date());
    (void)row.setValue(schema::kEventTime, QTime(time.hour(), time.minute(), time.second()));
    if (auto status = row.setValue(schema::kEvent, eventText); !status) {
        row.cancelUpdate();
        return status.error().message;
    }
    if (fillValueFields) {
        fillValueFields(row);
    }
    if (auto status = row.update(); !status) {
        row.cancelUpdate();
        return status.error().message;
    }
    if (eventWritten_) {
        eventWritten_();
    }
    return {};
}

void ProtocolWriter::Close() {
    protocol_.reset();
    if (database_) {
        database_->close();
    }
    database_.reset();
    openPath_.clear();
}

} // namespace ksv::runtime
