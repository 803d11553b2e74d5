#include "reader/merge.h"

#include "reader/protocol_row.h"
#include "reader/protocol_schema.h"

#include <dbengine/database.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace els {

using dbengine::ErrorCode;
using dbengine::FieldDef;
using dbengine::makeError;
using dbengine::Result;
using dbengine::Status;

const dbengine::TableDef& mergedProtocolTable() {
    static const dbengine::TableDef table{
        schema::kProtocol,
        {FieldDef::text(schema::kEvent, kEventTextSize, true),
         FieldDef::dateTime(schema::kEventDate), FieldDef::dateTime(schema::kEventTime),
         FieldDef::integer(schema::kFrame), FieldDef::integer(schema::kDevice),
         FieldDef::integer(schema::kReference),
         FieldDef::text(schema::kDescription, kDescriptionSize, false),
         FieldDef::dbl(schema::kEventValue)}};
    return table;
}

namespace {

// The empty first suffix stands for the database itself, so one loop removes it together with its
// journal files.
const QStringList kCompanions{QString(), QStringLiteral("-wal"), QStringLiteral("-shm"),
                              QStringLiteral("-journal")};

void removeWithCompanions(const QString& path) {
    for (const QString& suffix : kCompanions)
        QFile::remove(path + suffix); // a failure is left for a later clean-up
}

dbengine::TableDef mergeReferencesTable() {
    return {schema::kReferences,
            {FieldDef::text(schema::kDescription, 255, true), FieldDef::boolean(schema::kVisible),
             FieldDef::integer(schema::kPos)}};
}

QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

dbengine::Error mergeFailed(const QString& source, const QString& why) {
    return makeError(
        ErrorCode::Engine,
        QStringLiteral("Слияние не выполнено: файл \"%1\". %2").arg(nameOf(source), why));
}

// What a source brings: its size on disk, value field, whether it has descriptions.
struct SourceInfo {
    QString path;
    qint64 size = 0; // the share of the merge's progress
    QString valueField;
    bool hasDescription = false;
    // Its table Protocol holds its values as the merge file's holds them.
    bool storedLikeMerge = false;
    QList<ReferenceInfo> references;
};

// How the engine converts a value stored into a field of this type (SQLite's affinity of
// the type it declares): fields alike in this hold the same values after a copy.
int storageClassOf(dbengine::FieldType type) {
    switch (type) {
    case dbengine::FieldType::Integer:
    case dbengine::FieldType::Long:
        return 1;
    case dbengine::FieldType::Single:
    case dbengine::FieldType::Double:
        return 2;
    case dbengine::FieldType::Text:
    case dbengine::FieldType::Memo:
        return 3;
    case dbengine::FieldType::Boolean:
    case dbengine::FieldType::DateTime:
        return 4;
    }
    return 0;
}

Result<SourceInfo> inspect(const QString& path) {
    SourceInfo info;
    info.path = QFileInfo(path).absoluteFilePath();
    auto db = openProtocol(path);
    if (!db)
        return db.error();
    auto def = db->tableDef(schema::kProtocol);
    if (!def)
        return def.error();
    info.valueField = valueFieldOf(*def);
    info.hasDescription = def->hasField(schema::kDescription);
    info.size = std::max<qint64>(QFileInfo(info.path).size(), 1);
    // Only the engine's own files declare exactly the types that their fields say.
    auto made = db->creationInfo();
    info.storedLikeMerge = made && made->layoutVersion > 0 && info.hasDescription &&
                           info.valueField == schema::kEventValue &&
                           std::all_of(mergedProtocolTable().fields.begin(),
                                       mergedProtocolTable().fields.end(), [&](const FieldDef& f) {
                                           const FieldDef* own = def->field(f.name);
                                           return own != nullptr && storageClassOf(own->type) ==
                                                                        storageClassOf(f.type);
                                       });
    auto references = readReferences(*db, path);
    if (!references)
        return references.error();
    info.references = std::move(references).value();
    return info;
}

} // namespace

Result<std::unique_ptr<MergeFile>> MergeFile::create(const QString& tempDir,
                                                     std::optional<dbengine::Database>* keepOpen) {
    // Merge files of viewers that were killed go first, whichever kind of run finds them.
    removeLeftovers(tempDir);
    // The platform makes the unique name; the database is then created under it exclusively.
    QTemporaryFile reserve(QDir(tempDir).filePath(QStringLiteral("ELSXXXXXX.TMP")));
    reserve.setAutoRemove(false);
    if (!reserve.open())
        return makeError(ErrorCode::Io, QStringLiteral("Не удалось создать временный файл в "
                                                       "папке \"%1\": %2")
                                            .arg(tempDir, reserve.errorString()));
    const QString path = reserve.fileName();
    reserve.close();
    QFile::remove(path);
    auto db = dbengine::Database::create(path);
    if (!db)
        return db.error();
    // Locked at once, before another viewer's clean-up can take it for a leftover.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (fd >= 0)
            ::close(fd);
        db->close();
        removeWithCompanions(path);
        return makeError(ErrorCode::Io,
                         QStringLiteral("Не удалось занять временный файл \"%1\".").arg(path));
    }
    auto file = std::unique_ptr<MergeFile>(new MergeFile(path, fd));
    Status st = db->createTable(mergedProtocolTable());
    if (st)
        st = db->createTable(mergeReferencesTable());
    if (!st)
        return st.error(); // the file goes with `file`
    if (keepOpen != nullptr)
        keepOpen->emplace(std::move(db).value());
    return file;
}

