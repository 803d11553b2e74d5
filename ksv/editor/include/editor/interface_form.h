// What the interface dialog (FormInt) offers and stores: the ports it lists,
// its captions, the types by maker, the direction modes, and the record that
// "OK" appends or changes.
#pragma once

#include "editor/form_values.h"

#include <project/device_catalogue.h>
#include <project/project_model.h>

#include <QList>
#include <QString>
#include <QStringList>

namespace ksv::editor {

// The dialog's port list as it loads.
struct InterfacePortList {
    QList<int> ports;  // port list indices, in list order
    int selected = -1; // item selected at load, -1 none
    bool enabled = true;
};

// Add mode opened from empty space (selectedPort 0): every port without an
// interface. Add mode on a port: all ports, that one selected, the list
// disabled. Edit mode: the free ports and the edited interface's own port,
// which is selected.
InterfacePortList InterfaceDialogPorts(const ProjectModel& model, DialogMode mode, int selectedPort,
                                       int editIndex);

// "Определение интерфейса", "Com1: определение интерфейса", "Изменение интерфейса".
QString InterfaceDialogCaption(const ProjectModel& model, DialogMode mode, int selectedPort);

// The maker filter: "Все типы пригодных интерфейсов", then the makers.
QStringList InterfaceMakerItems(const InterfaceTypeTable& types);

// Interface type rows for maker item `makerItem` (0 = every type).
QList<int> InterfaceTypesForMaker(const InterfaceTypeTable& types, int makerItem);

// "Режим:" items (values 0, 1, 2) and the item of a stored mode (0, 1, any other 2).
QStringList InterfaceModeItems();
int InterfaceModeItem(std::int32_t interfaceMode);

// The timeout box's number: decimal text, 0 when it is not a number.
std::int32_t TimeoutValue(const QString& text);

// What the dialog's controls hold when "OK" is pressed.
struct InterfaceChoice {
    int portIndex = 0;   // port list index of the chosen port
    int typeRow = 0;     // row of the interface type table
    int modeItem = 0;    // "Режим:" item
    QString timeoutText; // "Доп. таймаут, мс:"
};

// Whether changing interface editIndex to typeRow removes its devices (it has
// devices and the type's name differs), so the question must be asked first.
bool InterfaceChangeRemovesDevices(const ProjectModel& model, const InterfaceTypeTable& types,
                                   int editIndex, int typeRow);
QString ChangeInterfaceQuestion();

// "OK" in add mode: appends the interface, placed beside port openedOnPort
// (its list index) or, from empty space (0), centred on the last click.
// Returns the new record's index.
int AddInterface(ProjectModel& model, const InterfaceTypeTable& types,
                 const InterfaceChoice& choice, int openedOnPort);

// "OK" in edit mode (after Yes to the question, when asked): a changed type
// removes the interface's devices first; the interface takes the chosen port
// and type and keeps its place. Its devices follow it to the new port.
void EditInterface(ProjectModel& model, const InterfaceTypeTable& types, int editIndex,
                   const InterfaceChoice& choice);

} // namespace ksv::editor
