/*
 * Converts between pixels and twips, 1440 to the inch, using the widget's horizontal DPI, or 96
 * (15 twips per pixel) without a usable one.
 */
#include "window/twips.h"

#include <QWidget>

#include <cmath>

namespace els::window {

double twipsPerPixel(const QWidget* widget) {
    const int dpi = widget != nullptr ? widget->logicalDpiX() : 96;
    return 1440.0 / double(dpi > 0 ? dpi : 96);
}

int twipsToPixels(const QWidget* widget, double twips) {
    return int(std::lround(twips / twipsPerPixel(widget)));
}

int pixelsToTwips(const QWidget* widget, int pixels) {
    return int(std::lround(pixels * twipsPerPixel(widget)));
}

} // namespace els::window
