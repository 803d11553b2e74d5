/*
 * Paints one row per logged reference, a line in its palette colour and its description, and
 * returns the y below the rows. Row heights follow the painter's current font, so the caller sets
 * that first; the painter's state is put back at the end.
 */
#include "graph/legend_painter.h"

#include "graph/screen_graph.h"

#include <QFontMetrics>
#include <QPainter>

namespace els::graph {

int paintLegend(QPainter& painter, QSize size, const EventSet& set,
                const std::array<ColorValue, 12>& palette, double twipsPerPixel) {
    const QColor separator(192, 192, 192);
    const QFontMetrics metrics(painter.font(), painter.device());
    const int a = metrics.height();
    const int w = metrics.horizontalAdvance(QLatin1Char('A'));
    // 500 twips: at 15 twips a pixel the sample line is 33 pixels long.
    const int line = int(std::lround(500.0 / twipsPerPixel));
    int y = a / 4;
    painter.save();
    for (const ReferenceInfo& reference : set.references) {
        if (!set.loggedReferences.contains(reference.pos))
            continue;
        const int middle = y + a / 2;
        painter.setPen(QPen(referenceColor(palette, reference.pos), 2));
        painter.drawLine(w, middle, line + w, middle);
        const ReferenceInfo* named = set.referenceByPos(reference.pos);
        const QString text = named != nullptr && !named->description.isEmpty()
                                 ? named->description
                                 : QStringLiteral("Ссылка № %1").arg(reference.pos);
        painter.setPen(Qt::black);
        painter.drawText(QRect(line + 3 * w, y, size.width(), a), Qt::AlignLeft | Qt::AlignTop,
                         text);
        painter.setPen(QPen(separator, 0));
        // With a text height of 16 the rule lies 21 below the row's top and the next row starts at
        // 26, leaving 5 between them.
        const int rule = y + 4 * a / 3;
        painter.drawLine(0, rule, size.width(), rule);
        y += 5 * a / 3;
    }
    painter.setPen(QPen(separator, 0));
    painter.drawLine(line + 2 * w, 0, line + 2 * w, y - a / 3);
    painter.restore();
    return y;
}

} // namespace els::graph
