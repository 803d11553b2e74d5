// The built-in device type catalogue and the interface type table.
//
// What is where:
// - DeviceCatalogue: ObjectRecord entries in slots 0..53 (slots 0, 1, 2, 23,
//   24, 25 stay empty), filled by DeclareDevices / DeclareDevice; FindByTyp
//   finds an entry by its exact type key (0 = none); EntriesForInterface lists
//   the slots a device on an interface of that key may take.
// - InterfaceTypeRecord and InterfaceTypeTable: the two interface types "LN7"
//   and "RS485" in slots 1..2, captions measured by StartInterfaces;
//   FindByKey / FindByName (0 = none).
// - DevicePictureSize: size in scheme pixels of device picture 19..56.
// Both tables are built once at start and never change.
#pragma once

#include "project/project_model.h"
#include "project/slot_list.h"
#include "project/text_measurer.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace ksv {

inline constexpr int kCatalogueLastSlot = 53; // slots 0..53
inline constexpr char kInterfaceKeyLN7[] = "LN7";
inline constexpr char kInterfaceKeyRS485[] = "RS485";
inline constexpr char kCatalogueFirm[] = "Talisk";

// One row of the interface type table.
struct InterfaceTypeRecord {
    QString Key; // "LN7" or "RS485"
    QString Firm;
    QString Name;                  // shown in the interface dialog, copied to the record
    QString Caption;               // two lines joined by a carriage return
    std::int16_t CaptionWidth = 0; // extent of Caption in the scheme font
    std::int16_t CaptionHeight = 0;

    bool operator==(const InterfaceTypeRecord&) const = default;
};

// Size of device picture pictureIndex (19..56); 0 x 0 for an unknown number.
TextExtent DevicePictureSize(int pictureIndex);

class DeviceCatalogue {
public:
    // Builds the full catalogue (DeclareDevices).
    DeviceCatalogue();

    // Sizes the catalogue to slots 0..53 and fills the 48 entries.
    void DeclareDevices();

    // Fills catalogue slot index.
    void DeclareDevice(std::int16_t index, const QString& typ, const QString& model,
                       const QString& description, const QString& interfaceType,
                       std::int16_t channels, const QString& settings, std::int16_t pictureIndex,
                       const QString& command);

    // First slot whose Typ equals key exactly (case-sensitive), or 0.
    int FindByTyp(const QString& key) const;

    // Slots whose Interf1..Interf5 holds interfaceKey, in slot order.
    std::vector<int> EntriesForInterface(const QString& interfaceKey) const;

    // Distinct non-empty makers in slot order.
    QStringList Makers() const;

    const ObjectRecord& operator[](int slot) const { return entries_[slot]; }
    int lastSlot() const { return entries_.count(); }

private:
    SlotList<ObjectRecord> entries_;
};

class InterfaceTypeTable {
public:
    InterfaceTypeTable() = default; // slot 0 only until StartInterfaces
    explicit InterfaceTypeTable(const TextMeasurer& measurer) { StartInterfaces(measurer); }

    // Builds the two rows and measures their captions.
    void StartInterfaces(const TextMeasurer& measurer);

    int FindByKey(const QString& key) const;   // slot or 0
    int FindByName(const QString& name) const; // slot or 0

    // Distinct non-empty makers in table order.
    QStringList Makers() const;

    const InterfaceTypeRecord& operator[](int slot) const { return rows_[slot]; }
    int count() const { return rows_.count(); }

private:
    SlotList<InterfaceTypeRecord> rows_;
};

} // namespace ksv
