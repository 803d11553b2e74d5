/*
 * Builds a small project in memory so that editor tests can run without dialogs or real fonts.
 * Plant owns the device catalogue, the interface types and the model, and its Add methods append
 * one filled record and return the index that later calls take. Ports therefore come first, then
 * interfaces, then devices, and references to a device last. StoredProject takes a comparable copy
 * of the model, which tests hold before and after an edit.
 */
#pragma once

// A small scheme for the editor's tests, built record by record: ports, interfaces,
// devices from the catalogue, texts and references, measured with fixed metrics
// (8 x 14 pixels a character, so "ПРОБА" is 40 x 14).

#include <project/device_catalogue.h>
#include <project/project_model.h>
#include <project/text_measurer.h>

namespace ksv::editor::testing {

inline constexpr int kCharWidth = 8;
inline constexpr int kLineHeight = 14;

// The measurer is created on first use and lives until the program ends, so the reference stays
// valid for whatever table or model is built with it.
inline const FixedTextMeasurer& Metrics() {
    static const FixedTextMeasurer measurer(kCharWidth, kLineHeight);
    return measurer;
}

// The stored parts of a model with the dialogs' scratch slots left out: what undo
// must bring back exactly.
struct StoredProject {
    explicit StoredProject(const ProjectModel& model)
        : ports(model.Ports), objects(model.Objects), texts(model.Texts),
          references(model.References), zones(model.Zones) {
        // Slot 0 is cleared in the copies only. The model passed in keeps its scratch contents.
        ports.scratch() = {};
        objects.scratch() = {};
        texts.scratch() = {};
        references.scratch() = {};
    }
    // Compares member by member, so only the five lists below count. Selection, last click and
    // current zone may differ, and a new stored part of the model goes unnoticed until it is added
    // here.
    bool operator==(const StoredProject&) const = default;

    SlotList<PortRecord> ports;
    SlotList<ObjectRecord> objects;
    SlotList<TextRecord> texts;
    SlotList<ReferenceRecord> references;
    std::array<ZoneSettings, kZoneCount> zones;
};

struct Plant {
    // The type table is built before the body runs. The body then sets the least item size to that
    // of the probe word, 5 * 8 = 40 by 14.
    Plant() : types(Metrics()) {
        const TextExtent probe = MeasureText(Metrics(), QStringLiteral("ПРОБА"));
        model.MinItemWidth = probe.Width;
        model.MinItemHeight = probe.Height;
        model.DefaultFont = {
            QStringLiteral("MS Sans Serif"), 8.25F, true, false, false, false, kColorBlack};
    }

    // COM num, stacked down the left edge as port detection places them.
    int AddPort(int num) {
        PortRecord port;
        port.Num = static_cast<std::int16_t>(num);
        port.Visible = true;
        port.Left = 10;
        port.Width = 32;
        port.Height = 14;
        // The count is read before the append, so the tops are 10, 38 and 66 for the first three
        // ports.
        port.Top = static_cast<std::int16_t>(10 + 28 * model.Ports.count());
        return model.Ports.append(port);
    }

    // Takes the index of a port already added, not its COM number. The two agree only if ports are
    // added as 1, 2, 3.
    int AddInterface(int portIndex, const char* key, int left = 80) {
        const InterfaceTypeRecord& type = types[types.FindByKey(QString::fromLatin1(key))];
        ObjectRecord record;
        record.Typ = type.Key;
        record.Firm = type.Firm;
        record.Name = type.Name;
        record.Text = type.Caption;
        record.Width = type.CaptionWidth;
        record.Height = type.CaptionHeight;
        record.Visible = true;
        // The minus sign marks the record as an interface and its size names the port, so port
        // index 2 gives -2.
        record.Num = static_cast<std::int16_t>(-portIndex);
        record.Left = static_cast<std::int16_t>(left);
        // Level with the port's top, without the centring that the form's own AddInterface does.
        record.Top = model.Ports[portIndex].Top;
        return model.Objects.append(record);
    }

