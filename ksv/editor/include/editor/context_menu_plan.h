// The scheme's context menu ("ObjectMenu"): its twenty items and which of
// them are shown, enabled and checked for what the right button hit.
#pragma once

#include "editor/edit_geometry.h"

#include <project/project_model.h>

#include <QString>

#include <array>

namespace ksv::editor {

// The items in menu order (1..20); the separators count as items.
enum MenuItem : int {
    kAddInterface = 1,
    kEditInterface = 2,
    kDeleteInterface = 3,
    kSeparatorAfterInterfaces = 4,
    kAddDevice = 5,
    kEditDevice = 6,
    kDeleteDevice = 7,
    kNoPolling = 8,
    kSeparatorAfterDevices = 9,
    kAddText = 10,
    kEditText = 11,
    kDeleteText = 12,
    kSeparatorAfterTexts = 13,
    kAddReference = 14,
    kEditReference = 15,
    kDeleteReference = 16,
    kSeparatorAfterReferences = 17,
    kZoneProperties = 18,
    kSeparatorAfterZone = 19,
    kContinue = 20,
};
inline constexpr int kMenuItemCount = 20;

// The caption of an item ("-" for a separator).
QString MenuItemCaption(int item);
bool IsMenuSeparator(int item);

struct MenuItemState {
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    bool operator==(const MenuItemState&) const = default;
};

// The states of items 1..20 (index 0 unused).
using ContextMenuPlan = std::array<MenuItemState, kMenuItemCount + 1>;

// The menu for a right-button release that hit `hit` (the selection indices
// already set by SelectAt). A display zone hides the interface and device
// items and shows the reference items, the whole scheme the other way round.
// "Свойства зоны отображения" keeps zonePropertiesBefore when an object, a
// text or a reference was hit.
ContextMenuPlan PlanContextMenu(const ProjectModel& model, ItemRef hit, bool zonePropertiesBefore);

} // namespace ksv::editor
