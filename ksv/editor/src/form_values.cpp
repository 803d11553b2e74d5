/*
 * Converts between stored values and what the dialogs show: port labels, numbers typed into boxes,
 * periods split into units, window positions and numbered list items.
 */
#include "editor/form_values.h"

#include "editor/edit_geometry.h"

#include <families/value_text.h>

#include <algorithm>
#include <cmath>

namespace ksv::editor {

QString PortItemText(const PortRecord& port) {
    return QStringLiteral("Com") + QString::number(port.Num);
}

double BoxNumber(const QString& text) {
    const double value = families::LeadingNumber(text);
    // Infinity and NaN become 0, so callers can calculate with the result without checking it.
    return std::isfinite(value) ? value : 0.0;
}

// Takes as much as the cap allows from each unit in turn, so units should run from largest to
// smallest. With units {3600, 60, 1} and caps {23, 59, 59}, 3725 becomes {1, 2, 5}, while 90061
// leaves a remainder after the last cap and gives no result.
std::optional<std::vector<int>> SplitPeriod(int seconds, const std::vector<int>& units,
                                            const std::vector<int>& caps) {
    std::vector<int> parts;
    // Widened before taking the absolute value, because the lowest int has no positive counterpart
    // in int.
    long long rest = std::llabs(static_cast<long long>(seconds));
    for (std::size_t i = 0; i < units.size(); ++i) {
        const long long part = std::min<long long>(rest / units[i], caps[i]);
        parts.push_back(static_cast<int>(part));
        rest -= part * units[i];
    }
    if (rest != 0) {
        return std::nullopt;
    }
    return parts;
}

BoxPlace CentredOnLastClick(const ProjectModel& model, int width, int height) {
    // A click near the edge would give a negative position: at X 30 with width 100 the result is
    // -20, which is raised to 0.
    const double left = std::max(model.LastClickX - width / 2.0, 0.0);
    const double top = std::max(model.LastClickY - height / 2.0, 0.0);
    return {ToCoordinate(left), ToCoordinate(top)};
}

QList<QString> NumberItems(int from, int to) {
    QList<QString> items;
    for (int n = from; n <= to; ++n) {
        items.append(QString::number(n));
    }
    return items;
}

} // namespace ksv::editor
