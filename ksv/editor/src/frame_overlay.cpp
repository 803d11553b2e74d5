/*
 * Draws up to two dotted frames on a transparent child widget laid over a surface. setFrames
 * stores the frames, brings the widget to the front and repaints just the area affected, and
 * paintEvent draws whichever frames are set. Mouse events pass through to the surface.
 */
#include "editor/frame_overlay.h"

#include <QEvent>
#include <QPainter>

namespace ksv::editor {

namespace {

// A dotted line readable on any background: black dots on white ones.
void DrawDottedRect(QPainter& painter, const QRectF& frame) {
    // Half a pixel inwards puts the one-pixel line on pixel centres, inside the frame.
    const QRectF outline = frame.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(outline);
    QPen dots(Qt::black, 1, Qt::CustomDashLine);
    dots.setDashPattern({1, 1});
    painter.setPen(dots);
    painter.drawRect(outline);
}

QRect Covered(const std::optional<QRectF>& frame) {
    // The two-pixel margin leaves room for the line around the rounded frame. A missing frame
    // gives a null rectangle, which adds nothing to a union.
    return frame ? frame->toAlignedRect().adjusted(-2, -2, 2, 2) : QRect();
}

} // namespace

FrameOverlay::FrameOverlay(QWidget* surface) : QWidget(surface) {
    setObjectName(QStringLiteral("SelectionFrames"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(surface->rect());
    // A child widget is not resized with its parent, so eventFilter watches the surface and
    // follows its size.
    surface->installEventFilter(this);
    hide();
}

void FrameOverlay::setFrames(std::optional<QRectF> selection, std::optional<QRectF> graph) {
    // Taken before the members are overwritten; otherwise the old frames would not be included in
    // the repaint.
    const QRect before = Covered(selection_) | Covered(graph_);
    selection_ = selection;
    graph_ = graph;
    const bool shown = selection_ || graph_;
    if (shown) {
        raise();
    }
    setVisible(shown);
    update(before | Covered(selection_) | Covered(graph_));
}

void FrameOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    for (const std::optional<QRectF>& frame : {selection_, graph_}) {
        if (frame) {
            DrawDottedRect(painter, *frame);
        }
    }
}

bool FrameOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace ksv::editor
