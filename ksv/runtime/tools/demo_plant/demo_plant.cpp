/*
 * Builds a demo project and the simulator configuration that answers for it, and writes them as
 * plant.ksv and plant.conf. PlantBuilder grows both together: AddInterface makes a port and
 * interface current, and the devices, instrument blocks and converter blocks that follow belong to
 * them until the next AddInterface. The order of these calls therefore settles the object indices,
 * the layout and the port named in a block. MakeDemoPlant runs the steps in the order the layout
 * needs, and WriteDemoPlant supplies a fixed text measurer and a port probe that opens nothing, so
 * neither a window nor a serial port is needed.
 */
#include "demo_plant.h"

#include <project/project_file.h>

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

namespace ksv::demo {

namespace {

// Sizes used when no window can measure the scheme font (8-point bold sans-serif at 96 dpi).
constexpr int kCharWidth = 9;
// Also the unit for the column of port labels, which stand two lines, or 28 pixels, apart.
constexpr int kLineHeight = 14;
// The devices of an interface flow in rows to the right of it, within this width; the scheme
// fits the window below (1240 x 740 pixels) without scrolling.
constexpr int kDevicesLeft = 140;
// This is a right edge counted from the left side of the scheme, not from kDevicesLeft, so a full
// row has 1230 - 140 = 1090 pixels for devices.
constexpr int kSchemeWidth = 1230;
constexpr int kGap = 12;
// The window the demo opens in, in twips (15 per pixel at 96 dpi): 1240 x 740 pixels near the
// top left corner, room for the whole scheme on a 1280 x 800 screen.
constexpr int kTwipsPerPixel = 15;
// In twips this gives a position of 300, 300 and a size of 18600 by 11100.
constexpr WindowPlacement kDemoWindow{20 * kTwipsPerPixel, 20 * kTwipsPerPixel,
                                      1240 * kTwipsPerPixel, 740 * kTwipsPerPixel, kWindowNormal};

// Estimates text size from the character count alone, so a line of 10 characters is 90 by 14
// pixels whatever its letters. The extent is 16 bits wide, which holds lines of up to 3640
// characters.
class FixedMeasurer final : public TextMeasurer {
public:
    TextExtent lineExtent(const QString& line) const override {
        return {static_cast<std::int16_t>(line.size() * kCharWidth),
                static_cast<std::int16_t>(kLineHeight)};
    }
};

// The demo is written without looking at the computer's ports.
class NoPorts final : public PortProbe {
public:
    bool canOpen(int) override { return false; }
};

// The common base look: the model takes it as its default font, and AddReference starts from it
// before making its own copy larger and bold.
FontLook SchemeFont() {
    FontLook font;
    font.FontName = QStringLiteral("MS Sans Serif");
    font.FontSize = 8.25F;
    font.FontColor = kColorBlack;
    return font;
}

// Builds the project and the simulator configuration side by side, so every device has the
// instrument it polls.
class PlantBuilder {
public:
    // The catalogue and the interface table are kept by reference and must outlive the builder,
    // while the options are copied.
    PlantBuilder(const DeviceCatalogue& catalogue, const InterfaceTypeTable& interfaces,
                 const DemoPlantOptions& options)
        : catalogue_(catalogue), interfaces_(interfaces), options_(options) {
        plant_.model.DefaultFont = SchemeFont();
        plant_.model.Placement = kDemoWindow;
        plant_.model.ProjectChanged = false;
        // config_ holds one list item per line of the file. An empty string becomes the blank line
        // that closes a block once Finish joins the list.
        config_ << QStringLiteral("# Talisk demo plant: a device of every family the process "
                                  "manager polls.")
                << QStringLiteral("port-map = ports.conf") << QString();
    }

