/*
 * Works out which context menu items are visible, enabled and checked for the thing clicked,
 * without touching a real menu. PlanContextMenu first sets visibility by view (the whole scheme or
 * a zone), then switches items on or off by the kind of hit. Items a case doesn't mention keep the
 * value they had before the switch. Captions come from a table indexed by the same item numbers as
 * the plan.
 */
#include "editor/context_menu_plan.h"

#include <initializer_list>

namespace ksv::editor {

namespace {

// Item numbers start at 1, so entry 0 is an empty filler. The order must match the item constants,
// and "-" is what IsMenuSeparator looks for.
const char16_t* const kCaptions[kMenuItemCount + 1] = {
    u"",
    u"Добавить интерфейс",
    u"Изменить интерфейс",
    u"Удалить интерфейс",
    u"-",
    u"Добавить прибор",
    u"Изменить прибор",
    u"Удалить прибор",
    u"Не опрашивать",
    u"-",
    u"Добавить текст",
    u"Изменить текст",
    u"Удалить текст",
    u"-",
    u"Добавить ссылку",
    u"Изменить ссылку",
    u"Удалить ссылку",
    u"-",
    u"Свойства зоны отображения",
    u"-",
    u"Продолжить работу",
};

void Enable(ContextMenuPlan& plan, std::initializer_list<int> items, bool enabled) {
    for (const int item : items) {
        plan[static_cast<std::size_t>(item)].enabled = enabled;
    }
}

// Being constexpr at namespace scope, these lists have backing arrays that last for the whole
// program, so passing them to Enable later is valid.
constexpr std::initializer_list<int> kInterfaceGroup = {kAddInterface, kEditInterface,
                                                        kDeleteInterface};
constexpr std::initializer_list<int> kDeviceGroup = {kAddDevice, kEditDevice, kDeleteDevice,
                                                     kNoPolling};
constexpr std::initializer_list<int> kTextGroup = {kAddText, kEditText, kDeleteText};
constexpr std::initializer_list<int> kReferenceGroup = {kAddReference, kEditReference,
                                                        kDeleteReference};

// Objects holds interfaces and devices together and is counted from 1; one object that isn't an
// interface is enough.
bool HasDevice(const ProjectModel& model) {
    for (int o = 1; o <= model.Objects.count(); ++o) {
        if (!model.Objects[o].isInterface()) {
            return true;
        }
    }
    return false;
}

// InterfaceOfPort answers 0 for a port with no interface on it. With no ports at all the result is
// false.
bool HasFreePort(const ProjectModel& model) {
    for (int p = 1; p <= model.Ports.count(); ++p) {
        if (model.InterfaceOfPort(p) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// A number outside the table gives a null string, which also makes IsMenuSeparator false for it.
QString MenuItemCaption(int item) {
    if (item < 1 || item > kMenuItemCount) {
        return {};
    }
    return QString::fromUtf16(kCaptions[item]);
}

bool IsMenuSeparator(int item) {
    return MenuItemCaption(item) == QLatin1String("-");
}

ContextMenuPlan PlanContextMenu(const ProjectModel& model, ItemRef hit, bool zonePropertiesBefore) {
    ContextMenuPlan plan{};
    // Groups by view.
    const bool zoneView = model.CurrentZone > 0;
    // Whole ranges are switched, including the separators inside them, so the item constants must
    // stay consecutive.
    for (int item = kAddInterface; item <= kDeleteDevice; ++item) {
        plan[static_cast<std::size_t>(item)].visible = !zoneView;
    }
    for (int item = kAddReference; item <= kSeparatorAfterReferences; ++item) {
        plan[static_cast<std::size_t>(item)].visible = zoneView;
    }
    plan[kNoPolling].enabled = false;
    // The earlier state is carried over because only a click on empty space or on a port decides
    // this item; the other hits leave it as it was.
    plan[kZoneProperties].enabled = zonePropertiesBefore;

    switch (hit.kind) {
    case ItemKind::None: {
        Enable(plan, {kAddText, kZoneProperties}, true);
        Enable(plan,
               {kEditInterface, kDeleteInterface, kEditDevice, kDeleteDevice, kEditText,
                kDeleteText, kEditReference, kDeleteReference},
               false);
        // With no objects yet, an interface is the only one of the three that can be added, and
        // ports aren't checked. Later an interface needs a free port and a reference needs a
        // device to exist.
        if (model.Objects.isEmpty()) {
            plan[kAddInterface].enabled = true;
            plan[kAddDevice].enabled = false;
            plan[kAddReference].enabled = false;
        } else {
            plan[kAddDevice].enabled = true;
            plan[kAddReference].enabled = HasDevice(model);
            plan[kAddInterface].enabled = HasFreePort(model);
        }
        break;
    }
    case ItemKind::Port: {
        // A port offers either adding an interface or changing the one it has, never both: free
        // enables the first and disables the other two.
        const bool free = model.InterfaceOfPort(hit.index) == 0;
        plan[kAddInterface].enabled = free;
        Enable(plan, {kEditInterface, kDeleteInterface}, !free);
        Enable(plan, kDeviceGroup, false);
        Enable(plan, kTextGroup, false);
        plan[kZoneProperties].enabled = false;
        break;
    }
    case ItemKind::Object: {
        const ObjectRecord& object = model.Objects[hit.index];
        if (object.isInterface()) {
            Enable(plan, {kEditInterface, kDeleteInterface}, true);
            plan[kAddInterface].enabled = false;
            Enable(plan, kDeviceGroup, false);
        } else {
            Enable(plan, {kEditDevice, kDeleteDevice, kNoPolling}, true);
            // The check mark shows the device's stored state; for other hits the item stays
            // disabled.
            plan[kNoPolling].checked = object.IsSwitchedOff;
            plan[kAddDevice].enabled = false;
            Enable(plan, kInterfaceGroup, false);
        }
        Enable(plan, kTextGroup, false);
        break;
    }
    case ItemKind::Text:
        Enable(plan, {kEditText, kDeleteText}, true);
        plan[kAddText].enabled = false;
        Enable(plan, kInterfaceGroup, false);
        Enable(plan, kDeviceGroup, false);
        Enable(plan, kReferenceGroup, false);
        break;
    case ItemKind::Reference:
        Enable(plan, {kEditReference, kDeleteReference}, true);
        plan[kAddReference].enabled = false;
        Enable(plan, kInterfaceGroup, false);
        Enable(plan, kDeviceGroup, false);
        Enable(plan, kTextGroup, false);
        break;
    }
    return plan;
}

} // namespace ksv::editor
