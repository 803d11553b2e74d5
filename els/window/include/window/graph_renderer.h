#pragma once

// Draws the screen graph without holding up the window: the grid at once where the window
// lives, the values of a million events on a worker thread. Every request gets a number;
// only the newest request's picture is delivered.

#include <graph/screen_graph.h>

#include <QObject>
#include <QThreadPool>

#include <memory>

namespace els::window {

struct RenderedGraph {
    int request = 0;
    std::shared_ptr<const EventSet> set;
    graph::ScreenGraph graph;
    std::shared_ptr<const graph::ScreenScales> scales;
};

class GraphRenderer : public QObject {
    Q_OBJECT
public:
    explicit GraphRenderer(QObject* parent = nullptr);
    ~GraphRenderer() override;

    int request(std::shared_ptr<const EventSet> set, QSize plot, int maxLineY, int minLineY,
                const graph::ScreenGraphStyle& style);
    // Waits for the drawing under way (the window's closing).
    void waitForDone();

Q_SIGNALS:
    void progress(int request, int percent);
    void finished(const els::window::RenderedGraph& graph);

private:
    QThreadPool pool_;
    int last_ = 0;
};

} // namespace els::window
