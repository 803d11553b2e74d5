#pragma once

#include "runtime/clock.h"
#include "runtime/event_log.h"

#include <dbengine/database.h>
#include <dbengine/recordset.h>
#include <project/project_model.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ksv::runtime {

// Table and field names of the protocol database, shared with the report viewer.
namespace protocol_schema {
inline const QString kProtocolTable = QStringLiteral("Protocol");
inline const QString kReferencesTable = QStringLiteral("References");
inline const QString kEventDate = QStringLiteral("EventDate");
inline const QString kEventTime = QStringLiteral("EventTime");
inline const QString kEvent = QStringLiteral("Event");
inline const QString kFrame = QStringLiteral("Frame");
inline const QString kDevice = QStringLiteral("Device");
inline const QString kReference = QStringLiteral("Reference");
inline const QString kDescription = QStringLiteral("Description");
inline const QString kEventValue = QStringLiteral("EventValue");
inline const QString kOldValue = QStringLiteral("Value");
inline const QString kVisible = QStringLiteral("Visible");
inline const QString kPos = QStringLiteral("Pos");
} // namespace protocol_schema

// Sizes of the protocol's text fields, in characters.
inline constexpr int kEventTextSize = 200;
inline constexpr int kDescriptionSize = 255;
// The name a day's file is built under before it is put in place: "MMDDYYYY.ksl.new".
inline const QString kScratchSuffix = QStringLiteral(".new");

// Event texts as they stand in the "Event" field.
QString EventText(int code);
inline const QString kFileCreatedEventText = QStringLiteral("Создание файла протокола");
// An acknowledged alarm; the operator's login name follows in parentheses.
inline const QString kAcknowledgementEventText = QStringLiteral("Квитирование тревоги");

// The protocol folder of a project file: its path without the extension of its file name.
QString ProtocolFolderOf(const QString& projectPath);
// The file name of a day's protocol: MMDDYYYY.ksl.
QString ProtocolFileNameOf(const QDate& date);

// What of a project the protocol's fields cannot hold, said once when the project loads: the
// 16-bit "Device", "Reference" and "Pos" fields hold numbers up to 32767, so references and
// devices beyond that are never logged; "Description" holds 255 characters and "Event" 200,
// so longer descriptions (and, in test mode, factory numbers) are logged cut to fit. Russian
// texts, one per kind of limit; empty when everything fits.
QStringList ProtocolLimitProblems(const ProjectModel& model, bool testMode);

// Writes the day's protocol database of the open project: the file's preparation at the
// start of a run, the change of file at midnight, one event at a time, each committed (with a
// full sync) before the call returns; the value events of one device's poll together.
//
// A day's file is complete or absent: it is built whole (tables, the project's references,
// "Создание файла протокола") under a scratch name and put in place with one rename. A file
// found damaged at the start of a run or at a day change is never deleted: it is kept aside
// beside it ("MMDDYYYY.ksl.damaged-<date>-<time>", with its journals), the notice hook says
// so, and the events go to a fresh file. A scratch file left by an interrupted creation is
// kept aside the same way ("...unfinished-..."). When the new day's file cannot be made, the
// events stay in the previous day's file and the change is tried again a minute later.
class ProtocolWriter final : public EventLog {
public:
    ProtocolWriter(const ProjectModel& model, const Clock& clock);

    // Test mode adds the device's factory number to value events.
    void setTestMode(bool on) { testMode_ = on; }
    // Called after every written event (the window enables its report commands there).
    void setEventWrittenHook(std::function<void()> hook) { eventWritten_ = std::move(hook); }
    // What the operator should know that does not stop the run (a damaged file kept aside).
    void setNoticeHook(std::function<void(const QString&)> hook) { notice_ = std::move(hook); }

    // `MkProtocolName`: path of today's protocol file; creates the folder when needed. Empty
    // with `error` set when the project has no path or the folder cannot be created.
    QString MkProtocolName(QString* error = nullptr);

