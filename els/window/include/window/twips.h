#pragma once

// Sizes laid out in twips (1/1440 inch) on the screen: 1440 / logical DPI twips a pixel.

class QWidget;

namespace els::window {

double twipsPerPixel(const QWidget* widget);
int twipsToPixels(const QWidget* widget, double twips);
int pixelsToTwips(const QWidget* widget, int pixels);

} // namespace els::window
