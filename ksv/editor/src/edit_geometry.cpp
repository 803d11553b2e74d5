/*
 * Finds the item under the pointer, works out what a drag does to it and writes the result back to
 * the model. SelectAt picks the item, ItemFrame gives its frame, GrabAt fixes the drag mode and
 * the starting frame, DragTo computes a new frame for each pointer position, and WriteBack stores
 * it. Between these steps the frame is in doubles; only WriteBack turns it into the 16-bit
 * coordinates of the records. Hits and frames treat Width and Height as the distance to the last
 * pixel, so a frame is one larger than the record.
 */
#include "editor/edit_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ksv::editor {

namespace {

// Both edges belong to the box: Left 5 and Width 10 cover 5 to 15.
bool InBox(double x, double y, double left, double top, double width, double height) {
    return left <= x && x <= left + width && top <= y && y <= top + height;
}

template <typename Record> bool InBox(double x, double y, const Record& r) {
    return InBox(x, y, r.Left, r.Top, r.Width, r.Height);
}

// Rounded, within what an int holds (a pointer far off the surface).
int RoundClamped(double value) {
    // 2 to the power of 30 is exact in a double and leaves room for the int arithmetic that
    // WriteBack does afterwards.
    constexpr double kLimit = 1 << 30;
    return RoundHalfEven(std::clamp(value, -kLimit, kLimit));
}

} // namespace

// Rounds to the nearest whole number and exact halves to the even one: 2.5 gives 2, 3.5 gives 4
// and -2.5 gives -2. The caller has to keep the value within int's range, as the final cast does
// not check it.
int RoundHalfEven(double value) {
    const double lower = std::floor(value);
    const double fraction = value - lower;
    double rounded = lower;
    if (fraction > 0.5) {
        rounded = lower + 1;
    } else if (fraction == 0.5) {
        // fmod keeps the sign of its first argument, so an odd negative gives -1; comparing with 0
        // works for both signs.
        rounded = std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1;
    }
    return static_cast<int>(rounded);
}

// Values beyond 16 bits stop at the limit instead of wrapping round: 40000 becomes 32767.
std::int16_t ToCoordinate(double value) {
    constexpr double kMin = std::numeric_limits<std::int16_t>::min();
    constexpr double kMax = std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(RoundHalfEven(std::clamp(value, kMin, kMax)));
}

// Ports and objects can be hit only while CurrentZone is 0; in any other zone just texts and
// references are searched.
int HitPort(const ProjectModel& model, double x, double y) {
    if (model.CurrentZone != 0) {
        return 0;
    }
    // Runs from the last record to the first, so where two ports overlap the one with the higher
    // index wins. The other three searches go the same way.
    for (int p = model.Ports.count(); p >= 1; --p) {
        if (model.Ports[p].Visible && InBox(x, y, model.Ports[p])) {
            return p;
        }
    }
    return 0;
}

int HitObject(const ProjectModel& model, double x, double y) {
    if (model.CurrentZone != 0) {
        return 0;
    }
    for (int o = model.Objects.count(); o >= 1; --o) {
        if (model.Objects[o].Visible && InBox(x, y, model.Objects[o])) {
            return o;
        }
    }
    return 0;
}

int HitText(const ProjectModel& model, double x, double y) {
    for (int t = model.Texts.count(); t >= 1; --t) {
        const TextRecord& text = model.Texts[t];
        // A text belongs to the zone named by its Frame, and unlike the other kinds it has no
        // visibility test here.
        if (text.Frame == model.CurrentZone && InBox(x, y, text)) {
            return t;
        }
    }
    return 0;
}

int HitReference(const ProjectModel& model, double x, double y) {
    for (int r = model.References.count(); r >= 1; --r) {
        const ReferenceRecord& reference = model.References[r];
        if (!reference.Visible || reference.Frame != model.CurrentZone) {
            continue;
        }
        // The hit area comes from ReferenceArea and not from the record's own box, because for
        // some Graph values the record's position and size differ from the area, as WriteBack
        // shows.
        const SchemeBox area = ReferenceArea(reference);
        if (InBox(x, y, area.Left, area.Top, area.Width, area.Height)) {
            return r;
        }
    }
    return 0;
}

