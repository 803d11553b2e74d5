// Main window placement rules around the project file, as plain decisions:
// where the window goes after a project is read, whether its placement counts
// as an unsaved change, and the unsaved-changes check (AnalIzmen) itself.
// The window applies the results and shows the question.
#pragma once

#include "project/project_model.h"

#include <functional>
#include <optional>

namespace ksv {

// Twips per screen pixel on each axis (15 at 96 dpi).
struct TwipsPerPixel {
    int X = 15;
    int Y = 15;
};

// True when left, top, width or height differ by one screen pixel or more,
// or the window state differs.
bool PlacementDiffers(const WindowPlacement& current, const WindowPlacement& lastSaved,
                      TwipsPerPixel twipsPerPixel);

struct PlacementPlan {
    // Geometry to give the window in normal state, then the state to set.
    WindowPlacement apply;
    // The last saved placement; none = take the window's placement once applied.
    std::optional<WindowPlacement> lastSaved;
};

// Placement after a project is read. stored: as read from the file;
// startup: the window's placement at program start.
PlacementPlan PlanPlacementAfterRead(const WindowPlacement& stored, const WindowPlacement& startup);

enum class SaveAnswer { Yes, No, Cancel };
enum class ChangeCheckResult { GoOn, Stop };

// The unsaved-changes check. A moved window or changed state marks the project
// changed; a changed project asks the question ("Вы внесли изменения ...");
// Yes runs save, which leaves projectChanged set when it did not save.
ChangeCheckResult AnalIzmen(bool& projectChanged, bool placementDiffers,
                            const std::function<SaveAnswer()>& ask,
                            const std::function<void()>& save);

// Text of the question, with its two line breaks.
QString UnsavedChangesQuestion();

} // namespace ksv
