/*
 * Holds the rules behind the interface form without any widgets: which ports and types are
 * offered, how mode and timeout are converted, and how a confirmed choice becomes an object
 * record. An interface is tied to its port by Num, which holds the negated port index.
 * AddInterface appends a new record, while EditInterface rewrites an existing one and brings its
 * devices into line. Model and table indices count from 1, list items from 0.
 */
#include "editor/interface_form.h"

#include "editor/edit_geometry.h"

#include <algorithm>

namespace ksv::editor {

namespace {

constexpr int kModeCount = 3;

// Shared by adding and editing so that both fill the same fields; the position and Num are left to
// the caller.
void SetTypeFields(ObjectRecord& record, const InterfaceTypeRecord& type,
                   const InterfaceChoice& choice) {
    record.Typ = type.Key;
    record.Firm = type.Firm;
    record.Name = type.Name;
    record.Text = type.Caption;
    record.Width = type.CaptionWidth;
    record.Height = type.CaptionHeight;
    record.Visible = true;
    // Only an RS-485 adapter switches the line direction; an LN7 keeps mode 0
    // whatever the disabled list shows.
    record.InterfaceMode = type.Key == QLatin1String(kInterfaceKeyRS485)
                               ? std::clamp(choice.modeItem, 0, kModeCount - 1)
                               : 0;
    record.Timeout = TimeoutValue(choice.timeoutText);
}

} // namespace

// Adding from a selected port lists all ports with that one chosen and the list locked. Otherwise
// only free ports are listed, plus the port of the edited interface. With ports 1 to 4, port 2
// taken and the edited interface on 3, the list is {1, 3, 4} and the selected item is 1.
InterfacePortList InterfaceDialogPorts(const ProjectModel& model, DialogMode mode, int selectedPort,
                                       int editIndex) {
    InterfacePortList list;
    // A Num of -3 means port 3. The fallback 0 matches no port, because ports count from 1.
    const int ownPort =
        mode == DialogMode::Edit && editIndex >= 1 && editIndex <= model.Objects.count()
            ? -model.Objects[editIndex].Num
            : 0;
    for (int p = 1; p <= model.Ports.count(); ++p) {
        const bool free = model.InterfaceOfPort(p) == 0;
        if (mode == DialogMode::Add && selectedPort != 0) {
            list.ports.append(p);
            if (p == selectedPort) {
                list.selected = static_cast<int>(list.ports.size()) - 1;
            }
        } else if (free || p == ownPort) {
            list.ports.append(p);
            if (p == ownPort) {
                list.selected = static_cast<int>(list.ports.size()) - 1;
            }
        }
    }
    list.enabled = !(mode == DialogMode::Add && selectedPort != 0);
    return list;
}

QString InterfaceDialogCaption(const ProjectModel& model, DialogMode mode, int selectedPort) {
    if (mode == DialogMode::Edit) {
        return QStringLiteral("Изменение интерфейса");
    }
    if (selectedPort >= 1 && selectedPort <= model.Ports.count()) {
        return PortItemText(model.Ports[selectedPort]) + QStringLiteral(": определение интерфейса");
    }
    return QStringLiteral("Определение интерфейса");
}

QStringList InterfaceMakerItems(const InterfaceTypeTable& types) {
    // The entry for all types comes first, so maker item n stands for Makers()[n - 1].
    return QStringList{QStringLiteral("Все типы пригодных интерфейсов")} + types.Makers();
}

QList<int> InterfaceTypesForMaker(const InterfaceTypeTable& types, int makerItem) {
    const QStringList makers = types.Makers();
    QList<int> rows;
    for (int row = 1; row <= types.count(); ++row) {
        // A row without a key is not offered, whichever maker is selected.
        if (types[row].Key.isEmpty()) {
            continue;
        }
        // Item 0 or below accepts every maker, and item 2 compares with makers.at(1). An item past
        // the end matches nothing and gives an empty list.
        if (makerItem <= 0 ||
            (makerItem - 1 < makers.size() && types[row].Firm == makers.at(makerItem - 1))) {
            rows.append(row);
        }
    }
    return rows;
}

QStringList InterfaceModeItems() {
    return {QStringLiteral("Управление сигналом RTS (LN8)"),
            QStringLiteral("Автоматический (LN8B, LN9)"),
            QStringLiteral("Управление сигналом DTR ")};
}

int InterfaceModeItem(std::int32_t interfaceMode) {
    // Each value other than 0 and 1 is shown as the third item, so a stored 7 gives item 2.
    return interfaceMode == 0 || interfaceMode == 1 ? interfaceMode : 2;
}

// Text that is not a whole number counts as 0: " 250 " gives 250 and "1.5" gives 0. Negative
// numbers pass through unchanged.
std::int32_t TimeoutValue(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Both the form's question and EditInterface rely on this test, so the user is asked in exactly
// the cases where devices are deleted. Types are compared by name, and an index out of range means
// no change.
bool InterfaceChangeRemovesDevices(const ProjectModel& model, const InterfaceTypeTable& types,
                                   int editIndex, int typeRow) {
    if (editIndex < 1 || editIndex > model.Objects.count() || typeRow < 1 ||
        typeRow > types.count()) {
        return false;
    }
    return !model.DevicesOfInterface(editIndex).empty() &&
           types[typeRow].Name != model.Objects[editIndex].Name;
}

QString ChangeInterfaceQuestion() {
    return QStringLiteral("К изменяемому интерфейсу подключены приборы. При изменении типа "
                          "интерфейса эти приборы будут удалены. Если имеются ссылки на эти "
                          "приборы, они также будут уничтожены.\n\n"
                          "Вы действительно хотите изменить параметры интерфейса?");
}

// The choice needs a valid type row. The port index in it is used only when the form was not
// opened on a port.
int AddInterface(ProjectModel& model, const InterfaceTypeTable& types,
                 const InterfaceChoice& choice, int openedOnPort) {
    ObjectRecord record;
    // Comes first because the placement below needs the record's width and height.
    SetTypeFields(record, types[choice.typeRow], choice);
    if (openedOnPort >= 1 && openedOnPort <= model.Ports.count()) {
        const PortRecord& port = model.Ports[openedOnPort];
        // Placed 10 units to the right of the port and centred on it vertically: a port at top 100
        // with height 20 and a record of height 40 give top 90, so both centres lie at 110.
        record.Left = ToCoordinate(port.Left + port.Width + 10);
        record.Top = ToCoordinate(port.Top - (record.Height - port.Height) / 2.0);
        record.Num = static_cast<std::int16_t>(-openedOnPort);
    } else {
        record.Left = ToCoordinate(model.LastClickX - record.Width / 2.0);
        record.Top = ToCoordinate(model.LastClickY - record.Height / 2.0);
        record.Num = static_cast<std::int16_t>(-choice.portIndex);
    }
    return model.Objects.append(record);
}

void EditInterface(ProjectModel& model, const InterfaceTypeTable& types, int editIndex,
                   const InterfaceChoice& choice) {
    // Has to run before SetTypeFields, which overwrites the name this test compares.
    if (InterfaceChangeRemovesDevices(model, types, editIndex, choice.typeRow)) {
        model.DeleteDevicesOf(editIndex);
    }
    // The reference is taken after the deletion, because removing entries from Objects could leave
    // an earlier one dangling.
    ObjectRecord& record = model.Objects[editIndex];
    SetTypeFields(record, types[choice.typeRow], choice);
    record.Num = static_cast<std::int16_t>(-choice.portIndex);
    // The devices are polled on their NumPort: they go with their interface.
    const std::int16_t portNumber = model.Ports[choice.portIndex].Num;
    for (const int device : model.DevicesOfInterface(editIndex)) {
        // NumPort receives the port's own Num, not its index in Ports.
        model.Objects[device].NumPort = portNumber;
    }
}

} // namespace ksv::editor
