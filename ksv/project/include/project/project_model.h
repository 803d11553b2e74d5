// The project model: the one process scheme ksv holds in memory.
//
// What is where:
// - FontLook, PortRecord, ObjectRecord, TextRecord, ReferenceRecord,
//   ZoneSettings, WindowPlacement: the records, fields named and ordered as
//   in the project file. Every list is a SlotList (slot_list.h): items 1..count,
//   slot 0 is the dialogs' scratch slot.
// - ObjectRecord holds interfaces and devices in one list: Num <= 0 is an
//   interface on port -Num, Num > 0 a device on the interface at index Num.
// - Run-time fields (never saved, owned by the run loop): ObjectRecord::
//   LastPollTime, LastValues; ReferenceRecord::LastProtocolTime, AlarmState,
//   GraphValues, GraphTimes, GraphHead, GraphTail.
// - ReferenceGraphBox / ReferenceArea: the boxes a reference covers per Graph mode.
// - PortProbe: which COM ports can be opened (the program opens them through
//   the device library; tests use a fake).
// - ProjectModel: the six stored parts, the program state that goes with them
//   (file name, changed flag, zone, default font, selections), and the model
//   operations MkNewProcess, CheckPort, DeleteObjectAt and the link lookups.
#pragma once

#include "project/slot_list.h"
#include "project/text_measurer.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ksv {

// Colours: red in the low byte, green in the second, blue in the third.
constexpr std::int32_t RgbColor(int red, int green, int blue) {
    return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
}
inline constexpr std::int32_t kColorBlack = RgbColor(0, 0, 0);
inline constexpr std::int32_t kColorBlue = RgbColor(0, 0, 255);
inline constexpr std::int32_t kColorGrey = RgbColor(128, 128, 128);
inline constexpr std::int32_t kColorRed = RgbColor(255, 0, 0);
inline constexpr std::int32_t kColorWhite = RgbColor(255, 255, 255);

inline constexpr int kPortNumberMin = 1; // COM1
inline constexpr int kPortNumberMax = 8; // COM8
inline constexpr int kZoneCount = 6;     // zone 0 = whole scheme, 1..5 display zones
inline constexpr int kGraphRingSize = 100;

// Range limits meaning "not set".
inline constexpr double kLowerLimitUnset = 9999.0;
inline constexpr double kUpperLimitUnset = -9999.0;

struct FontLook {
    QString FontName;
    float FontSize = 0.0F; // points
    bool FontBold = false;
    bool FontItalic = false;
    bool FontUnderline = false;
    bool FontStrikethrough = false;
    std::int32_t FontColor = 0;

    bool operator==(const FontLook&) const = default;
};

// One serial port shown on the scheme as the label "Com" + Num.
struct PortRecord {
    std::int16_t Num = 0; // 1..8, unique in the list
    bool Visible = false;
    std::int16_t Left = 0;
    std::int16_t Top = 0;
    std::int16_t Width = 0; // extent of "Com0" in the scheme font
    std::int16_t Height = 0;

    bool operator==(const PortRecord&) const = default;
};

// Catalogue entry, interface record or device record (one layout for all).
struct ObjectRecord {
    QString Typ;     // type key; "LN7" or "RS485" for an interface
    QString Interf1; // interface keys a catalogue type hangs on (only Interf1 used)
    QString Interf2;
    QString Interf3;
    QString Interf4;
    QString Interf5;
    std::int32_t InterfaceMode = 0; // RS485 direction control: 0 RTS, 1 automatic, 2 DTR
    QString Firm;
    QString Name;
    QString Settings;              // device: "9600,E,8,2"; catalogue: allowed pattern
    std::int16_t Num = 0;          // interface: -port index; device: interface index
    std::int16_t NumPort = 0;      // device: serial port number 1..8
    std::int32_t Interval = 0;     // device: poll period in s; <= 0 polls continuously
    std::int16_t Check = 0;        // device: extra requests after a bad answer, 5..15
    std::int32_t Timeout = 0;      // interface: extra answer time-out in ms
    std::int32_t LastPollTime = 0; // run time: seconds since midnight of the last poll
    QString LastValues;            // run time: values of the last poll as text
    std::int16_t Channel = 0;      // device behind LN7: converter channel 1..8
    std::int32_t Addr = 0;         // device behind RS485: base network address
    std::int32_t AddrLen = 0;      // device behind RS485: address length, 8 or 11
    QString Command;               // read command (parameter name), at most 8 characters
    QString Corrector;             // correction factor as decimal text, "1.0" by default
    std::int16_t MaxChannel = 0;
    bool Visible = false;
    QString Text;      // caption; lines joined by a carriage return
    QString Comment;   // user's description of a device
    QString DeviceNum; // factory serial number, at most 20 characters
    std::int16_t Left = 0;
    std::int16_t Top = 0;
    std::int16_t Width = 0;
    std::int16_t Height = 0;
    std::int16_t PictureIndex = 0;
    std::int16_t DisplayOffsetX = 0;
    std::int16_t DisplayOffsetY = 0;
    std::int16_t CatalogueIndex = 0; // not stored; found again by Typ on load
    bool IsSwitchedOff = false;      // left out of polling ("Не опрашивать")