    // A port label, its interface record and, for RS-485, the pace of the simulated line. The
    // interface starts a band below the devices so far, its label in the column on the left;
    // or the label and the interface stand at `at`, in a row with room left (RowEnd).
    int AddInterface(int port, const QString& key, std::optional<QPoint> at = std::nullopt) {
        PortRecord record;
        record.Num = static_cast<std::int16_t>(port);
        record.Visible = true;
        record.Left = static_cast<std::int16_t>(at ? at->x() : 10);
        record.Width = 4 * kCharWidth;
        record.Height = kLineHeight;
        const int portIndex = plant_.model.Ports.append(record);
        // Top depends on the index that append returns, so it is set on the stored record and not
        // on the local one. Index 1 gives 10 and index 2 gives 38.
        plant_.model.Ports[portIndex].Top =
            static_cast<std::int16_t>(at ? at->y() : (2 * portIndex - 2) * kLineHeight + 10);

        // The key must exist in the table, because the lookup result is used as an index straight
        // away.
        const InterfaceTypeRecord& type = interfaces_[interfaces_.FindByKey(key)];
        // A given point puts the interface on the same line as its label, 36 + 8 = 44 pixels to
        // the right. Without one it starts 12 pixels below the lowest device so far.
        const QPoint place =
            at ? *at + QPoint(record.Width + 8, 0) : QPoint(60, bandBottom_ + kGap);

        ObjectRecord interface;
        interface.Typ = key;
        interface.Firm = type.Firm;
        interface.Name = type.Name;
        interface.Text = type.Caption;
        // The sign tells the two uses of Num apart: an interface stores its port index negated,
        // while a device stores the positive index of its interface.
        interface.Num = static_cast<std::int16_t>(-portIndex);
        interface.InterfaceMode = key == QLatin1String("RS485") ? 1 : 0;
        interface.Visible = true;
        interface.Left = static_cast<std::int16_t>(place.x());
        interface.Top = static_cast<std::int16_t>(place.y());
        // An entry without a caption size falls back to 70 by 28 pixels.
        interface.Width = type.CaptionWidth > 0 ? type.CaptionWidth : 70;
        interface.Height = type.CaptionHeight > 0 ? type.CaptionHeight : 2 * kLineHeight;
        currentInterface_ = plant_.model.Objects.append(interface);
        currentPort_ = port;
        // From here on AddDevice continues the interface's own row. With a given point the first
        // device follows the interface directly; otherwise devices start at the fixed column, so
        // those of different bands line up.
        cursorX_ = at ? place.x() + interface.Width + kGap : kDevicesLeft;
        rowTop_ = interface.Top;
        // The row starts as tall as the interface, so a wrapped row clears the interface even when
        // the devices beside it are lower. bandBottom_ is left alone here and grows only in
        // AddDevice and KeepRoomInRow.
        rowHeight_ = interface.Height;
        // Without a positive baud rate no port block is written, although the devices still get
        // line settings from LineSettings.
        if (key == QLatin1String("RS485") && options_.baud > 0) {
            config_ << QStringLiteral("[port COM%1]").arg(port)
                    << QStringLiteral("pace = %1,N,8,1").arg(options_.baud) << QString();
        }
        return currentInterface_;
    }

    // A device of catalogue type `typ` on the current interface, copied from its entry.
    int AddDevice(const QString& typ, int addr, int interval, int addrLen = 8, int channel = 0) {
        const int slot = catalogue_.FindByTyp(typ);
        ObjectRecord device = catalogue_[slot];
        device.CatalogueIndex = static_cast<std::int16_t>(slot);
        device.Num = static_cast<std::int16_t>(currentInterface_);
        device.NumPort = static_cast<std::int16_t>(currentPort_);
        device.Interval = interval;
        device.Check = 5;
        device.Visible = true;
        // A channel above 0 means the device sits behind a converter. It is then reached by
        // channel, so the address and its length are stored as 0 whatever the caller passed, and
        // the line settings are fixed instead of following the baud option.
        const bool onConverter = channel > 0;
        device.Channel = static_cast<std::int16_t>(channel);
        device.Addr = onConverter ? 0 : addr;
        device.AddrLen = onConverter ? 0 : addrLen;
        device.Settings = onConverter ? QStringLiteral("9600,E,8,2") : LineSettings();
        // Wraps when the device would cross the right edge: at x = 1100 a width of 150 would reach
        // 1250, past 1230. The second condition keeps a device wider than a whole row at the row's
        // start, where wrapping would gain nothing and leave an empty row.
        if (cursorX_ + device.Width > kSchemeWidth && cursorX_ > kDevicesLeft) {
            cursorX_ = kDevicesLeft;
            rowTop_ += rowHeight_ + kGap;
            // The height starts again from 0 so that the new row is only as tall as its own
            // devices.
            rowHeight_ = 0;
        }
        device.Left = static_cast<std::int16_t>(cursorX_);
        device.Top = static_cast<std::int16_t>(rowTop_);
        cursorX_ += device.Width + kGap;
        rowHeight_ = std::max(rowHeight_, static_cast<int>(device.Height));
        // The maximum matters when a device is added to an upper row after lower bands exist, as
        // the converters are; the bottom must not move up again.
        bandBottom_ = std::max(bandBottom_, rowTop_ + rowHeight_);
        return plant_.model.Objects.append(device);
    }

