// Table and field names of the project file, defined once, and the table
// definitions in creation order.
#pragma once

#include <dbengine/schema.h>

#include <QList>
#include <QString>

namespace ksv::schema {

// Table names, used as they stand when the tables are defined. Renaming a constant affects only
// the source, but changing its string changes the file format. Being inline, each constant is one
// object shared by all source files that include this header.
inline const QString kMain = QStringLiteral("Main");
inline const QString kPorts = QStringLiteral("Ports");
inline const QString kObjects = QStringLiteral("Objects");
// Differs by one letter from kText, which names a column and not a table.
inline const QString kTexts = QStringLiteral("Texts");
inline const QString kReferences = QStringLiteral("References");
inline const QString kFrames = QStringLiteral("Frames");

// Field names (several tables share them).
inline const QString kPos = QStringLiteral("Pos");
// The four box columns are long integers in Main and plain integers in the tables that use
// appendBox; Frames has none.
inline const QString kLeft = QStringLiteral("Left");
inline const QString kTop = QStringLiteral("Top");
inline const QString kWidth = QStringLiteral("Width");
inline const QString kHeight = QStringLiteral("Height");
// State and nZap occur only in Main.
inline const QString kState = QStringLiteral("State");
inline const QString kNZap = QStringLiteral("nZap");
// Shared by Ports, Objects and References. In the model the same name carries three meanings: a
// port number, a link to a port or interface depending on its sign, and the index of a reference's
// object.
inline const QString kNum = QStringLiteral("Num");
// Ports, Objects and References have this column, Texts does not. In the model, a reference with
// Visible false counts as deleted.
inline const QString kVisible = QStringLiteral("Visible");
inline const QString kTyp = QStringLiteral("Typ");
// Five separate columns of Objects rather than a list, so a sixth entry would need a new column.
inline const QString kInterf1 = QStringLiteral("Interf1");
inline const QString kInterf2 = QStringLiteral("Interf2");
inline const QString kInterf3 = QStringLiteral("Interf3");
inline const QString kInterf4 = QStringLiteral("Interf4");
inline const QString kInterf5 = QStringLiteral("Interf5");
inline const QString kFirm = QStringLiteral("Firm");
inline const QString kName = QStringLiteral("Name");
inline const QString kSettings = QStringLiteral("Settings");
inline const QString kNumPort = QStringLiteral("NumPort");
// A long integer in both Objects and References.
inline const QString kInterval = QStringLiteral("Interval");
inline const QString kCheck = QStringLiteral("Check");
inline const QString kChannel = QStringLiteral("Channel");
inline const QString kMaxChannel = QStringLiteral("MaxChannel");
inline const QString kAddrLen = QStringLiteral("AddrLen");
inline const QString kInterfaceMode = QStringLiteral("InterfaceMode");
inline const QString kAddr = QStringLiteral("Addr");
inline const QString kCommand = QStringLiteral("Command");
inline const QString kCorrector = QStringLiteral("Corrector");
// Limited in length in Objects, a memo in Texts and References.
inline const QString kText = QStringLiteral("Text");
inline const QString kComment = QStringLiteral("Comment");
inline const QString kDeviceNum = QStringLiteral("DeviceNum");
inline const QString kIsSwitchedOff = QStringLiteral("IsSwitchedOff");
inline const QString kTimeout = QStringLiteral("Timeout");
// An integer column of Texts and References; the Frames table itself has no such column.
inline const QString kFrame = QStringLiteral("Frame");
// From here to FontColor the names stand in the order in which appendFillBorderFont adds them.
inline const QString kAlignment = QStringLiteral("Alignment");
inline const QString kZalVisible = QStringLiteral("ZalVisible");
inline const QString kZalColor = QStringLiteral("ZalColor");
inline const QString kRamVisible = QStringLiteral("RamVisible");
inline const QString kRamColor = QStringLiteral("RamColor");
inline const QString kFontName = QStringLiteral("FontName");
// Stored as a single-precision number, so fractional sizes can be kept.
inline const QString kFontSize = QStringLiteral("FontSize");
inline const QString kFontBold = QStringLiteral("FontBold");
inline const QString kFontItalic = QStringLiteral("FontItalic");
inline const QString kFontUnderline = QStringLiteral("FontUnderline");
inline const QString kFontStrikethrough = QStringLiteral("FontStrikethrough");
inline const QString kFontColor = QStringLiteral("FontColor");
inline const QString kDescription = QStringLiteral("Description");
// Four numbers stored as doubles, followed by three flags, all of them in References only.
inline const QString kValue1 = QStringLiteral("Value1");
inline const QString kValue2 = QStringLiteral("Value2");
inline const QString kValue3 = QStringLiteral("Value3");
inline const QString kValue4 = QStringLiteral("Value4");
inline const QString kDiapason1 = QStringLiteral("Diapason1");
inline const QString kDiapason2 = QStringLiteral("Diapason2");
inline const QString kDiapason3 = QStringLiteral("Diapason3");
// In the model, values 1 to 5 choose where the graph lies relative to the reference; any other
// value gives no graph box.
inline const QString kGraph = QStringLiteral("Graph");
inline const QString kGraphColor = QStringLiteral("GraphColor");
inline const QString kGraphPoint = QStringLiteral("GraphPoint");
inline const QString kValColor = QStringLiteral("ValColor");
inline const QString kMinVisible = QStringLiteral("MinVisible");
inline const QString kMaxVisible = QStringLiteral("MaxVisible");
inline const QString kDrawTimeGrid = QStringLiteral("DrawTimeGrid");
inline const QString kPicture = QStringLiteral("Picture");
inline const QString kFileName = QStringLiteral("FileName");
inline const QString kStretchPicture = QStringLiteral("StretchPicture");

// The six tables in creation order, fields in table order.
QList<dbengine::TableDef> ProjectTables();

// The deadband and delay of the range check, per reference: a table apart from the six, so
// that programs that know only those read the file as before. Written only when a reference
// sets either.
inline const QString kAlarmHolds = QStringLiteral("AlarmHolds");
// Deadband is a double and Delay a long integer. The table's remaining column is the shared Pos.
inline const QString kDeadband = QStringLiteral("Deadband");
inline const QString kDelay = QStringLiteral("Delay");
dbengine::TableDef AlarmHoldsTable();
// The project's alarm settings: one record, written only when one differs from its default.
inline const QString kAlarmSettings = QStringLiteral("AlarmSettings");
// Stored as an integer; a new project starts with the horn off in the model.
inline const QString kHorn = QStringLiteral("Horn");
dbengine::TableDef AlarmSettingsTable();

} // namespace ksv::schema