    bool isInterface() const { return Num <= 0; }
    bool operator==(const ObjectRecord&) const = default;
};

// One free text on the scheme.
struct TextRecord {
    QString Text;
    std::int16_t Frame = 0; // zone 0..5
    std::int16_t Left = 0;
    std::int16_t Top = 0;
    std::int16_t Width = 0;
    std::int16_t Height = 0;
    std::int16_t Alignment = 0; // 0 left, 1 right, 2 centre
    bool ZalVisible = false;    // fill drawn
    std::int32_t ZalColor = 0;
    bool RamVisible = false; // border drawn
    std::int32_t RamColor = 0;
    FontLook Font;

    bool operator==(const TextRecord&) const = default;
};

// One reference: a value display bound to one channel of one device.
struct ReferenceRecord {
    QString Description;
    bool Visible = false;              // false marks a deleted reference; it stays in the list
    QString Text;                      // the first "#" is where the value is shown
    std::int16_t Num = 0;              // object index of the device; 0 = none
    std::int16_t Frame = 0;            // zone 1..5
    std::int32_t Interval = 0;         // protocol period in s; <= 0 writes no protocol
    std::int16_t Channel = 0;          // 1-based
    std::int32_t LastProtocolTime = 0; // run time: seconds since midnight of the last write
    double Value1 = 0.0;               // lower permitted limit, kLowerLimitUnset = not set
    double Value2 = 0.0;               // upper permitted limit, kUpperLimitUnset = not set
    double Value3 = 0.0;               // lower end of the lower warning range
    double Value4 = 0.0;               // upper end of the upper warning range
    bool Diapason1 = false;            // range control on
    bool Diapason2 = false;            // permitted range used
    bool Diapason3 = false;            // warning ranges used
    double Deadband = 0.0;             // how far inside a limit a value must come back; 0 = none
    std::int32_t AlarmDelay = 0;       // s a new range class must hold before it is taken
    std::int16_t AlarmState = 0;       // run time: current range state, 0 = none
    std::int16_t Left = 0;
    std::int16_t Top = 0;
    std::int16_t Width = 0;
    std::int16_t Height = 0;
    std::int16_t Alignment = 0;
    bool ZalVisible = false;
    std::int32_t ZalColor = 0;
    bool RamVisible = false;
    std::int32_t RamColor = 0;
    FontLook Font;
    std::int16_t Graph = 0; // graph mode 0..5
    std::int32_t GraphColor = 0;
    std::int16_t GraphPoint = 0; // points shown, 3..100
    // Run time: the graph ring. Indices 1..kGraphRingSize are used (slot 0 is
    // unused so the ring indices read as the run loop counts them).
    std::array<double, kGraphRingSize + 1> GraphValues{};
    std::array<double, kGraphRingSize + 1> GraphTimes{}; // days since 30.12.1899
    std::int16_t GraphHead = 0; // oldest point; 0 with GraphTail 0 = empty ring
    std::int16_t GraphTail = 0; // newest point
    std::int32_t ValColor = 0;  // time scale and min/max marks
    bool MinVisible = false;
    bool MaxVisible = false;
    bool DrawTimeGrid = false;

    bool operator==(const ReferenceRecord&) const = default;
};

// Background of the whole scheme (zone 0) or of one display zone (1..5).
struct ZoneSettings {
    QByteArray Picture; // bytes of a BMP file; empty = no background
    QString FileName;   // path the picture came from, upper-cased; shown only
    bool StretchPicture = false;