// Asks the kinds in a fixed order, port, object, text, reference, and stops at the first hit. The
// selection fields of the kinds not reached keep their earlier values, so the returned ItemRef
// tells what was hit, not those fields.
ItemRef SelectAt(ProjectModel& model, double x, double y) {
    model.SelectedPort = HitPort(model, x, y);
    if (model.SelectedPort != 0) {
        return {ItemKind::Port, model.SelectedPort};
    }
    model.SelectedObject = HitObject(model, x, y);
    if (model.SelectedObject != 0) {
        return {ItemKind::Object, model.SelectedObject};
    }
    model.SelectedText = HitText(model, x, y);
    if (model.SelectedText != 0) {
        return {ItemKind::Text, model.SelectedText};
    }
    model.SelectedReference = HitReference(model, x, y);
    if (model.SelectedReference != 0) {
        return {ItemKind::Reference, model.SelectedReference};
    }
    return {};
}

// Adds 1 to both sizes, which WriteBack takes off again for texts and references; the two must
// change together. The index has to be valid for its kind, and kind None gives a default frame.
Frame ItemFrame(const ProjectModel& model, ItemRef item) {
    const auto boxFrame = [](const auto& r) {
        return Frame{static_cast<double>(r.Left), static_cast<double>(r.Top), r.Width + 1.0,
                     r.Height + 1.0};
    };
    switch (item.kind) {
    case ItemKind::Port:
        return boxFrame(model.Ports[item.index]);
    case ItemKind::Object:
        return boxFrame(model.Objects[item.index]);
    case ItemKind::Text:
        return boxFrame(model.Texts[item.index]);
    case ItemKind::Reference: {
        const SchemeBox area = ReferenceArea(model.References[item.index]);
        return {static_cast<double>(area.Left), static_cast<double>(area.Top), area.Width + 1.0,
                area.Height + 1.0};
    }
    case ItemKind::None:
        break;
    }
    return {};
}

// Remembers where inside the frame the pointer took hold, so that the item does not jump to the
// pointer when the drag starts. Ports and objects can only be moved; texts and references can also
// be resized by a band of kHandleBand along the inside of their edges.
Grab GrabAt(ItemKind kind, const Frame& frame, double x, double y) {
    Grab grab;
    grab.start = frame;
    grab.offsetX = x - frame.Left;
    grab.offsetY = y - frame.Top;
    if (kind == ItemKind::None) {
        return grab;
    }
    grab.mode = DragMode::Move;
    if (kind != ItemKind::Text && kind != ItemKind::Reference) {
        return grab;
    }
    const double right = frame.Left + frame.Width;
    const double bottom = frame.Top + frame.Height;
    const bool left = frame.Left <= x && x <= frame.Left + kHandleBand;
    const bool rightBand = right - kHandleBand <= x && x <= right;
    const bool top = frame.Top <= y && y <= frame.Top + kHandleBand;
    const bool bottomBand = bottom - kHandleBand <= y && y <= bottom;
    // Corners are tested before sides, because a point in a corner also passes the side tests
    // below and would then resize in one direction only.
    if ((left && top) || (rightBand && bottomBand)) {
        grab.mode = DragMode::ResizeNwse;
        // The mode names only the axis; resizeHandle tells which end is held. It is true for the
        // left or top end, and on the other diagonal for the bottom left corner.
        grab.resizeHandle = left && top;
    } else if ((left && bottomBand) || (rightBand && top)) {
        grab.mode = DragMode::ResizeNesw;
        grab.resizeHandle = left && bottomBand;
    } else if ((left || rightBand) && frame.Top <= y && y <= bottom) {
        grab.mode = DragMode::ResizeHorizontal;
        grab.resizeHandle = left;
    } else if ((top || bottomBand) && frame.Left <= x && x <= right) {
        grab.mode = DragMode::ResizeVertical;
        grab.resizeHandle = top;
    }
    return grab;
}

