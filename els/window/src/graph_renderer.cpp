/*
 * Draws a graph in two steps: the scales and grid at once in the caller's thread, the values in a
 * pool thread. Progress and the finished picture return as queued calls, so both signals are sent
 * from the renderer's own thread. The request number tells the newest drawing from stale ones.
 */
#include "window/graph_renderer.h"

#include <QMetaObject>

namespace els::window {

GraphRenderer::GraphRenderer(QObject* parent) : QObject(parent) {
    // A running drawing isn't stopped, so the second thread lets a new one begin beside it.
    pool_.setMaxThreadCount(2);
}

GraphRenderer::~GraphRenderer() {
    pool_.waitForDone();
}

void GraphRenderer::waitForDone() {
    pool_.waitForDone();
}

int GraphRenderer::request(std::shared_ptr<const EventSet> set, QSize plot, int maxLineY,
                           int minLineY, const graph::ScreenGraphStyle& style) {
    // Compared later in the renderer's thread, so last_ needs no lock as long as requests are made
    // there too.
    const int number = ++last_;
    auto result = std::make_shared<RenderedGraph>();
    result->request = number;
    result->set = std::move(set);
    result->scales =
        std::make_shared<const graph::ScreenScales>(*result->set, plot, maxLineY, minLineY);
    result->graph = graph::paintScreenGrid(*result->set, *result->scales, style);
    // Drawings not yet begun are stale now.
    pool_.clear();
    // The renderer outlives its work: its end waits for the pool.
    GraphRenderer* self = this;
    pool_.start([self, result, style, number] {
        graph::paintScreenValues(
            result->graph.plot, *result->set, *result->scales, style, [&](int percent) {
                QMetaObject::invokeMethod(
                    self, [self, number, percent] { Q_EMIT self->progress(number, percent); },
                    Qt::QueuedConnection);
            });
        QMetaObject::invokeMethod(
            self,
            [self, result] {
                // A newer request makes this picture stale.
                if (result->request == self->last_)
                    Q_EMIT self->finished(*result);
            },
            Qt::QueuedConnection);
    });
    return number;
}

} // namespace els::window
