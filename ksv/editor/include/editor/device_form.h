// What the device dialog (FormObj) offers, checks and stores: the serial
// settings lists built from a type's pattern, the read command's symbols, the
// ports and converter channels offered, the types by interface and maker, the
// address blocks that must not meet, the validation that enables "OK", and
// the device record "OK" stores.
#pragma once

#include "editor/form_values.h"

#include <project/device_catalogue.h>
#include <project/project_model.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace ksv::editor {

// Piece 1..4 of a settings text: split at its first three commas, trimmed and
// upper-cased; the pieces a text lacks are empty (all four without a comma).
QString ExtractSettings(const QString& settings, int part);

// A drop-down list as the dialog fills it.
struct ChoiceList {
    QStringList items;
    int selected = -1;
    bool enabled = false;
    bool operator==(const ChoiceList&) const = default;
};

// The lists of one part of a settings pattern: one fixed value (selected,
// disabled) or, for a range "a...b", the choices (enabled).
ChoiceList SetPortSpeeds(const QString& part);
ChoiceList SetPortParities(const QString& part);
ChoiceList SetDataBits(const QString& part);
ChoiceList SetStopBits(const QString& part);

// The four lists (speed, parity, data bits, stop bits) of a catalogue entry;
// the type "GL50" has no 14400 baud.
std::array<ChoiceList, 4> SettingsLists(const ObjectRecord& entry);

// A read command as the protocol's symbol codes (digits 0, 2, .., 18; letters
// 20, 22, .., 70; "-" 72, "_" 74, "/" 76, blank 78; a "." adds 1 to the symbol
// before it); empty when a character has no symbol.
QByteArray ASCIIToSymb(const QString& command);
// Whether the command gives a name hash (its symbols are not empty).
bool CommandAccepted(const QString& command);

// The ports offered: those whose interface takes another device (an RS-485
// interface always, an LN7 one with fewer than eight devices) and, in edit
// mode, the port of the edited device's interface.
QList<int> DeviceDialogPorts(const ProjectModel& model, DialogMode mode, int editIndex);

// Converter channels 1..8 that no other device of the interface uses (the
// edited device's own channel stays offered).
QList<int> FreeChannels(const ProjectModel& model, int interfaceIndex, int editIndex);

// The maker filter: "Все типы пригодных приборов", then the makers.
QStringList DeviceMakerItems(const DeviceCatalogue& catalogue);
// Names of the types that hang on interfaceKey, limited to maker item
// makerItem (0 = all), sorted alphabetically.
QStringList DeviceTypeNames(const DeviceCatalogue& catalogue, const QString& interfaceKey,
                            int makerItem);
// The catalogue slot of a type name, 0 when none.
int CatalogueSlotByName(const DeviceCatalogue& catalogue, const QString& name);

// Addresses a device of type typ with maxChannel channels takes on the bus.
int AddressBlockSize(const QString& typ, int maxChannel);
// Whether the blocks start..start+size-1 meet; blocks of different address
// lengths are compared as 11-bit addresses (an 8-bit address a is 8 x a).
bool AddressBlocksMeet(int startA, int lengthA, int sizeA, int startB, int lengthB, int sizeB);

// The address length items " 8" and "11".
QStringList AddressLengthItems();

// What the dialog's controls hold.
struct DeviceEntries {
    int portIndex = 0;      // port list index of the chosen port, 0 none
    int interfaceIndex = 0; // object index of that port's interface
    QString interfaceKey;   // its Typ
    bool makerChosen = false;
    QString typeName;                               // empty: no type chosen
    std::array<std::optional<QString>, 4> settings; // texts chosen in the four lists
    bool channelListEnabled = false;
    std::optional<int> channel;       // LN-7 "Канал:"
    std::optional<int> addressLength; // 8 or 11
    QString baseAddress;              // "Базовый адрес:"
    QString command;                  // "Команда чтения:"
    QString comment;
    QString deviceNum;
    QString corrector;
    bool continuous = false;    // "Постоянный опрос"
    std::optional<int> minutes; // "Мин:"
    std::optional<int> seconds; // "Сек:"
    bool switchedOff = false;
    int retries = 5; // 5..15
};

// Whether the entries form a valid device (device editIndex is the one edited,
// 0 in add mode).
FormValidation ValidateDevice(const ProjectModel& model, const DeviceCatalogue& catalogue,
                              const DeviceEntries& entries, int editIndex);

// The device record "OK" stores: record (a new one or the edited device) with
// the type's fields from the catalogue and the entries.
ObjectRecord BuildDevice(ObjectRecord record, const ProjectModel& model,
                         const DeviceCatalogue& catalogue, const DeviceEntries& entries);

// The polling period of a device as the lists show it: minutes and seconds
// (none when the lists cannot show it) and whether polling is continuous.
struct PollingPeriod {
    std::optional<int> minutes;
    std::optional<int> seconds;
    bool continuous = false;
};
PollingPeriod PollingPeriodOf(std::int32_t interval);

} // namespace ksv::editor
