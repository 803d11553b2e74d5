/*
 * Turns what a device dialog collects into a verdict and a device record, and supplies the choices
 * its lists offer. One group of functions expands a settings string into four lists; others take
 * ports, free channels, makers and type names from the model and the catalogue. ValidateDevice
 * judges a DeviceEntries, and BuildDevice copies the same entries onto an ObjectRecord; both find
 * the type by its displayed name. The functions keep no state and change neither model nor
 * catalogue, so storing the result is the caller's job. Slots, ports and channels count from 1,
 * and 0 stands for none.
 */
#include "editor/device_form.h"

#include "editor/edit_geometry.h"

#include <device_access/protocol_helpers.h>
#include <project/field_limits.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace ksv::editor {

namespace {

// "16" for one address, "16–23" for a block.
QString AddressRange(int base, int size) {
    // The last address is base + size - 1, because the base itself is the block's first address:
    // base 16 with size 8 ends at 23.
    return size <= 1 ? QString::number(base)
                     : QStringLiteral("%1–%2").arg(base).arg(base + size - 1);
}

// Marks a settings part that offers a choice; a part without it is one given value.
const QString kRange = QStringLiteral("...");
// Only moves the item texts to the right in the lists; BuildDevice trims it off again before the
// settings are stored.
const QString kListPadding = QStringLiteral("    ");
constexpr int kMaxLn7Devices = 8;
constexpr int kMaxAddress8 = 255;
constexpr int kMaxAddress11 = 2047;

// Ascending, so the first speed that falls into a range is also the lowest one, which
// SetPortSpeeds preselects.
const int kSpeeds[] = {110,   300,   600,   1200,  2400,  4800,  9600,
                       14400, 19200, 28800, 38400, 57600, 115200};

// One given value, already selected. The last member is false here and true in Choices, which
// tells a given value from a real choice.
ChoiceList Fixed(const QString& item) {
    return {{item}, 0, false};
}

ChoiceList Choices(QStringList items, int selected) {
    return {std::move(items), selected, true};
}

// The types that take one address whatever their channels.
bool SingleAddressType(const QString& typ) {
    return typ == QLatin1String("WF-3") || typ == QLatin1String("JE-5") ||
           typ == QLatin1String("GL50") || typ == QLatin1String("GL-50 v.02");
}

// A catalogue entry names up to five interfaces it can be connected to; a match in one of the five
// fields is enough.
bool HangsOn(const ObjectRecord& entry, const QString& key) {
    return entry.Interf1 == key || entry.Interf2 == key || entry.Interf3 == key ||
           entry.Interf4 == key || entry.Interf5 == key;
}

// A number of the address box as the device stores it.
std::int32_t WholeNumber(double value) {
    // Clamping to half the int range before rounding keeps the conversion defined for huge input
    // and leaves room for sums such as base + size - 1.
    return RoundHalfEven(
        std::clamp(value, static_cast<double>(INT_MIN / 2), static_cast<double>(INT_MAX / 2)));
}

QString LengthNote(const QString& caption, int length) {
    return QStringLiteral("«%1»: не более %2 символов.").arg(caption).arg(length);
}

} // namespace

// Parts count from 1. For "9600,n,8,1" part 2 gives "N". A string without a comma, or a part
// outside 1 to 4, gives an empty string, which the list builders below then show as one empty
// fixed item.
QString ExtractSettings(const QString& settings, int part) {
    const QStringList pieces = settings.split(QLatin1Char(','));
    if (pieces.size() < 2 || part < 1 || part > 4) {
        return {};
    }
    // The fourth part keeps any later commas.
    const QString text = part < 4 ? pieces.value(part - 1) : pieces.mid(3).join(QLatin1Char(','));
    return text.trimmed().toUpper();
}