    // A device of catalogue type typ on interface; channel for LN7, address otherwise.
    int AddDevice(int interface, const char* typ, int channelOrAddress, int addrLen = 8,
                  int left = 300, int top = 10) {
        // Starts from a copy of the catalogue entry, so name and type data are real. What follows
        // fills in the part that depends on the plant.
        ObjectRecord device = catalogue[catalogue.FindByTyp(QString::fromLatin1(typ))];
        device.CatalogueIndex = static_cast<std::int16_t>(catalogue.FindByTyp(device.Typ));
        device.Num = static_cast<std::int16_t>(interface);
        // Follows the links from interface to port: an interface with Num -2 leads to Ports[2],
        // whose Num is the COM number. The interface must already be in the model.
        device.NumPort = model.Ports[-model.Objects[interface].Num].Num;
        const bool ln7 = model.Objects[interface].Typ == QLatin1String(kInterfaceKeyLN7);
        // One argument serves both kinds. On an LN7 the value 3 becomes channel 3 with address and
        // length 0, while on RS-485 the value 16 becomes address 16 with channel 0.
        device.Channel = static_cast<std::int16_t>(ln7 ? channelOrAddress : 0);
        device.Addr = ln7 ? 0 : channelOrAddress;
        device.AddrLen = ln7 ? 0 : addrLen;
        device.Settings = ln7 ? QStringLiteral("9600,E,8,2") : QStringLiteral("19200,N,8,1");
        device.Interval = 30;
        device.Check = 5;
        device.Visible = true;
        device.Left = static_cast<std::int16_t>(left);
        device.Top = static_cast<std::int16_t>(top);
        return model.Objects.append(device);
    }

    int AddText(int zone, int left, int top, int width, int height) {
        TextRecord text;
        // Numbered from the count, so texts added in a row differ and a test can tell which one
        // moved after a deletion.
        text.Text = QStringLiteral("Текст %1").arg(model.Texts.count() + 1);
        text.Frame = static_cast<std::int16_t>(zone);
        text.Left = static_cast<std::int16_t>(left);
        text.Top = static_cast<std::int16_t>(top);
        text.Width = static_cast<std::int16_t>(width);
        text.Height = static_cast<std::int16_t>(height);
        text.Font = model.DefaultFont;
        return model.Texts.append(text);
    }

    // The device may be 0 for a reference without one. The zone goes to Frame, and the box is
    // stored as given, without clamping.
    int AddReference(int device, int channel, int zone, int left, int top, int width, int height,
                     int graph = 0) {
        ReferenceRecord r;
        r.Description = QStringLiteral("Ссылка № %1").arg(model.References.count() + 1);
        r.Visible = true;
        r.Text = QStringLiteral("Значение: #");
        r.Num = static_cast<std::int16_t>(device);
        r.Channel = static_cast<std::int16_t>(channel);
        r.Frame = static_cast<std::int16_t>(zone);
        // A positive interval means that the value is logged, here every 60 s. The form stores the
        // same period with a minus sign when logging is off.
        r.Interval = 60;
        // All four limits start unset, so no range applies until a test enters one.
        r.Value1 = kLowerLimitUnset;
        r.Value2 = kUpperLimitUnset;
        r.Value3 = kLowerLimitUnset;
        r.Value4 = kUpperLimitUnset;
        r.Left = static_cast<std::int16_t>(left);
        r.Top = static_cast<std::int16_t>(top);
        r.Width = static_cast<std::int16_t>(width);
        r.Height = static_cast<std::int16_t>(height);
        r.ZalVisible = true;
        r.ZalColor = kColorWhite;
        r.Font = model.DefaultFont;
        r.Graph = static_cast<std::int16_t>(graph);
        r.GraphColor = kColorBlue;
        r.GraphPoint = 20;
        r.ValColor = kColorGrey;
        return model.References.append(r);
    }

    const DeviceCatalogue catalogue;
    const InterfaceTypeTable types;
    // Left open to change, as tests set clicks, selections and records directly.
    ProjectModel model;
};

} // namespace ksv::editor::testing