    bool hasPicture() const { return !Picture.isEmpty(); }
    bool operator==(const ZoneSettings&) const = default;
};

// Main window placement in twips (1/1440 inch).
struct WindowPlacement {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int16_t State = 0; // kWindowNormal, kWindowMinimised, kWindowMaximised

    bool operator==(const WindowPlacement&) const = default;
};
inline constexpr std::int16_t kWindowNormal = 0;
inline constexpr std::int16_t kWindowMinimised = 1;
inline constexpr std::int16_t kWindowMaximised = 2;

// A box on the scheme (left, top, width, height in scheme pixels).
struct SchemeBox {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const SchemeBox&) const = default;
};

// Box of a reference's graph for its Graph mode; none for mode 0.
std::optional<SchemeBox> ReferenceGraphBox(const ReferenceRecord& reference);
// Whole area a reference covers (text box plus graph box).
SchemeBox ReferenceArea(const ReferenceRecord& reference);

// Which serial ports exist on this computer. The program answers by opening
// and closing the port; a port that is absent or busy answers false.
class PortProbe {
public:
    virtual ~PortProbe() = default;
    virtual bool canOpen(int portNumber) = 0; // 1..8 = COM1..COM8
};

inline constexpr std::int16_t kHornOff = 0;
inline constexpr std::int16_t kHornOnce = 1;
inline constexpr std::int16_t kHornRepeat = 2;

class ProjectModel {
public:
    // --- stored in the project file ---
    SlotList<PortRecord> Ports;
    SlotList<ObjectRecord> Objects; // interfaces and devices
    SlotList<TextRecord> Texts;
    SlotList<ReferenceRecord> References;
    std::array<ZoneSettings, kZoneCount> Zones;
    WindowPlacement Placement; // as saved / as read
    // The horn of the alarms: kHornOff, kHornOnce (a signal per new alarm) or kHornRepeat
    // (repeated while an alarm waits for acknowledgement).
    std::int16_t AlarmHorn = 0;

    // --- program state that goes with the model, never stored ---
    QString ProjectFileName; // "" for a new project
    bool ProjectChanged = false;
    int CurrentZone = 0;           // 0 whole scheme, 1..5 display zones
    FontLook DefaultFont;          // font of new texts, references and port labels
    std::int16_t MinItemWidth = 0; // extent of "ПРОБА": least text/reference size
    std::int16_t MinItemHeight = 0;
    int SelectedPort = 0; // list indices of the item hit last, 0 = none
    int SelectedObject = 0;
    int SelectedText = 0;
    int SelectedReference = 0;
    int LastClickX = 0; // last right click on empty space
    int LastClickY = 0;
    WindowPlacement LastSavedPlacement; // for the unsaved-changes check

    // Empties texts, references and objects, detects the ports again, clears
    // the six zones and ProjectChanged. The caller repaints.
    void MkNewProcess(PortProbe& probe, const TextMeasurer& measurer);

    // Rebuilds the port list from the ports 1..8 that can be opened now.
    void CheckPort(PortProbe& probe, const TextMeasurer& measurer);

    // Deletes object record p: hides the references on it, moves later records
    // down and renumbers the links that point past p. An interface must lose
    // its devices first (DeleteInterfaceWithDevices does both).
    void DeleteObjectAt(int p);

    // Deletes the devices of interface i, last first; the interface stays.
    void DeleteDevicesOf(int interfaceIndex);
    // Deletes the devices of interface i, then the interface.
    void DeleteInterfaceWithDevices(int interfaceIndex);

    // Object index of the interface on port index p, or 0.
    int InterfaceOfPort(int portIndex) const;
    // Object indices of the devices on interface i, in list order.
    std::vector<int> DevicesOfInterface(int interfaceIndex) const;
    // Indices of the visible references on device d, in list order.
    std::vector<int> ReferencesOfDevice(int deviceIndex) const;
    // Port list index of serial port number num, or 0.
    int FindPortByNum(int portNumber) const;
};

// Port detection on its own: the ports 1..8 the probe can open, stacked down
// the left edge one label height apart.
SlotList<PortRecord> DetectPorts(PortProbe& probe, const TextMeasurer& measurer);

} // namespace ksv
