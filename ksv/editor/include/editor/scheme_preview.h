// How the text and reference dialogs show their working record on the scheme
// while they are open: the scheme is repainted with the record in its place
// (a new one in the scratch slot 0) and the dotted frames mark its boxes.
#pragma once

#include <project/project_model.h>

#include <QRectF>
#include <QSize>

#include <optional>

namespace ksv::editor {

class SchemePreview {
public:
    virtual ~SchemePreview() = default;
    // The scheme with `working` in place of text editIndex (0: a new text).
    virtual void previewText(const TextRecord& working, int editIndex) = 0;
    // The scheme with `working` in place of reference editIndex (0: a new one).
    virtual void previewReference(const ReferenceRecord& working, int editIndex) = 0;
    // The selection frame and a reference's graph frame; none hides a frame.
    virtual void showFrames(std::optional<QRectF> selection, std::optional<QRectF> graph) = 0;
    // The scheme picture's size in pixels.
    virtual QSize schemeSize() const = 0;
};

} // namespace ksv::editor