// "1200...9600" gives 1200, 2400, 4800 and 9600 with 1200 selected. Both ends belong to the range.
ChoiceList SetPortSpeeds(const QString& part) {
    const qsizetype range = part.indexOf(kRange);
    if (range < 0) {
        return Fixed(part);
    }
    const double low = part.left(range).trimmed().toDouble();
    const double high = part.mid(range + kRange.size()).trimmed().toDouble();
    QStringList items;
    for (const int speed : kSpeeds) {
        if (low <= speed && speed <= high) {
            items.append(QString::number(speed));
        }
    }
    // An empty list must not claim a selected item, hence -1.
    return Choices(items, items.isEmpty() ? -1 : 0);
}

// The ends of the range are not read: wherever "..." occurs, the list is N, E, O with N selected.
// SetDataBits and SetStopBits work the same way with their own items.
ChoiceList SetPortParities(const QString& part) {
    if (!part.contains(kRange)) {
        return Fixed(kListPadding + part);
    }
    return Choices({kListPadding + QLatin1Char('N'), kListPadding + QLatin1Char('E'),
                    kListPadding + QLatin1Char('O')},
                   0);
}

ChoiceList SetDataBits(const QString& part) {
    if (!part.contains(kRange)) {
        return Fixed(kListPadding + part);
    }
    return Choices({kListPadding + QLatin1Char('8'), kListPadding + QLatin1Char('7')}, 0);
}

// The list runs 2, 1, so the selected index 1 means one stop bit.
ChoiceList SetStopBits(const QString& part) {
    if (!part.contains(kRange)) {
        return Fixed(kListPadding + part);
    }
    return Choices({kListPadding + QLatin1Char('2'), kListPadding + QLatin1Char('1')}, 1);
}

std::array<ChoiceList, 4> SettingsLists(const ObjectRecord& entry) {
    std::array<ChoiceList, 4> lists{SetPortSpeeds(ExtractSettings(entry.Settings, 1)),
                                    SetPortParities(ExtractSettings(entry.Settings, 2)),
                                    SetDataBits(ExtractSettings(entry.Settings, 3)),
                                    SetStopBits(ExtractSettings(entry.Settings, 4))};
    // This type is not offered 14400, even when its range spans that speed.
    if (entry.Typ == QLatin1String("GL50")) {
        ChoiceList& speeds = lists[0];
        const qsizetype at = speeds.items.indexOf(QStringLiteral("14400"));
        if (at >= 0) {
            speeds.items.removeAt(at);
            // Removing the item can leave the index past the end. A list that held nothing but
            // 14400 becomes empty and its selection goes from 0 to -1.
            if (speeds.selected >= speeds.items.size()) {
                speeds.selected = static_cast<int>(speeds.items.size()) - 1;
            }
        }
    }
    return lists;
}

// Letters and digits get even codes, which leaves the odd code above each for the same character
// followed by a dot. "4N." becomes 8 and 47: 4 gives 2 * 4, N gives 20 + 2 * 13 = 46, and the dot
// adds 1. A dot has no code of its own, so a leading one fails. An unknown character discards the
// whole result instead of being skipped.
QByteArray ASCIIToSymb(const QString& command) {
    QByteArray symbols;
    for (const QChar c : command.toUpper()) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            symbols.append(static_cast<char>(2 * (u - u'0')));
        } else if (u >= u'A' && u <= u'Z') {
            symbols.append(static_cast<char>(20 + 2 * (u - u'A')));
        } else if (u == u'-') {
            symbols.append(static_cast<char>(72));
        } else if (u == u'_') {
            symbols.append(static_cast<char>(74));
        } else if (u == u'/') {
            symbols.append(static_cast<char>(76));
        } else if (u == u' ') {
            symbols.append(static_cast<char>(78));
        } else if (u == u'.' && !symbols.isEmpty()) {
            symbols.back() = static_cast<char>(symbols.back() + 1);
        } else {
            return {};
        }
    }
    return symbols;
}

// The verdict rests on BitStringCrc returning something for the symbols. An empty command and one
// with an unknown character look alike here, since ASCIIToSymb returns an empty array for both.
bool CommandAccepted(const QString& command) {
    return !BitStringCrc(ASCIIToSymb(command), 7).isEmpty();
}