    // A reference in a display zone.
    int AddReference(int device, int channel, const QString& description, const QString& text,
                     int zone, int logInterval) {
        ReferenceRecord r;
        r.Description = description;
        r.Visible = true;
        r.Text = text;
        r.Num = static_cast<std::int16_t>(device);
        r.Frame = static_cast<std::int16_t>(zone);
        r.Channel = static_cast<std::int16_t>(channel);
        r.Interval = logInterval;
        // All four limits start as unset, so a reference has no range or warnings until SetRange
        // or SetWarnings is called for it.
        r.Value1 = kLowerLimitUnset;
        r.Value2 = kUpperLimitUnset;
        r.Value3 = kLowerLimitUnset;
        r.Value4 = kUpperLimitUnset;
        // The old count is the position in the zone, filled three to a row. The fifth reference of
        // a zone has position 4 and lands at column 1, row 1: left 300, top 180.
        const int inZone = zoneCount_[zone]++;
        r.Left = static_cast<std::int16_t>(40 + (inZone % 3) * 260);
        r.Top = static_cast<std::int16_t>(40 + (inZone / 3) * 140);
        r.Width = 220;
        r.Height = 40;
        r.Font = SchemeFont();
        r.Font.FontSize = 12.0F;
        r.Font.FontBold = true;
        r.ZalVisible = true;
        r.ZalColor = kColorWhite;
        r.RamVisible = true;
        r.RamColor = kColorBlack;
        r.Graph = 2;
        r.GraphColor = kColorBlue;
        r.GraphPoint = 30;
        r.ValColor = kColorGrey;
        r.MinVisible = true;
        r.MaxVisible = true;
        r.DrawTimeGrid = true;
        return plant_.model.References.append(r);
    }

    // Sets the flags together with the limits. Value1 and Value2 hold the range, Value3 and Value4
    // the warnings.
    void SetRange(int reference, double low, double high) {
        ReferenceRecord& r = plant_.model.References[reference];
        r.Diapason1 = true;
        r.Diapason2 = true;
        r.Value1 = low;
        r.Value2 = high;
    }

    // The warning limits are meant to lie outside the range, as with the boiler's 12..28 around
    // 14..26. One flag covers both of them.
    void SetWarnings(int reference, double low, double high) {
        ReferenceRecord& r = plant_.model.References[reference];
        r.Diapason3 = true;
        r.Value3 = low;
        r.Value4 = high;
    }

    // A value: constant in steady mode, else the moving shape.
    QString Value(double steady, const QString& moving) const {
        return options_.steadyValues || moving.isEmpty()
                   ? QStringLiteral("value=%1").arg(steady, 0, 'g', 10)
                   : moving;
    }

    // Writes one block for the current port, so it has to come before the next AddInterface. The
    // address width must equal the addrLen given to AddDevice; it is written only when it differs
    // from 8.
    void Instrument(const QString& label, int addr, const QStringList& params, int addrBits = 8,
                    const QStringList& extra = {}) {
        config_ << QStringLiteral("[instrument %1]").arg(label)
                << QStringLiteral("port = COM%1").arg(currentPort_)
                << QStringLiteral("address = %1").arg(addr);
        if (addrBits != 8) {
            config_ << QStringLiteral("address-bits = %1").arg(addrBits);
        }
        config_ << extra;
        for (const QString& p : params) {
            config_ << QStringLiteral("param = ") + p;
        }
        config_ << QString();
    }

