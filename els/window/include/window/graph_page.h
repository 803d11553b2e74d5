#pragma once

// The graph page: the plot with its picture, the limit lines and the cursor above it, the
// value and time texts around it and the read-out line below. It lays itself out from its
// size: every element keeps its distance to the page's right and bottom edges.

#include <graph/screen_graph.h>

#include <QWidget>

#include <memory>

class QLabel;
class QTimer;

namespace els::window {

struct RenderedGraph;

class PlotView;

class GraphPage : public QWidget {
    Q_OBJECT
public:
    explicit GraphPage(QWidget* parent = nullptr);

    // The plot's size for the page's present size, and its maximum and minimum lines.
    QSize plotSize() const;
    int maxLineY() const;
    int minLineY() const;

    // The new data: texts and limit lines; the picture comes with showGraph().
    void setEventSet(std::shared_ptr<const EventSet> set);
    void showGraph(const RenderedGraph& graph);
    // `RepositionLine`: the cursor and the read-out on record `row` (-1: none).
    void setCursorRecord(int row);
    bool cursorVisible() const;
    int cursorX() const;
    // The scales of the picture shown, or null before the first picture of the data.
    const graph::ScreenScales* scales() const { return scales_.get(); }
    // The plot's picture as shown (for tests and the record of what is on screen).
    QImage plotPicture() const;
    QString readout() const;

Q_SIGNALS:
    // The mouse button was released on the plot at x.
    void plotClicked(int x);
    // The plot's size changed: the graph must be drawn again.
    void plotResized();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layoutChildren();
    // Lays the children out again; a plot of another size asks for a new picture.
    void relayout();
    int labelColumnWidth() const;

    std::shared_ptr<const EventSet> set_;
    std::shared_ptr<const graph::ScreenScales> scales_;
    QList<graph::ValueLabel> valueLabels_;
    PlotView* plot_ = nullptr;
    QLabel* maxText_ = nullptr;
    QLabel* minText_ = nullptr;
    QLabel* beginText_ = nullptr;
    QLabel* endText_ = nullptr;
    QLabel* readout_ = nullptr;
    QTimer* animation_ = nullptr;
    int cursorRow_ = -1;
};

} // namespace els::window
