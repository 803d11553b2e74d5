// The editor's commands on the model that need no dialog: which item a command
// acts on, the questions asked before a delete, and the deletes and the
// polling switch themselves.
#pragma once

#include <project/project_model.h>

#include <QString>

namespace ksv::editor {

// "Изменить интерфейс" and "Удалить интерфейс" act on the interface of the
// port right-clicked (which then becomes SelectedObject) or on SelectedObject;
// the object index of that interface, or 0 when it is no interface.
int InterfaceForCommand(ProjectModel& model);

// SelectedObject when it is a device, else 0.
int DeviceForCommand(const ProjectModel& model);
// SelectedText / SelectedReference when they name an item that can be edited.
int TextForCommand(const ProjectModel& model);
int ReferenceForCommand(const ProjectModel& model);

// The questions asked (after a beep) before a delete.
QString DeleteInterfaceQuestion(const ProjectModel& model, int interfaceIndex);
QString DeleteDeviceQuestion(const ProjectModel& model, int deviceIndex);
QString DeleteTextQuestion();
QString DeleteReferenceQuestion();

// The deletes (an interface with its devices is the model's own
// DeleteInterfaceWithDevices): a device with its references, a text (later
// texts move down), a reference (hidden, kept in the list).
void DeleteDevice(ProjectModel& model, int deviceIndex);
void DeleteText(ProjectModel& model, int textIndex);
void DeleteReference(ProjectModel& model, int referenceIndex);

// "Не опрашивать": switches the device's polling off or on.
void ToggleSwitchedOff(ProjectModel& model, int deviceIndex);

} // namespace ksv::editor
