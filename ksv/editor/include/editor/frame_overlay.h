// The dotted frames over the scheme: the selection frame of the item being
// dragged or edited and the graph frame of a reference in its dialog. They
// are drawn on a transparent layer above the surface, so the scheme picture
// underneath is never touched and is there intact when they go.
#pragma once

#include <QRectF>
#include <QWidget>

#include <optional>

namespace ksv::editor {

class FrameOverlay : public QWidget {
    Q_OBJECT

public:
    // Covers `surface` and follows its size.
    explicit FrameOverlay(QWidget* surface);

    void setFrames(std::optional<QRectF> selection, std::optional<QRectF> graph);
    void hideFrames() { setFrames(std::nullopt, std::nullopt); }
    std::optional<QRectF> selectionFrame() const { return selection_; }
    std::optional<QRectF> graphFrame() const { return graph_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QRectF> selection_;
    std::optional<QRectF> graph_;
};

} // namespace ksv::editor
