/*
 * Maps a device's type key to the routine that polls it and runs that routine with everything it
 * needs. ConnectDevice validates the index, finds the routine, takes the link settings from the
 * interface record, and gathers them with an open library session into a DevicePoll. The same
 * table answers whether a type is polled and which painter suits it, so the three public functions
 * agree on the known types.
 */
#include "families/connect_device.h"

#include "families/value_text.h"
#include "family_routines.h"

#include <device_access/taliskio.h>

namespace ksv::families {

namespace {

using FamilyRoutine = void (*)(DevicePoll&);

// One type key and its routine. Several keys may share a routine, which then looks at Typ itself
// where the types differ.
struct DispatchEntry {
    const char* typ;
    FamilyRoutine routine;
};

// Type keys of the device catalogue and the routine that polls each family.
constexpr DispatchEntry kDispatchTable[] = {
    {"GL44", ConnectLN7},         {"ZN20", ConnectLN7},
    {"GL41", ConnectLN7},         {"GL42", ConnectLN7},
    {"GL43", ConnectLN7},         {"HD-70", ConnectLN7},
    {"ZN20A", ConnectLN7},        {"ZN20B", ConnectLN7},
    {"ZN20C", ConnectLN7},        {"GL66", ConnectGL_66New},
    {"GL-67", ConnectGL_66New},   {"GL-70", ConnectGL_66New},
    {"GL-85", ConnectGL_66New},   {"GL65", ConnectGL_66New},
    {"JE-5", ConnectJE_5},        {"WF-3", ConnectWF_3},
    {"XQ-6", ConnectXQ_6},        {"FL41", ConnectXQ_6},
    {"FL44", ConnectXQ_6},        {"FL42", ConnectXQ_6},
    {"FL43", ConnectXQ_6},        {"GL62", ConnectXQ_6},
    {"GL50", ConnectGL_50},       {"GL-50 v.02", ConnectGL_50},
    {"GL-80", ConnectGL_80},      {"GL-81", ConnectGL_80},
    {"GL-82", ConnectGL_80},      {"GL-83", ConnectGL_80},
    {"GL-84", ConnectGL_80},      {"LN7B - GL91", ConnectLN7B},
    {"LN7B - GL93", ConnectLN7B}, {"LN7B - GL94", ConnectLN7B},
    {"LN7B - GL44", ConnectLN7B}, {"LN7B - ZN20", ConnectLN7B},
    {"LN7B - GL41", ConnectLN7B}, {"LN7B - GL42", ConnectLN7B},
    {"LN7B - GL43", ConnectLN7B}, {"LN7B - HD-70", ConnectHD70_LN7B},
    {"NK-1", ConnectNK},          {"GL-61", ConnectGL61},
    {"GL63", ConnectGL61},        {"JE-5B", ConnectJE5New},
    {"JE-5A", ConnectJE5New},     {"WF-9", ConnectWF9},
    {"FL45", ConnectFL4x},        {"FL46", ConnectFL4x},
    {"QJ33", ConnectQJ3M},        {"QJ32", ConnectQJ3T},
    {"QJ31", ConnectQJ3H},        {"BD2", ConnectBD2},
    {"QJ39", ConnectQJ39},
};

// Exact, case-sensitive match; nullptr for a key that is not in the table.
FamilyRoutine FindRoutine(const QString& typ) {
    for (const DispatchEntry& entry : kDispatchTable) {
        if (typ == QLatin1String(entry.typ)) {
            return entry.routine;
        }
    }
    return nullptr;
}

} // namespace

bool IsPolledDeviceType(const QString& typ) {
    return FindRoutine(typ) != nullptr;
}

// Chooses by routine rather than by key, so a new key for an existing family usually needs only a
// table entry. The answer must match the painter the routine really calls, or stored values would
// be redrawn differently from the poll.
ValuePainter ValuePainterOf(const QString& typ, int maxChannel) {
    const FamilyRoutine routine = FindRoutine(typ);
    if (routine == nullptr) {
        return ValuePainter::None;
    }
    if (routine == ConnectGL_50) {
        return ValuePainter::SingleValue;
    }
    if (routine == ConnectLN7B) {
        // ConnectLN7B makes the same MaxChannel test on its own, so both places must change
        // together.
        return maxChannel == 1 ? ValuePainter::SingleValue : ValuePainter::MultiValue;
    }
    if (routine == ConnectGL_80) {
        // ConnectGL_80 calls this function to pick its painter, so this type list also decides how
        // the poll draws.
        return typ == QLatin1String("GL-81") || typ == QLatin1String("GL-83")
                   ? ValuePainter::SingleValue
                   : ValuePainter::MultiValue;
    }
    if (routine == ConnectWF_3 || routine == ConnectWF9) {
        return ValuePainter::Counter;
    }
    if (routine == ConnectJE_5 || routine == ConnectJE5New) {
        return ValuePainter::ValveMonitor;
    }
    if (routine == ConnectNK) {
        return ValuePainter::DiscreteInputs;
    }
    // The remaining routines all draw through PaintGL_66, including ConnectHD70_LN7B; a new family
    // with another painter needs its own branch above.
    return ValuePainter::MultiValue;
}

QString ConnectDevice(const ProjectModel& model, int device, FamilyContext& context,
                      const TaliskLibrary& library) {
    // Indexes run from 1 to count() inclusive. The range tests come first, so Objects is not
    // indexed with a bad number.
    if (device < 1 || device > model.Objects.count() || model.Objects[device].isInterface()) {
        return QStringLiteral("ConnectDevice: объект %1 не является прибором.").arg(device);
    }
    const ObjectRecord& record = model.Objects[device];
    const FamilyRoutine routine = FindRoutine(record.Typ);
    if (routine == nullptr) {
        return QString::fromUtf16(kUnknownDeviceTypeText);
    }
    // A device whose interface link is broken polls with the interface defaults.
    std::int32_t timeout = 0;
    std::int32_t interfaceMode = 0;
    // Num is the index of the device's interface in the same Objects list; the entry is used only
    // if it really is an interface.
    if (record.Num <= model.Objects.count() && model.Objects[record.Num].isInterface()) {
        timeout = model.Objects[record.Num].Timeout;
        interfaceMode = model.Objects[record.Num].InterfaceMode;
    }
    try {
        // The instance ends with the routine and closes the port on every way out.
        TaliskIO io(library);
        // The poll holds references to the context and the local io, so it must not be kept beyond
        // the routine call.
        DevicePoll poll{record,
                        device,
                        timeout,
                        interfaceMode,
                        LeadingNumber(record.Corrector),
                        AddrType(record.AddrLen),
                        context,
                        io};
        routine(poll);
    } catch (const DeviceAccessError& error) {
        // An access error thrown during the routine skips the rest of it, StoreLastValues
        // included, and its description becomes the returned text.
        return error.Description();
    }
    return {};
}

} // namespace ksv::families