// Returns port slots. An RS-485 interface is listed however many devices it has, an LN7 one while
// it has fewer than eight.
QList<int> DeviceDialogPorts(const ProjectModel& model, DialogMode mode, int editIndex) {
    int ownInterface = 0;
    if (mode == DialogMode::Edit && editIndex >= 1 && editIndex <= model.Objects.count()) {
        // For a device, Num holds the index of its interface, as BuildDevice stores it.
        ownInterface = model.Objects[editIndex].Num;
    }
    QList<int> ports;
    for (int p = 1; p <= model.Ports.count(); ++p) {
        const int interface = model.InterfaceOfPort(p);
        if (interface == 0) {
            continue;
        }
        const QString& key = model.Objects[interface].Typ;
        const bool takesDevice =
            key == QLatin1String(kInterfaceKeyRS485) ||
            (key == QLatin1String(kInterfaceKeyLN7) &&
             model.DevicesOfInterface(interface).size() < static_cast<std::size_t>(kMaxLn7Devices));
        // The edited device's own port stays in the list even when its converter is full, because
        // the device already occupies one of the eight places.
        if (takesDevice || (ownInterface != 0 && interface == ownInterface)) {
            ports.append(p);
        }
    }
    return ports;
}

// The edited device is left out of the search, so its present channel counts as free. With other
// devices on channels 1 and 3 the result is 2, 4, 5, 6, 7, 8.
QList<int> FreeChannels(const ProjectModel& model, int interfaceIndex, int editIndex) {
    QList<int> channels;
    const std::vector<int> devices = model.DevicesOfInterface(interfaceIndex);
    for (int channel = 1; channel <= kMaxLn7Devices; ++channel) {
        const bool used = std::any_of(devices.begin(), devices.end(), [&](int d) {
            return d != editIndex && model.Objects[d].Channel == channel;
        });
        if (!used) {
            channels.append(channel);
        }
    }
    return channels;
}

// The entry for all makers comes first, so item n is maker n - 1. DeviceTypeNames relies on this
// shift.
QStringList DeviceMakerItems(const DeviceCatalogue& catalogue) {
    return QStringList{QStringLiteral("Все типы пригодных приборов")} + catalogue.Makers();
}

