/*
 * Decides whether a window has moved, what placement to apply after reading a project, and whether
 * unsaved changes let the caller go on. The functions keep no state; AnalIzmen works through the
 * caller's flag and callbacks.
 */
#include "project/window_placement.h"

#include <algorithm>
#include <cstdlib>

namespace ksv {

bool PlacementDiffers(const WindowPlacement& current, const WindowPlacement& lastSaved,
                      TwipsPerPixel twipsPerPixel) {
    const auto differs = [](std::int32_t a, std::int32_t b, int step) {
        // Widened so that distant coordinates cannot overflow. With 15 twips per pixel a shift of
        // 14 is ignored and 15 counts; the minimum step of 1 keeps equal values equal even for a
        // zero step.
        return std::llabs(static_cast<long long>(a) - b) >= std::max(step, 1);
    };
    return differs(current.Left, lastSaved.Left, twipsPerPixel.X) ||
           differs(current.Top, lastSaved.Top, twipsPerPixel.Y) ||
           differs(current.Width, lastSaved.Width, twipsPerPixel.X) ||
           differs(current.Height, lastSaved.Height, twipsPerPixel.Y) ||
           current.State != lastSaved.State;
}

PlacementPlan PlanPlacementAfterRead(const WindowPlacement& stored,
                                     const WindowPlacement& startup) {
    // A zero size means there is no usable stored placement, so the second value stays empty.
    if (stored.Width == 0 || stored.Height == 0) {
        return {startup, std::nullopt};
    }
    if (stored.State != kWindowNormal) {
        // A minimised or maximised window keeps its normal place from start-up.
        WindowPlacement apply = startup;
        apply.State = stored.State;
        return {apply, stored};
    }
    return {stored, stored};
}

ChangeCheckResult AnalIzmen(bool& projectChanged, bool placementDiffers,
                            const std::function<SaveAnswer()>& ask,
                            const std::function<void()>& save) {
    if (placementDiffers) {
        projectChanged = true;
    }
    if (!projectChanged) {
        return ChangeCheckResult::GoOn;
    }
    switch (ask()) {
    case SaveAnswer::Yes:
        save();
        // The flag is read again because save() reports success by clearing it; still set means
        // stop.
        return projectChanged ? ChangeCheckResult::Stop : ChangeCheckResult::GoOn;
    case SaveAnswer::No:
        projectChanged = false;
        return ChangeCheckResult::GoOn;
    case SaveAnswer::Cancel:
        break;
    }
    return ChangeCheckResult::Stop;
}

QString UnsavedChangesQuestion() {
    return QStringLiteral("Вы внесли изменения в текущий процесс.\n\nСохранить эти изменения?");
}

} // namespace ksv