    // The counterpart of Instrument for a device behind a converter: the block carries a channel,
    // which must equal the one given to AddDevice, in place of an address.
    void Converter(const QString& label, int channel, const QString& family,
                   const QStringList& values) {
        config_ << QStringLiteral("[converter %1]").arg(label)
                << QStringLiteral("port = COM%1").arg(currentPort_)
                << QStringLiteral("channel = %1").arg(channel)
                << QStringLiteral("family = %1").arg(family);
        for (const QString& v : values) {
            config_ << QStringLiteral("value = ") + v;
        }
        config_ << QString();
    }

    // No blank line follows, so the remark stands directly above the next block.
    void Comment(const QString& text) { config_ << QStringLiteral("# ") + text; }

    // Call this last and only once: it moves the plant out and leaves the builder's model
    // unspecified. The explicit move is needed because a member, unlike a local variable, is not
    // moved on return by itself.
    DemoPlant Finish() {
        plant_.simulatorConfig = config_.join(QLatin1Char('\n'));
        return std::move(plant_);
    }

    ProjectModel& model() { return plant_.model; }
    // Where a next device of the current row would go: an interface placed there shares the row.
    QPoint RowEnd() const { return {cursorX_, rowTop_}; }
    // Keeps room in the current row for devices of these types added there later.
    void KeepRoomInRow(const QStringList& typs) {
        // The current row is the last one AddDevice used. Raising bandBottom_ in advance matters
        // because the next band takes its top from it and is not shifted later.
        for (const QString& typ : typs) {
            rowHeight_ = std::max(rowHeight_,
                                  static_cast<int>(catalogue_[catalogue_.FindByTyp(typ)].Height));
        }
        bandBottom_ = std::max(bandBottom_, rowTop_ + rowHeight_);
    }

private:
    // Devices need a rate even when the simulated line has no pace, hence 19200 for a baud option
    // of 0 or less. An option of 9600 gives "9600,N,8,1".
    QString LineSettings() const {
        return QStringLiteral("%1,N,8,1").arg(options_.baud > 0 ? options_.baud : 19200);
    }

