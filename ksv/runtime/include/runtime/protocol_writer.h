#pragma once

#include "runtime/clock.h"
#include "runtime/event_log.h"

#include <dbengine/database.h>
#include <dbengine/recordset.h>
#include <project/project_model.h>

#include <QString>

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

// Event texts as they stand in the "Event" field.
QString EventText(int code);
inline const QString kFileCreatedEventText = QStringLiteral("Создание файла протокола");

// The protocol folder of a project file: its path without the extension of its file name.
QString ProtocolFolderOf(const QString& projectPath);
// The file name of a day's protocol: MMDDYYYY.ksl.
QString ProtocolFileNameOf(const QDate& date);

// Writes the day's protocol database of the open project: the file's preparation at the
// start of a run, the change of file at midnight, one event at a time, each committed (with a
// full sync) before the call returns.
class ProtocolWriter final : public EventLog {
public:
    ProtocolWriter(const ProjectModel& model, const Clock& clock);

    // Test mode adds the device's factory number to value events.
    void setTestMode(bool on) { testMode_ = on; }
    // Called after every written event (the window enables its report commands there).
    void setEventWrittenHook(std::function<void()> hook) { eventWritten_ = std::move(hook); }

    // `MkProtocolName`: path of today's protocol file; creates the folder when needed. Empty
    // with `error` set when the project has no path or the folder cannot be created.
    QString MkProtocolName(QString* error = nullptr);

    // `MkSbrosFile`: creates a new protocol database with both tables and closes it.
    QString MkSbrosFile(const QString& path);
    // `ConnectSbrosFile`: opens `path`, fills "References", writes "Создание файла протокола".
    QString ConnectSbrosFile(const QString& path);
    // `AnalSbrosFile`: preparation at the start of a run (also after a pause).
    QString AnalSbrosFile();
    // The day change after each pass: switches to today's file when the date has turned.
    QString CheckDayChange();

    QString MkSbros(int code, int frame, int device, int reference, float value) override;

    // Closes the protocol connection.
    void Close();
    bool isOpen() const { return protocol_.has_value(); }
    // Path of the file of the present run (the report viewer is started with it).
    const QString& currentProtocolPath() const { return currentPath_; }
    // Another project was opened or created.
    void forgetCurrentProtocolPath() { currentPath_.clear(); }
    const QString& valueFieldName() const { return valueField_; }

private:
    QString OpenExisting(const QString& path);
    // Closes what is open and opens `path` on the protocol connection.
    QString OpenDatabase(const QString& path);
    // Refills "References" and opens "Protocol" for appending; closes all on failure.
    QString OpenProtocolTable();
    QString SwitchToNewDay(const QString& path);
    void RewriteReferences();
    QString AddEventRow(const QString& eventText, const QDateTime& now,
                        const std::function<void(dbengine::Recordset&)>& fillValueFields);

    const ProjectModel& model_;
    const Clock& clock_;
    bool testMode_ = false;
    std::function<void()> eventWritten_;

    QString folderProjectPath_; // the project path the folder was derived from
    QString folder_;
    QString currentPath_;
    QString openPath_; // the file open on the protocol connection
    QString valueField_ = protocol_schema::kEventValue;
    std::optional<dbengine::Database> database_;
    std::optional<dbengine::Recordset> protocol_;
};

} // namespace ksv::runtime
