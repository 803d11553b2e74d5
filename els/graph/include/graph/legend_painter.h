#pragma once

// The legend: for each reference of the file that has logged values, a short line in its
// colour and its name, rows apart by separators.

#include <reader/event_set.h>
#include <reader/settings_file.h>

#include <QSize>

class QPainter;

namespace els::graph {

// Paints the legend over `size` pixels with the painter's font; `twipsPerPixel` sizes the
// 500-twip colour lines. Returns the height the rows take.
int paintLegend(QPainter& painter, QSize size, const EventSet& set,
                const std::array<ColorValue, 12>& palette, double twipsPerPixel);

} // namespace els::graph