    const DeviceCatalogue& catalogue_;
    const InterfaceTypeTable& interfaces_;
    DemoPlantOptions options_;
    DemoPlant plant_;
    QStringList config_;
    // Index in the model's Objects of the interface that new devices are attached to; currentPort_
    // is the COM number written into their blocks.
    int currentInterface_ = 0;
    int currentPort_ = 0;
    int cursorX_ = kDevicesLeft; // where the next device of the current interface goes
    int rowTop_ = 0;
    int rowHeight_ = 0;
    int bandBottom_ = 0; // bottom of the lowest device so far
    // References placed so far in each zone; the braces start the counts at 0.
    std::array<int, kZoneCount> zoneCount_{};
};

void AddBusOne(PlantBuilder& b) {
    b.AddInterface(1, QStringLiteral("RS485"));
    b.Comment(QStringLiteral("COM1: RS-485 bus with 8-bit addresses."));

    // One project device may stand for several instruments. This one is added at address 16, and
    // its two channels answer at 16 and 17.
    const int boiler = b.AddDevice(QStringLiteral("GL-70"), 16, -1);
    b.model().Objects[boiler].Comment = QStringLiteral("Котел № 1: температура воды");
    b.Instrument(QStringLiteral("GL-70 boiler channel 1"), 16,
                 {"rEAd ieee32 tm=1 " +
                  // Past the range (14..26) at both ends every two minutes, never past the
                  // warnings (12..28): a few messages a minute, not a storm.
                  b.Value(20.5, QStringLiteral("shape=sine mid=20 amp=7 period=120"))});
    b.Instrument(QStringLiteral("GL-70 boiler channel 2"), 17,
                 {"rEAd ieee32 tm=1 " +
                  b.Value(61.5, QStringLiteral("shape=walk start=60 step=0.5 min=50 max=70"))});

    b.AddDevice(QStringLiteral("FL42"), 18, 2);
    b.Instrument(
        QStringLiteral("FL-42 channel 1"), 18,
        {"rEAd ieee32 " + b.Value(4.5, QStringLiteral("shape=sine mid=4 amp=1 period=30"))});
    b.Instrument(QStringLiteral("FL-42 channel 2"), 19, {"rEAd ieee32 " + b.Value(-12.5, {})});

    // Added once at the base address, 20, with six instrument blocks behind it.
    b.AddDevice(QStringLiteral("GL-61"), 20, 2);
    // The sixth channel of a GL-61 lives at the base address + 6; its answers carry a time
    // mark, as the GL-66 group's do.
    const int gl61Addresses[] = {20, 21, 22, 23, 24, 26};
    // The ranges rise by one per channel and the seeds differ, so the channels can be told apart.
    // The sixth channel, i = 5, answers at address 26 and walks from 23 between 20 and 26 with
    // seed 6.
    for (int i = 0; i < 6; ++i) {
        b.Instrument(QStringLiteral("GL-61 channel %1").arg(i + 1), gl61Addresses[i],
                     {QStringLiteral("rEAd ieee32 tm=1 ") +
                      b.Value(18.5 + i, QStringLiteral("shape=walk start=%1 step=0.2 min=%2 "
                                                       "max=%3 seed=%4")
                                            .arg(18 + i)
                                            .arg(15 + i)
                                            .arg(21 + i)
                                            .arg(i + 1))});
    }

    b.AddDevice(QStringLiteral("GL-80"), 30, 2);
    // The quotes keep the trailing spaces as part of the parameter name.
    b.Instrument(QStringLiteral("GL-80"), 30,
                 {QStringLiteral("\"VER \" text text=V01.0012"),
                  "\"PV  \" float24 index=0-1 " +
                      b.Value(37.5, QStringLiteral("shape=ramp from=0 to=100 period=120"))});

    // "GL50" is the catalogue type and must match it exactly; "GL-50" below is only the label of
    // the configuration block.
    b.AddDevice(QStringLiteral("GL50"), 40, 2);
    b.Instrument(QStringLiteral("GL-50"), 40,
                 {QStringLiteral("\"VER \" text text=V01.0017"),
                  "\"Pv  \" float24 " +
                      b.Value(150.5, QStringLiteral("shape=sine mid=150 amp=30 period=90"))});

    b.AddDevice(QStringLiteral("WF-9"), 50, 2);
    b.Instrument(
        QStringLiteral("WF-9"), 50,
        {"ceu int2 " + b.Value(100, QStringLiteral("shape=count start=100 rate=0.5")),
         QStringLiteral("Ost1 int2 value=1200"),
         "Ost2 int2 " +
             b.Value(800, QStringLiteral("shape=walk start=800 step=5 min=500 max=1000"))});

    b.AddDevice(QStringLiteral("WF-3"), 51, 2);
    b.Instrument(QStringLiteral("WF-3"), 51,
                 {"dcnt wf3bcd " + b.Value(12345, QStringLiteral("shape=count start=12345 rate=2")),
                  "dspd wf3bcd " +
                      b.Value(120, QStringLiteral("shape=walk start=120 step=3 min=80 max=160")),
                  "DTMR dtmr " + b.Value(36000, QStringLiteral("shape=count start=36000 rate=1"))});

    b.AddDevice(QStringLiteral("JE-5"), 52, 2);
    b.Instrument(
        QStringLiteral("JE-5"), 52,
        // Past the valve's range (44..56) now and then: twice in five minutes.
        {"dprc jebcd " + b.Value(50.5, QStringLiteral("shape=sine mid=50 amp=7 period=300")),
         QStringLiteral("dcur jebcd value=12.5"),
         "dtme jebcd " + b.Value(30, QStringLiteral("shape=ramp from=0 to=99.9 period=300"))});

    b.AddDevice(QStringLiteral("NK-1"), 53, 2);
    // Each input is one bit, counted from the lowest: 2053 = 1 + 4 + 2048, which sets bits 0, 2
    // and 11, that is inputs 1, 3 and 12.
    b.Instrument(QStringLiteral("NK-1 (inputs 1, 3 and 12 on)"), 53,
                 {QStringLiteral("r.Cn int2 value=2053")});

    b.AddDevice(QStringLiteral("JE-5A"), 54, 2);
    b.Instrument(
        QStringLiteral("JE-5A"), 54,
        {"dprc int2 " + b.Value(505, QStringLiteral("shape=sine mid=500 amp=100 period=50")),
         QStringLiteral("dcur int2 value=12"), QStringLiteral("dtme int2 value=300")});

    b.Comment(QStringLiteral("Nothing answers at address 60: the silent GL-70 of the project."));
    // This device has no Instrument call, so the configuration holds no block for address 60.
    // AddReferences still shows it in zone 3.
    b.AddDevice(QStringLiteral("GL-70"), 60, 10);
}

// The addresses start at 1001 and do not fit in 8 bits, so both AddDevice and Instrument are given
// 11, which allows addresses up to 2047.
void AddBusTwo(PlantBuilder& b) {
    b.AddInterface(2, QStringLiteral("RS485"));
    b.Comment(QStringLiteral("COM2: RS-485 bus with 11-bit addresses, network meters."));

    b.AddDevice(QStringLiteral("QJ32"), 1001, 1, 11);
    b.Instrument(
        QStringLiteral("QJ-32"), 1001,
        {"in.i1 ieee32 " + b.Value(5.5, QStringLiteral("shape=sine mid=5 amp=0.5 period=30")),
         // Inside the mains range (49.9..50.1).
         "in.F ieee32 " + b.Value(50, QStringLiteral("shape=sine mid=50 amp=0.05 period=25"))},
        11);

    b.AddDevice(QStringLiteral("LN7B - HD-70"), 1002, 2, 11);
    b.Instrument(
        QStringLiteral("LN7B - HD-70"), 1002,
        {"PV.Pr ieee32 " +
             b.Value(101.5, QStringLiteral("shape=sine mid=101.3 amp=0.4 period=600")),
         QStringLiteral("PV.Dr ieee32 value=12.5"),
         "PV.wE ieee32 " + b.Value(45, QStringLiteral("shape=walk start=45 step=1 min=30 max=60")),
         QStringLiteral("PV.Hu ieee32 value=0.8")},
        11);

    b.AddDevice(QStringLiteral("BD2"), 1003, 2, 11);
    b.Instrument(
        QStringLiteral("BD-2"), 1003,
        {"in.u1 ieee32 " +
             b.Value(230.5, QStringLiteral("shape=walk start=230 step=0.5 min=225 max=235")),
         "in.i1 ieee32 " + b.Value(12.5, QStringLiteral("shape=sine mid=12 amp=2 period=40")),
         QStringLiteral("In.S1 ieee32 value=2.8"), QStringLiteral("In.P1 ieee32 value=2.6"),
         QStringLiteral("In.Q1 ieee32 value=0.9"), QStringLiteral("cos.1 ieee32 value=0.93"),
         QStringLiteral("in.F ieee32 value=50"),
         "EVA storeddot places=1 " +
             b.Value(100.5, QStringLiteral("shape=count start=100 rate=0.1")),
         QStringLiteral("EWt storeddot value=42.5"),
         QStringLiteral("EVAr storeddot places=2 value=7.3")},
        11);

    b.AddDevice(QStringLiteral("QJ31"), 1004, 2, 11);
    b.Instrument(
        QStringLiteral("QJ-31"), 1004,
        {"in.u1 ieee32 " + b.Value(221.5, QStringLiteral("shape=sine mid=220 amp=4 period=35")),
         QStringLiteral("in.F ieee32 value=50")},
        11);

    b.AddDevice(QStringLiteral("QJ33"), 1005, 2, 11);
    b.Instrument(
        QStringLiteral("QJ-33"), 1005,
        {QStringLiteral("in.u1 ieee32 value=230"), QStringLiteral("in.i1 ieee32 value=4.5"),
         QStringLiteral("In.S1 ieee32 value=1.1"), QStringLiteral("In.P1 ieee32 value=0.9"),
         QStringLiteral("In.Q1 ieee32 value=0.3"), QStringLiteral("cos.1 ieee32 value=0.85"),
         QStringLiteral("in.F ieee32 value=50")},
        11);

    b.AddDevice(QStringLiteral("FL45"), 1006, 2, 11);
    b.Instrument(
        QStringLiteral("FL-45"), 1006,
        {"Rd.fV ieee32 " + b.Value(3.5, QStringLiteral("shape=sine mid=3 amp=1 period=20")),
         QStringLiteral("Rd.fF ieee32 value=7.5"), QStringLiteral("Rd.pF ieee32 value=0.5")},
        11);

    b.AddDevice(QStringLiteral("QJ39"), 1007, 5, 11);
    const QStringList qj39 = {
        "in.u1", "in.u2", "in.u3", "in.i1", "in.i2", "in.i3", "In.S1", "In.S2", "In.S3", "In.P1",
        "In.P2", "In.P3", "In.Q1", "In.Q2", "In.Q3", "cos.1", "cos.2", "cos.3", "in.F",  "vB.12",
        "vB.23", "vB.31", "vRM.1", "vRM.2", "vRM.3", "Uk.hi", "Uk.lo", "Ik.hi", "Ik.lo"};
    QStringList qj39Params;
    // Gives each parameter its own constant, also when the plant moves, so a mixed-up parameter
    // shows by its value: in.u1 is 1.5, in.F is 19.5 and the last, Ik.lo, is 29.5.
    for (int i = 0; i < qj39.size(); ++i) {
        qj39Params << QStringLiteral("%1 ieee32 value=%2").arg(qj39[i]).arg(i + 1.5);
    }
    b.Instrument(QStringLiteral("QJ-39"), 1007, qj39Params, 11);

    b.AddDevice(QStringLiteral("LN7B - GL41"), 1009, 2, 11);
    // One device at base address 1009 covers four instruments at 1009 to 1012. The last has mid 73
    // and period 80; the different periods keep the channels from moving in step.
    for (int i = 0; i < 4; ++i) {
        b.Instrument(
            QStringLiteral("LN7B - GL-41 channel %1").arg(i + 1), 1009 + i,
            {"\"PV  \" ieee32 " +
             b.Value(
                 70.5 + i,
                 QStringLiteral("shape=sine mid=%1 amp=5 period=%2").arg(70 + i).arg(50 + 10 * i))},
            11);
    }
}

// `place` must come from RowEnd before the second bus is added, since adding that bus moves the
// cursor to its own band.
void AddConverters(PlantBuilder& b, QPoint place) {
    // The converters share the second row of the first bus, where it leaves room.
    b.AddInterface(3, QStringLiteral("LN7"), place);
    b.Comment(QStringLiteral("COM3: LN7 converter, a GL-41 on channel 1."));
    // The address and its length are ignored for a converter device; the final 1 is the channel
    // and matches the Converter block below.
    b.AddDevice(QStringLiteral("GL41"), 0, 2, 0, 1);
    b.Converter(
        QStringLiteral("GL-41 on LN7"), 1, QStringLiteral("gl41"),
        // Inside the furnace's range (23..27).
        {"1 " + b.Value(25.5, QStringLiteral("shape=sine mid=25 amp=1.5 period=60")),
         "2 " + b.Value(-10.5, QStringLiteral("shape=walk start=-10 step=0.5 min=-20 max=0")),
         QStringLiteral("3 value=100"),
         // Moving: the fourth input shows the instrument's "no reading" mark.
         "4 " + b.Value(12.5, QStringLiteral("invalid"))});

    // RowEnd now lies behind the GL-41, so the second converter continues the same row.
    b.AddInterface(4, QStringLiteral("LN7"), b.RowEnd());
    b.Comment(QStringLiteral("COM4: LN7 converter, a ZN-20.A on channel 2."));
    b.AddDevice(QStringLiteral("ZN20A"), 0, 2, 0, 2);
    QStringList values;
    // The eight inputs get the constants 1.5, 3 and so on up to 12, in both modes.
    for (int i = 1; i <= 8; ++i) {
        values << QStringLiteral("%1 value=%2").arg(i).arg(i * 1.5);
    }
    b.Converter(QStringLiteral("ZN-20.A on LN7"), 2, QStringLiteral("zn20-iu"), values);
}

// Devices are named here by constants and not by the indices AddDevice returned. Adding, removing
// or reordering interfaces or devices therefore calls for checking that the constants still point
// at the right objects.
void AddReferences(PlantBuilder& b) {
    using namespace device;
    const int boiler = b.AddReference(kBoilerGl70, 1, QStringLiteral("Температура котла"),
                                      QStringLiteral("Котел: # °C"), 1, 5);
    b.SetRange(boiler, 14, 26);
    b.SetWarnings(boiler, 12, 28);
    b.AddReference(kBoilerGl70, 2, QStringLiteral("Температура обратной воды"),
                   QStringLiteral("Обратка: # °C"), 1, 10);
    // Only a range is set for the valve, so its warning limits stay unset. The simulated value
    // swings between 43 and 57, just past 44..56.
    const int valve = b.AddReference(kJe5, 1, QStringLiteral("Положение задвижки"),
                                     QStringLiteral("Задвижка: # %"), 1, 10);
    b.SetRange(valve, 44, 56);
    const int converterTemperature = b.AddReference(kGl41Ln7, 1, QStringLiteral("Температура печи"),
                                                    QStringLiteral("Печь: # °C"), 2, 10);
    b.SetRange(converterTemperature, 23, 27);
    // Channel 2 is the frequency. It swings between 49.95 and 50.05 and so stays within the range
    // set below.
    const int frequency = b.AddReference(kQj32, 2, QStringLiteral("Частота сети"),
                                         QStringLiteral("Сеть: # Гц"), 2, 5);
    b.SetRange(frequency, 49.9, 50.1);
    b.AddReference(kWf3, 1, QStringLiteral("Счетчик импульсов"), QStringLiteral("Счет: #"), 2, 10);
    b.AddReference(kSilentGl70, 1, QStringLiteral("Резервный датчик"),
                   QStringLiteral("Резерв: # °C"), 3, 5);
}

} // namespace

DemoPlant MakeDemoPlant(const DeviceCatalogue& catalogue, const InterfaceTypeTable& interfaces,
                        const DemoPlantOptions& options) {
    PlantBuilder builder(catalogue, interfaces, options);
    AddBusOne(builder);
    // Taken now because the second bus resets the cursor and the row.
    const QPoint besideBusOne = builder.RowEnd();
    // Has to run before AddBusTwo: the converter devices join this row later, and if they were
    // taller than the row the second band would start too high and overlap them.
    builder.KeepRoomInRow({QStringLiteral("GL41"), QStringLiteral("ZN20A")});
    AddBusTwo(builder);
    AddConverters(builder, besideBusOne);
    AddReferences(builder);
    return builder.Finish();
}

// Returns an empty string on success, otherwise a message for the user. An existing folder is
// accepted, and earlier files of the same names are replaced.
QString WriteDemoPlant(const QString& folder, const DemoPlantOptions& options) {
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("Не удалось создать папку \"%1\".").arg(folder);
    }
    const FixedMeasurer measurer;
    NoPorts probe;
    const DeviceCatalogue catalogue;
    const InterfaceTypeTable interfaces(measurer);
    DemoPlant plant = MakeDemoPlant(catalogue, interfaces, options);

    const QDir dir(folder);
    QSaveFile config(dir.filePath(QStringLiteral("plant.conf")));
    // QSaveFile puts the new content in place only at commit. The conditions stop at the first
    // failure, so if opening or writing fails commit is not reached and an existing plant.conf
    // stays as it was.
    if (!config.open(QIODevice::WriteOnly | QIODevice::Text) ||
        config.write(plant.simulatorConfig.toUtf8() + '\n') < 0 || !config.commit()) {
        return QStringLiteral("Не удалось записать \"%1\": %2")
            .arg(config.fileName(), config.errorString());
    }
    const QString projectPath = dir.filePath(QStringLiteral("plant.ksv"));
    ProjectFile file(catalogue, interfaces, probe, measurer);
    // The configuration is already in place at this point, so an error here leaves the new
    // plant.conf in the folder.
    const SaveOutcome saved = file.SaveFile(plant.model, projectPath);
    return saved.ok ? QString() : saved.error;
}

} // namespace ksv::demo
