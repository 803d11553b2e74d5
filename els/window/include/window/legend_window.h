#pragma once

// `FormLegend`: the small tool window that names the references of the graph and their
// colours.

#include <reader/event_set.h>
#include <reader/settings_file.h>

#include <QWidget>

#include <memory>

namespace els::window {

class LegendWindow : public QWidget {
    Q_OBJECT
public:
    explicit LegendWindow(QWidget* owner);

    void setContent(std::shared_ptr<const EventSet> set, const std::array<ColorValue, 12>& palette);
    // Shows the window at a place in twips, when all four numbers are set; else in the top
    // right corner of `freeArea` (screen coordinates: the pages, below menu and tabs).
    void showAt(const LegendWindowState& place, const QRect& freeArea);
    // The window's place in twips.
    LegendWindowState place() const;

Q_SIGNALS:
    // The user closed the window itself; `place` is where it stood.
    void closedByUser(const els::LegendWindowState& place);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::shared_ptr<const EventSet> set_;
    std::array<ColorValue, 12> palette_{};
};

} // namespace els::window