MergeFile::~MergeFile() {
    // Closing the lock's descriptor also drops the engine's locks on the file: every
    // connection to it has ended before.
    ::close(lockFd_);
    removeWithCompanions(path_);
}

void removeLeftovers(const QString& tempDir) {
    const QDir dir(tempDir);
    const QStringList names =
        dir.entryList({QStringLiteral("ELS*.TMP")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        struct stat st {};
        // Only regular files of this user are considered. lstat looks at a link itself, not at its
        // target, and O_NOFOLLOW makes the open below fail on a link too.
        if (::lstat(encoded.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        const int fd = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // The exclusive lock is wanted only for its answer: it cannot be had while a MergeFile in
        // any process holds its shared lock. Closing the descriptor gives it up again.
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (free)
            removeWithCompanions(path);
    }
    // Journal files whose database is gone.
    const QStringList journals =
        dir.entryList({QStringLiteral("ELS*.TMP-wal"), QStringLiteral("ELS*.TMP-shm"),
                       QStringLiteral("ELS*.TMP-journal")},
                      QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : journals) {
        // "ELSabc.TMP-wal" gives "ELSabc.TMP"; the last hyphen is the one that starts the suffix.
        const QString base = name.left(name.lastIndexOf(QLatin1Char('-')));
        QFileInfo info(dir.filePath(name));
        // As long as the database exists its journals may be in use, so they stay.
        if (!dir.exists(base) && info.ownerId() == ::geteuid())
            QFile::remove(info.filePath());
    }
}

Status writeMergedReferences(dbengine::Database& merged,
                             const QList<QList<ReferenceInfo>>& sources) {
    QList<ReferenceInfo> rows;
    QHash<int, qsizetype> rowOfPos;
    for (const QList<ReferenceInfo>& source : sources) {
        for (const ReferenceInfo& reference : source) {
            const auto at = rowOfPos.constFind(reference.pos);
            if (at == rowOfPos.cend()) {
                rowOfPos.insert(reference.pos, rows.size());
                rows.append(reference);
            } else {
                rows[*at].description = reference.description;
            }
        }
    }
    if (rows.isEmpty())
        return {};
    auto insert =
        merged.prepareCommand(QStringLiteral("INSERT INTO \"%1\" (%2, %3) VALUES (?, ?)")
                                  .arg(schema::kReferences, schema::kPos, schema::kDescription));
    if (!insert)
        return insert.error();
    auto transaction = merged.transaction();
    if (!transaction)
        return transaction.error();
    for (const ReferenceInfo& row : rows) {
        const QByteArray description = row.description.toUtf8();
        insert->bindInteger(1, row.pos);
        insert->bindText(2, description);
        if (auto done = insert->run(); !done)
            return done.error();
    }
    return transaction->commit();
}

Result<bool> readsLikeItsMerge(const QStringList& days) {
    for (const QString& path : days) {
        // Each file is checked as the merge checks it, with the merge's words.
        auto info = inspect(path);
        if (!info)
            return mergeFailed(path, info.error().message);
        // The merge that follows checks the rest, with the same words: they are not read
        // twice.
        if (!info->storedLikeMerge)
            return false;
    }
    return true;
}

Result<MergeResult> mergeProtocols(const QStringList& sources, const QString& tempDir,
                                   const ProgressFn& progress) {
    QList<SourceInfo> infos;
    qint64 totalSize = 0;
    for (const QString& path : sources) {
        auto info = inspect(path);
        if (!info)
            return mergeFailed(path, info.error().message);
        totalSize += info->size;
        infos.append(std::move(info).value());
    }
    // The file is written on the connection that created it: a new file keeps a rollback
    // journal there, and its rows are written once, not once more from a WAL.
    MergeResult result;
    std::optional<dbengine::Database> merged; // closed before a failure deletes the file
    auto file = MergeFile::create(tempDir, &merged);
    if (!file)
        return makeError(file.error().code,
                         QStringLiteral("Слияние не выполнено. %1").arg(file.error().message));
    result.file = std::move(file).value();
    QList<QList<ReferenceInfo>> references;
    for (const SourceInfo& info : infos)
        references.append(info.references);
    if (auto st = writeMergedReferences(*merged, references); !st)
        return makeError(
            st.error().code,
            QStringLiteral("Слияние не выполнено: ссылки не записаны. %1").arg(st.error().message));
    // The rows are not counted first: each source's share of the progress is its size.
    qint64 sizeBefore = 0;
    int shown = -1;
    for (const SourceInfo& source : infos) {
        const QList<dbengine::CopyField> fields{
            {schema::kEventDate, schema::kEventDate},
            {schema::kEventTime, schema::kEventTime},
            {schema::kEvent, schema::kEvent},
            {schema::kFrame, schema::kFrame},
            {schema::kDevice, schema::kDevice},
            {schema::kReference, schema::kReference},
            {schema::kDescription, source.hasDescription ? schema::kDescription : QString()},
            {schema::kEventValue, source.valueField}};
        auto copied = merged->copyRows(
            source.path, schema::kProtocol, schema::kProtocol, fields, [&](qint64, double share) {
                if (!progress)
                    return;
                const double done = double(sizeBefore) + share * double(source.size);
                const int percent = std::min(100, int(done * 100 / double(totalSize)));
                if (percent != shown)
                    progress(shown = percent);
            });
        if (!copied)
            return mergeFailed(source.path, copied.error().message);
        result.sources.append({source.path, *copied});
        if (*copied == 0)
            result.emptySources.append(source.path);
        sizeBefore += source.size;
    }
    if (progress && shown != 100)
        progress(100);
    return result;
}

} // namespace els
