/*
 * Draws the legend of the current event set in a small tool window that remembers its place in
 * twips. The owner supplies events and palette through setContent and places the window with
 * showAt; when the window is closed, its last place goes back through closedByUser.
 */
#include "window/legend_window.h"

#include "window/twips.h"

#include <graph/legend_painter.h>

#include <QCloseEvent>
#include <QPainter>

namespace els::window {

LegendWindow::LegendWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FormLegend"));
    setWindowTitle(QStringLiteral("Легенда"));
    setAccessibleName(QStringLiteral("Легенда"));
    setAutoFillBackground(true);
    resize(twipsToPixels(this, 3600), twipsToPixels(this, 2400));
}

void LegendWindow::setContent(std::shared_ptr<const EventSet> set,
                              const std::array<ColorValue, 12>& palette) {
    set_ = std::move(set);
    palette_ = palette;
    update();
}

void LegendWindow::showAt(const LegendWindowState& place, const QRect& freeArea) {
    if (place.hasPlace()) {
        move(twipsToPixels(this, place.left), twipsToPixels(this, place.top));
        resize(twipsToPixels(this, place.width), twipsToPixels(this, place.height));
    } else if (freeArea.isValid()) {
        // Over the pages' empty corner, never over the menu bar.
        constexpr int kMargin = 8;
        // Top right corner of the free area: with a right edge at 1000 and a width of 240 the left
        // edge lands at 752. With neither a saved place nor a valid area the position is left as
        // it is.
        move(freeArea.right() - width() - kMargin, freeArea.top() + kMargin);
    }
    show();
    raise();
}

LegendWindowState LegendWindow::place() const {
    const QRect g = geometry();
    return {isVisible(), pixelsToTwips(this, g.top()), pixelsToTwips(this, g.height()),
            pixelsToTwips(this, g.left()), pixelsToTwips(this, g.width())};
}

void LegendWindow::paintEvent(QPaintEvent*) {
    if (!set_)
        return;
    QPainter painter(this);
    graph::paintLegend(painter, size(), *set_, palette_, twipsPerPixel(this));
}

void LegendWindow::closeEvent(QCloseEvent* event) {
    // The place is read while the window is still open, then marked as not shown.
    LegendWindowState where = place();
    where.show = false;
    QWidget::closeEvent(event);
    Q_EMIT closedByUser(where);
}

} // namespace els::window
