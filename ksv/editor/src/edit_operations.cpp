/*
 * Resolves the model's current selection into an index that a command can act on, words the
 * confirmation questions, and carries out deletions and the on/off toggle. Indices run from 1 to
 * count(), so 0 stands for "nothing suitable". Interfaces and devices share model.Objects, so the
 * object operations check the kind of the entry as well as the range before touching it.
 */
#include "editor/edit_operations.h"

namespace ksv::editor {

namespace {

bool IsObject(const ProjectModel& model, int index) {
    return index >= 1 && index <= model.Objects.count();
}

} // namespace

// A selected port wins over a selected object: SelectedObject is overwritten with the interface on
// that port, which is why the model is not const here. A port without an interface therefore ends
// in 0, even if an interface was selected before. A negative Num is what marks an entry as an
// interface.
int InterfaceForCommand(ProjectModel& model) {
    if (model.SelectedPort >= 1 && model.SelectedPort <= model.Ports.count()) {
        model.SelectedObject = model.InterfaceOfPort(model.SelectedPort);
    }
    const int index = model.SelectedObject;
    return IsObject(model, index) && model.Objects[index].Num < 0 ? index : 0;
}

int DeviceForCommand(const ProjectModel& model) {
    const int index = model.SelectedObject;
    return IsObject(model, index) && !model.Objects[index].isInterface() ? index : 0;
}

int TextForCommand(const ProjectModel& model) {
    const int index = model.SelectedText;
    return index >= 1 && index <= model.Texts.count() ? index : 0;
}

// A hidden reference counts as no selection, because DeleteReference hides records instead of
// removing them.
int ReferenceForCommand(const ProjectModel& model) {
    const int index = model.SelectedReference;
    return index >= 1 && index <= model.References.count() && model.References[index].Visible
               ? index
               : 0;
}

QString DeleteInterfaceQuestion(const ProjectModel& model, int interfaceIndex) {
    if (!model.DevicesOfInterface(interfaceIndex).empty()) {
        return QStringLiteral("К выбранному интерфейсу подключены приборы. При удалении "
                              "интерфейса будут удалены и все подключенные к нему приборы. Если "
                              "имеются ссылки на эти приборы, они также будут уничтожены.\n\n"
                              "Итак, Вы действительно хотите удалить данный интерфейс?");
    }
    return QStringLiteral("Вы действительно хотите удалить данный интерфейс?");
}

QString DeleteDeviceQuestion(const ProjectModel& model, int deviceIndex) {
    if (!model.ReferencesOfDevice(deviceIndex).empty()) {
        return QStringLiteral("На выбранный прибор имеются ссылки. При уничтожении прибора будут "
                              "уничтожены и все ссылки на него.\n\n"
                              "Итак, Вы действительно хотите удалить данный прибор?");
    }
    return QStringLiteral("Вы действительно хотите удалить данный прибор?");
}

QString DeleteTextQuestion() {
    return QStringLiteral("Вы действительно хотите удалить данный текст?");
}

QString DeleteReferenceQuestion() {
    return QStringLiteral("Вы действительно хотите удалить данную ссылку?");
}

void DeleteDevice(ProjectModel& model, int deviceIndex) {
    // An interface index is ignored here, so an interface cannot be removed by way of the device
    // command.
    if (IsObject(model, deviceIndex) && !model.Objects[deviceIndex].isInterface()) {
        model.DeleteObjectAt(deviceIndex);
    }
}

void DeleteText(ProjectModel& model, int textIndex) {
    if (textIndex >= 1 && textIndex <= model.Texts.count()) {
        model.Texts.removeAt(textIndex);
    }
}

void DeleteReference(ProjectModel& model, int referenceIndex) {
    if (referenceIndex >= 1 && referenceIndex <= model.References.count()) {
        // The record stays in the list, so the indices of the other references do not shift.
        model.References[referenceIndex].Visible = false;
    }
}

void ToggleSwitchedOff(ProjectModel& model, int deviceIndex) {
    if (IsObject(model, deviceIndex) && !model.Objects[deviceIndex].isInterface()) {
        model.Objects[deviceIndex].IsSwitchedOff = !model.Objects[deviceIndex].IsSwitchedOff;
    }
}

} // namespace ksv::editor
