// The scheme editor's geometry: which item lies under the pointer, the frame
// an item is dragged by, the handle grabbed at the press, where the frame goes
// while the pointer moves, and what the release writes back into the item.
//
// All positions are scheme pixels; the pointer may stand between pixels, the
// frame follows it exactly and the release rounds (halves to the even
// neighbour). The model is only read here, except by WriteBack and
// SelectAt.
#pragma once

#include <project/project_model.h>

namespace ksv::editor {

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
int RoundHalfEven(double value);

enum class ItemKind { None, Port, Object, Text, Reference };

// One item of the scheme: its kind and its list index.
struct ItemRef {
    ItemKind kind = ItemKind::None;
    int index = 0;

    bool isNone() const { return kind == ItemKind::None; }
    bool operator==(const ItemRef&) const = default;
};

// The item of one kind under (x, y), searched from the last to the first, or 0.
// Ports and objects are found in the whole scheme only; texts and references
// in the zone shown. Edges count as inside.
int HitPort(const ProjectModel& model, double x, double y);
int HitObject(const ProjectModel& model, double x, double y);
int HitText(const ProjectModel& model, double x, double y);
int HitReference(const ProjectModel& model, double x, double y);

// The hit test of a press: ports, then objects, texts, references; the first
// kind that yields an item stops the search. Sets the selection index of each
// kind it reaches (0 when nothing of that kind is there) and leaves the
// others as they were.
ItemRef SelectAt(ProjectModel& model, double x, double y);

// A rectangle on the scheme in pixels, possibly between pixels while dragging.
struct Frame {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    bool operator==(const Frame&) const = default;
};

// The selection frame of an item: its box one pixel larger, for a reference
// its whole area by graph mode.
Frame ItemFrame(const ProjectModel& model, ItemRef item);

// What a press grabbed. The pointer shapes: four arrows, two diagonals, the
// horizontal and the vertical double arrow.
enum class DragMode { None, Move, ResizeNwse, ResizeNesw, ResizeHorizontal, ResizeVertical };

struct Grab {
    DragMode mode = DragMode::None;
    // The grabbed handle is the top-left or bottom-left corner, the left or
    // the top edge (false: the opposite corner or edge).
    bool resizeHandle = false;
    double offsetX = 0; // pointer minus the frame's left and top at the press
    double offsetY = 0;
    Frame start; // the frame at the press
};

// Width of the bands along the frame's sides that grab a resize handle.
inline constexpr double kHandleBand = 5.0;

// The grab of a press at (x, y) on an item of kind `kind` with frame `frame`:
// ports and objects only move; texts and references resize by the 5-pixel
// bands along their frame's sides and move elsewhere.
Grab GrabAt(ItemKind kind, const Frame& frame, double x, double y);

// The frame while the pointer is at (x, y). A resized size is rounded and
// kept at least minWidth x minHeight; a left or top handle keeps following
// the pointer when the size stops, so the frame then slides.
Frame DragTo(const Grab& grab, double x, double y, int minWidth, int minHeight);

// The release: the frame, rounded, goes back into the item's box (ports and
// objects take its place only; a reference's text box follows its graph mode).
void WriteBack(ProjectModel& model, ItemRef item, const Frame& frame);

// A whole number kept within the range of a stored coordinate.
std::int16_t ToCoordinate(double value);

} // namespace ksv::editor