    // `MkSbrosFile`: makes the protocol database at `path` whole (both tables, the references,
    // "Создание файла протокола") or not at all; it is not left open.
    QString MkSbrosFile(const QString& path);
    // `AnalSbrosFile`: preparation at the start of a run (also after a pause).
    QString AnalSbrosFile();
    // The day change after each pass: switches to today's file when the date has turned.
    // Returns a failure once; the events go on into the open file meanwhile.
    QString CheckDayChange();

    QString MkSbros(int code, int frame, int device, int reference, float value) override;
    // The operator `login` acknowledged the alarm of `reference`: an event with the
    // reference's zone, device, index and description, and no value.
    QString MkAcknowledgement(int reference, const QString& login);
    // Inside a batch failures are reported once, by EndValueBatch.
    void BeginValueBatch() override;
    QString EndValueBatch() override;

    // Closes the protocol connection. Returns why the file could not be written back whole
    // (its last events then wait in its journal for the next program to open it), or "".
    QString Close();
    bool isOpen() const { return open_.has_value(); }
    // Path of the file of the present run (the report viewer is started with it).
    const QString& currentProtocolPath() const { return currentPath_; }
    // Another project was opened or created.
    void forgetCurrentProtocolPath() { currentPath_.clear(); }
    QString valueFieldName() const;
    // Whether the protocol could not be written at some point (a run that could not prepare
    // its file, an event or a device's values not saved) since this writer was made.
    bool anyWriteFailed() const { return writeFailed_; }

private:
    // Positions of the fields of "Protocol" in its recordset, looked up once per file (-1: the
    // file has no such field).
    struct EventFields {
        explicit EventFields(const dbengine::Recordset& rows, const QString& valueField);
        int date;
        int time;
        int event;
        int frame;
        int device;
        int reference;
        int description;
        int value;
    };
    // What a value event adds to its row.
    struct ValueFields {
        int frame;
        int device;
        int reference;
        QString description; // blank: left empty
        std::optional<float> value;
    };
    struct OpenFile {
        dbengine::Database database;
        dbengine::Recordset rows; // "Protocol", for appending
        QString path;
        QString valueField;
        EventFields fields;
    };

    // `ConnectSbrosFile`: opens `path` for appending events and, for a file of an earlier run,
    // rewrites "References" (a file made by MkSbrosFile has them already).
    dbengine::Result<OpenFile> ConnectSbrosFile(const QString& path, bool rewriteReferences);
    // Opens the existing file at `path`, or keeps it aside when it is damaged and makes a new
    // one; makes a new one when there is none.
    QString Prepare(const QString& path, std::optional<OpenFile>& opened);
    QString CreateAndOpen(const QString& path, std::optional<OpenFile>& opened);
    QString SwitchToNewDay(const QString& path);
    QString PrepareRun();
    QString WriteCodedEvent(int code, int frame, int device, int reference, float value);
    // Remembers a failure to write for anyWriteFailed(); returns `error`.
    QString NoteFailure(QString error);
    // Keeps aside a scratch file of an interrupted creation of `path`, and journals left
    // without their file.
    QString KeepAsideLeftovers(const QString& path);
    dbengine::Result<QString> KeepAside(const QString& path, const QString& why);
    static QString AddEventRow(dbengine::Recordset& rows, const EventFields& fields,
                               const QString& eventText, const QDateTime& now,
                               const ValueFields* values);
    QString WriteEvent(const QString& eventText, const QDateTime& now, const ValueFields* values);
    // Fills "References" anew; returns why its transaction failed, or "".
    QString RewriteReferences(dbengine::Database& database) const;
    void Notice(const QString& text) const;

    const ProjectModel& model_;
    const Clock& clock_;
    bool testMode_ = false;
    bool writeFailed_ = false;
    std::function<void()> eventWritten_;
    std::function<void(const QString&)> notice_;

    QString folderProjectPath_; // the project path the folder was derived from
    QString folder_;
    QString currentPath_;
    std::optional<OpenFile> open_;

    // The value events of one device's poll: one transaction, begun by its first row.
    bool batching_ = false;
    std::optional<dbengine::Transaction> batch_;
    QString batchError_;

    // A day change that failed is tried again a minute later and said once.
    QDateTime dayChangeTriedAt_;
    QString dayChangeError_;
};

} // namespace ksv::runtime