QStringList DeviceTypeNames(const DeviceCatalogue& catalogue, const QString& interfaceKey,
                            int makerItem) {
    const QStringList makers = catalogue.Makers();
    QStringList names;
    for (const int slot : catalogue.EntriesForInterface(interfaceKey)) {
        const ObjectRecord& entry = catalogue[slot];
        // Item 0 or less lets every maker through; an item past the makers matches no entry, so
        // the list stays empty.
        if (makerItem <= 0 ||
            (makerItem - 1 < makers.size() && entry.Firm == makers.at(makerItem - 1))) {
            names.append(entry.Name);
        }
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

// The comparison is exact and the first matching slot wins, so equal names in the catalogue lead
// to the lowest slot. Returns 0 when nothing matches.
int CatalogueSlotByName(const DeviceCatalogue& catalogue, const QString& name) {
    if (name.isEmpty()) {
        return 0;
    }
    for (int slot = 1; slot <= catalogue.lastSlot(); ++slot) {
        if (catalogue[slot].Name == name) {
            return slot;
        }
    }
    return 0;
}

// A device takes one address per channel, but at least one even if its channel count is 0 or
// negative.
int AddressBlockSize(const QString& typ, int maxChannel) {
    return SingleAddressType(typ) ? 1 : std::max(maxChannel, 1);
}

// Different address lengths are brought to one scale by multiplying both ends of the 8-bit block
// by 8. An 8-bit block 2–3 becomes 16–24 and so meets an 11-bit block 24–31. The 64-bit type keeps
// the products from overflowing.
bool AddressBlocksMeet(int startA, int lengthA, int sizeA, int startB, int lengthB, int sizeB) {
    long long firstA = startA;
    long long lastA = static_cast<long long>(startA) + sizeA - 1;
    long long firstB = startB;
    long long lastB = static_cast<long long>(startB) + sizeB - 1;
    const bool elevenA = lengthA == 11;
    const bool elevenB = lengthB == 11;
    if (elevenA != elevenB) {
        if (!elevenA) {
            firstA *= 8;
            lastA *= 8;
        }
        if (!elevenB) {
            firstB *= 8;
            lastB *= 8;
        }
    }
    return firstA <= lastB && firstB <= lastA;
}

QStringList AddressLengthItems() {
    return {QStringLiteral(" 8"), QStringLiteral("11")};
}

// The checks run from the general to the interface-specific, and the first failure ends them. Too
// long texts and address problems carry a note; an entry still missing returns without one. The
// result becomes ok only in the LN7 branch or after the address scan at the end.
FormValidation ValidateDevice(const ProjectModel& model, const DeviceCatalogue& catalogue,
                              const DeviceEntries& e, int editIndex) {
    FormValidation result;
    if (!FitsField(e.corrector.trimmed(), kCorrectorFieldLength)) {
        result.note =
            LengthNote(QStringLiteral("Коэффициент корректировки"), kCorrectorFieldLength);
        return result;
    }
    if (!FitsField(e.deviceNum.trimmed(), kDeviceNumFieldLength)) {
        result.note = LengthNote(QStringLiteral("Заводской № прибора"), kDeviceNumFieldLength);
        return result;
    }
    if (!FitsField(e.command, kCommandFieldLength)) {
        result.note = LengthNote(QStringLiteral("Команда чтения"), kCommandFieldLength);
        return result;
    }
    const double corrector = BoxNumber(e.corrector);
    if (corrector < 0.1 || corrector > 10) {
        return result;
    }
    const int slot = CatalogueSlotByName(catalogue, e.typeName);
    if (e.portIndex == 0 || !e.makerChosen || slot == 0) {
        return result;
    }
    for (const std::optional<QString>& part : e.settings) {
        if (!part) {
            return result;
        }
    }
    // Polling at intervals needs both lists selected and a period above zero; continuous polling
    // accepts whatever the lists hold.
    if (!e.continuous && !(e.minutes && e.seconds && (*e.minutes > 0 || *e.seconds > 0))) {
        return result;
    }
    // Behind an LN7 converter the channel alone decides, so command and address are not looked at.
    if (e.interfaceKey == QLatin1String(kInterfaceKeyLN7)) {
        result.ok = e.channel.has_value();
        return result;
    }
    if (e.interfaceKey != QLatin1String(kInterfaceKeyRS485)) {
        return result;
    }
    if (!CommandAccepted(e.command) || e.baseAddress.trimmed().isEmpty() || !e.addressLength) {
        return result;
    }
    const double address = BoxNumber(e.baseAddress);
    const int maxAddress = *e.addressLength == 11 ? kMaxAddress11 : kMaxAddress8;
    if (address < 0 || address > maxAddress) {
        result.note = QStringLiteral("Базовый адрес: от 0 до %1 при длине адреса %2 бит.")
                          .arg(maxAddress)
                          .arg(*e.addressLength);
        return result;
    }
    const int base = WholeNumber(address);
    const ObjectRecord& entry = catalogue[slot];
    // These two types must start on a multiple of 8: 16 is accepted, 20 is refused.
    if ((entry.Typ == QLatin1String("GL66") || entry.Typ == QLatin1String("XQ-6")) &&
        base % 8 != 0) {
        result.note =
            QStringLiteral("Базовый адрес прибора %1 должен быть кратен 8.").arg(entry.Typ);
        return result;
    }
    const int size = AddressBlockSize(entry.Typ, entry.MaxChannel);
    for (int d = 1; d <= model.Objects.count(); ++d) {
        const ObjectRecord& other = model.Objects[d];
        // Interfaces share the Objects list with devices, and the edited device must not clash
        // with its own old address.
        if (d == editIndex || other.isInterface()) {
            continue;
        }
        // Whether a device takes part is decided by the interfaces of its catalogue entry, not by
        // its port. A type the catalogue does not know is passed over.
        const int otherSlot = catalogue.FindByTyp(other.Typ);
        if (otherSlot == 0 || !HangsOn(catalogue[otherSlot], QLatin1String(kInterfaceKeyRS485))) {
            continue;
        }
        const int otherSize = AddressBlockSize(other.Typ, other.MaxChannel);
        if (AddressBlocksMeet(base, *e.addressLength, size, other.Addr, other.AddrLen, otherSize)) {
            result.note =
                QStringLiteral("Адреса %1 пересекаются с адресами прибора %2 "
                               "(%3) на схеме: выберите другой базовый адрес.")
                    .arg(AddressRange(base, size), other.Typ, AddressRange(other.Addr, otherSize));
            return result;
        }
    }
    result.ok = true;
    return result;
}

// The record comes in by value, so fields not assigned here keep what the caller put there. If the
// type name is not found, the fields taken from the catalogue stay as they were too.
ObjectRecord BuildDevice(ObjectRecord record, const ProjectModel& model,
                         const DeviceCatalogue& catalogue, const DeviceEntries& e) {
    const int slot = CatalogueSlotByName(catalogue, e.typeName);
    if (slot != 0) {
        const ObjectRecord& entry = catalogue[slot];
        record.CatalogueIndex = static_cast<std::int16_t>(slot);
        record.Typ = entry.Typ;
        record.Interf1 = entry.Interf1;
        record.Interf2 = entry.Interf2;
        record.Interf3 = entry.Interf3;
        record.Interf4 = entry.Interf4;
        record.Interf5 = entry.Interf5;
        record.Firm = entry.Firm;
        record.MaxChannel = entry.MaxChannel;
        record.Name = entry.Name;
        record.Text = entry.Text;
        record.PictureIndex = entry.PictureIndex;
        record.DisplayOffsetX = entry.DisplayOffsetX;
        record.DisplayOffsetY = entry.DisplayOffsetY;
        record.Width = entry.Width;
        record.Height = entry.Height;
    }
    // A device behind an RS-485 bus has no converter channel, one behind an
    // LN7 converter no address.
    record.Channel = static_cast<std::int16_t>(e.channel.value_or(0));
    record.AddrLen = e.addressLength.value_or(0);
    record.Addr = WholeNumber(BoxNumber(e.baseAddress));
    // Not trimmed, unlike the texts below: a space has its own code in ASCIIToSymb, so removing
    // one would change the command.
    record.Command = e.command;
    record.Num = static_cast<std::int16_t>(e.interfaceIndex);
    record.Visible = true;
    QStringList parts;
    // Trimming takes off the list padding, so "9600", "    N", "    8", "    1" become
    // "9600,N,8,1", a form ExtractSettings can split again.
    for (const std::optional<QString>& part : e.settings) {
        parts.append(part.value_or(QString()).trimmed());
    }
    record.Settings = parts.join(QLatin1Char(','));
    if (e.portIndex >= 1 && e.portIndex <= model.Ports.count()) {
        record.NumPort = model.Ports[e.portIndex].Num;
    }
    record.Comment = e.comment.trimmed();
    record.DeviceNum = e.deviceNum.trimmed();
    record.Corrector = e.corrector.trimmed();
    // One number holds both the period and the mode: 1 minute 30 seconds is 90 at intervals and
    // -90 when continuous.
    const int period = e.minutes.value_or(0) * 60 + e.seconds.value_or(0);
    record.Interval = e.continuous ? -period : period;
    record.IsSwitchedOff = e.switchedOff;
    record.Check = static_cast<std::int16_t>(e.retries);
    return record;
}

PollingPeriod PollingPeriodOf(std::int32_t interval) {
    PollingPeriod period;
    // Zero counts as continuous too, matching BuildDevice, where continuous polling with no period
    // gives 0.
    period.continuous = interval < 1;
    if (const auto parts = SplitPeriod(interval, {60, 1}, {60, 60})) {
        period.minutes = (*parts)[0];
        period.seconds = (*parts)[1];
    }
    return period;
}

} // namespace ksv::editor
