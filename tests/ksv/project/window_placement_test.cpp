/*
 * Checks three decisions: whether a window has moved since its placement was saved, which
 * placement to apply after a project is read, and whether to ask and save before going on. The
 * functions work on plain values, and AnalIzmen gets the question and the save as callbacks, so no
 * window or dialog is needed.
 */
#include "project/window_placement.h"

#include <gtest/gtest.h>

namespace ksv {
namespace {

TEST(PlacementDiffers, OnePixelOrStateCounts) {
    const WindowPlacement saved{1500, 1200, 12000, 9000, kWindowNormal};
    // Different steps for the two axes, so mixing them up fails a case.
    const TwipsPerPixel tpp{15, 12};
    struct Case {
        WindowPlacement current;
        bool differs;
    };
    // A difference counts from one whole pixel, in either direction: Left 1514 is 14 twips away
    // and equal, 1515 is 15 away and differs. The distance decides, not the pixel a value falls
    // in: 11986 / 15 truncates to 799 against 800 for 12000, yet that width counts as equal.
    const Case cases[] = {
        {saved, false},
        {{1514, 1200, 12000, 9000, kWindowNormal}, false},
        {{1515, 1200, 12000, 9000, kWindowNormal}, true},
        {{1485, 1200, 12000, 9000, kWindowNormal}, true},
        {{1500, 1211, 12000, 9000, kWindowNormal}, false},
        {{1500, 1212, 12000, 9000, kWindowNormal}, true},
        {{1500, 1200, 11986, 9000, kWindowNormal}, false},
        {{1500, 1200, 11985, 9000, kWindowNormal}, true},
        {{1500, 1200, 12000, 9012, kWindowNormal}, true},
        {{1500, 1200, 12000, 9000, kWindowMaximised}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlacementDiffers(c.current, saved, tpp), c.differs)
            << c.current.Left << " " << c.current.Top << " " << c.current.Width << " "
            << c.current.Height << " " << c.current.State;
    }
}

TEST(PlanPlacementAfterRead, FollowsTheStoredState) {
    const WindowPlacement startup{3000, 2000, 9000, 7000, kWindowNormal};

    const WindowPlacement normal{100, 200, 10000, 8000, kWindowNormal};
    const PlacementPlan asStored = PlanPlacementAfterRead(normal, startup);
    EXPECT_EQ(asStored.apply, normal);
    EXPECT_EQ(asStored.lastSaved, normal);

    const WindowPlacement maximised{100, 200, 10000, 8000, kWindowMaximised};
    const PlacementPlan atStart = PlanPlacementAfterRead(maximised, startup);
    // A maximised window takes its bounds from startup and just the state from the stored record,
    // while lastSaved keeps the stored bounds.
    EXPECT_EQ(atStart.apply, (WindowPlacement{3000, 2000, 9000, 7000, kWindowMaximised}));
    EXPECT_EQ(atStart.lastSaved, maximised);

    // Width 0 means that no placement was stored: the other fields, even the maximised state, are
    // ignored and lastSaved stays empty.
    const WindowPlacement none{100, 200, 0, 8000, kWindowMaximised};
    const PlacementPlan startupPlan = PlanPlacementAfterRead(none, startup);
    EXPECT_EQ(startupPlan.apply, startup);
    EXPECT_FALSE(startupPlan.lastSaved.has_value());
}

TEST(AnalIzmen, AsksOnlyForAChangedProjectAndFollowsTheAnswer) {
    struct Case {
        const char* title;
        bool changed;
        bool moved;
        SaveAnswer answer;
        bool saveSucceeds;
        bool asked;
        bool saved;
        ChangeCheckResult result;
        bool changedAfter;
    };
    const Case cases[] = {
        {"unchanged", false, false, SaveAnswer::Yes, true, false, false, ChangeCheckResult::GoOn,
         false},
        {"moved window asks", false, true, SaveAnswer::No, true, true, false,
         ChangeCheckResult::GoOn, false},
        {"yes saves", true, false, SaveAnswer::Yes, true, true, true, ChangeCheckResult::GoOn,
         false},
        {"yes but save fails", true, false, SaveAnswer::Yes, false, true, true,
         ChangeCheckResult::Stop, true},
        {"cancel stops", true, false, SaveAnswer::Cancel, true, true, false,
         ChangeCheckResult::Stop, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        bool changed = c.changed;
        bool asked = false;
        bool saved = false;
        const ChangeCheckResult result = AnalIzmen(
            changed, c.moved,
            [&] {
                asked = true;
                return c.answer;
            },
            [&] {
                // Set before the outcome is known, so it records the attempt; the failing case
                // expects it to be true as well.
                saved = true;
                if (c.saveSucceeds) {
                    changed = false;
                }
            });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(saved, c.saved);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(changed, c.changedAfter);
    }
    EXPECT_EQ(UnsavedChangesQuestion(),
              QStringLiteral("Вы внесли изменения в текущий процесс.\n\nСохранить эти изменения?"));
}

} // namespace
} // namespace ksv