// Computes from the frame at the start of the drag and not from the previous step, so rounding
// does not add up over many pointer moves.
Frame DragTo(const Grab& grab, double x, double y, int minWidth, int minHeight) {
    const Frame& start = grab.start;
    if (grab.mode == DragMode::Move) {
        return {x - grab.offsetX, y - grab.offsetY, start.Width, start.Height};
    }
    if (grab.mode == DragMode::None) {
        return start;
    }
    // The distance the pointer has moved since the grab: taken at x = 103 in a frame with Left
    // 100, the offset is 3, and a pointer at 110 gives dx = 7.
    const double dx = x - grab.offsetX - start.Left;
    const double dy = y - grab.offsetY - start.Top;
    bool leftSide = false;
    bool rightSide = false;
    bool topSide = false;
    bool bottomSide = false;
    switch (grab.mode) {
    case DragMode::ResizeNwse:
        // Translates mode and held end into the sides that move; at a corner one horizontal and
        // one vertical side move together.
        leftSide = topSide = grab.resizeHandle;
        rightSide = bottomSide = !grab.resizeHandle;
        break;
    case DragMode::ResizeNesw:
        leftSide = bottomSide = grab.resizeHandle;
        rightSide = topSide = !grab.resizeHandle;
        break;
    case DragMode::ResizeHorizontal:
        leftSide = grab.resizeHandle;
        rightSide = !grab.resizeHandle;
        break;
    case DragMode::ResizeVertical:
        topSide = grab.resizeHandle;
        bottomSide = !grab.resizeHandle;
        break;
    default:
        break;
    }
    Frame frame = start;
    if (leftSide) {
        // Moving the left side changes position and width in opposite ways, so the right edge
        // stays put: Left 100, Width 50 and dx 7 give Left 107 and Width 43, as long as the
        // minimum width is not reached.
        frame.Left = start.Left + dx;
        frame.Width = std::max(RoundClamped(start.Width - dx), minWidth);
    } else if (rightSide) {
        frame.Width = std::max(RoundClamped(start.Width + dx), minWidth);
    }
    if (topSide) {
        frame.Top = start.Top + dy;
        frame.Height = std::max(RoundClamped(start.Height - dy), minHeight);
    } else if (bottomSide) {
        frame.Height = std::max(RoundClamped(start.Height + dy), minHeight);
    }
    return frame;
}

// Stores position and size for texts and references, but only the position for ports and objects,
// whose size a drag does not change.
void WriteBack(ProjectModel& model, ItemRef item, const Frame& frame) {
    const int left = RoundClamped(frame.Left);
    const int top = RoundClamped(frame.Top);
    const int width = RoundClamped(frame.Width);
    const int height = RoundClamped(frame.Height);
    switch (item.kind) {
    case ItemKind::Port:
        model.Ports[item.index].Left = ToCoordinate(left);
        model.Ports[item.index].Top = ToCoordinate(top);
        break;
    case ItemKind::Object:
        model.Objects[item.index].Left = ToCoordinate(left);
        model.Objects[item.index].Top = ToCoordinate(top);
        break;
    case ItemKind::Text: {
        TextRecord& text = model.Texts[item.index];
        text.Left = ToCoordinate(left);
        text.Top = ToCoordinate(top);
        text.Width = ToCoordinate(width - 1);
        text.Height = ToCoordinate(height - 1);
        break;
    }
    case ItemKind::Reference: {
        ReferenceRecord& r = model.References[item.index];
        int newWidth = width - 1;
        int newHeight = height - 1;
        // For these Graph values the frame spans twice the stored height, or twice the stored
        // width in the branch below. A frame height of 41 is stored as 20.
        if (r.Graph == 2 || r.Graph == 3) {
            newHeight = RoundHalfEven((height - 1) / 2.0);
        } else if (r.Graph == 4 || r.Graph == 5) {
            newWidth = RoundHalfEven((width - 1) / 2.0);
        }
        r.Width = ToCoordinate(newWidth);
        r.Height = ToCoordinate(newHeight);
        // Width and Height must be assigned before this, since the position uses them. Graph 4
        // stores Left one Width to the right of the frame's edge, and Graph 3 stores Top one
        // Height below it: with top 100 and a stored Height of 20, Top becomes 120.
        r.Left = ToCoordinate(r.Graph == 4 ? left + r.Width : left);
        r.Top = ToCoordinate(r.Graph == 3 ? top + r.Height : top);
        break;
    }
    case ItemKind::None:
        break;
    }
}

} // namespace ksv::editor
