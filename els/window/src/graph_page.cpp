/*
 * Lays out the plot with its limit texts, time stamps and read-out, and keeps the cursor on one
 * record. setEventSet clears the old graph and fills the texts; the picture and its scales arrive
 * later through showGraph, which ignores a drawing of another set. Until then a chosen record has
 * its read-out but no cursor. Value texts that need more room narrow the plot, and plotResized
 * then reports that the picture no longer fits.
 */
#include "window/graph_page.h"

#include "window/graph_renderer.h"
#include "window/twips.h"

#include <graph/cursor.h>

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace els::window {

namespace {

// The page as laid out at its first size, in twips.
constexpr int kPageWidth = 9255;
constexpr int kPageHeight = 4755;
constexpr int kPlotLeft = 840;
// The column of the value texts left of the plot.
constexpr int kLabelColumn = 735;
// The plot ends at 840 + 8295 = 9135, which leaves 120 twips on the right; below it 4755 - 4215 =
// 540 remain for the stamps and the read-out. These margins stay fixed while the plot takes up any
// change of size.
constexpr int kPlotWidth = 8295;
constexpr int kPlotHeight = 4215;
constexpr int kMaxLineBelowTop = 240;
constexpr int kMinLineAboveBottom = 255;
// Pen styles the cursor and the limit lines step through: dash, dot, dash-dot, dash-dot-dot.
const Qt::PenStyle kAnimatedStyles[] = {Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                        Qt::DashDotDotLine};

} // namespace

// The plot: its picture, then the four limit lines drawn over the screen's inverse in the
// page's colour, then the green cursor.
class PlotView : public QWidget {
public:
    explicit PlotView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("Picture1"));
        setAccessibleName(QStringLiteral("График"));
        // Qt doesn't erase the background of such a widget, so paintEvent has to cover the whole
        // rectangle itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    QImage picture;
    bool limitMax = false;
    bool limitMin = false;
    bool limitBegin = false;
    bool limitEnd = false;
    // Both are in plot pixels and are renewed by layoutChildren whenever the page is laid out.
    int maxLineY = 0;
    int minLineY = 0;
    bool cursorShown = false;
    QPoint cursor;
    // An index into kAnimatedStyles, stepped by the page's timer and shared by the limit lines and
    // the cursor.
    int style = 0;
    // Must be set before the first click, since the mouse handler uses it unchecked.
    GraphPage* page = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The picture can be missing, or smaller than the plot until a new drawing arrives, so the
        // base colour goes under it first.
        p.fillRect(rect(), palette().color(QPalette::Base));
        if (!picture.isNull())
            p.drawImage(0, 0, picture);
        const Qt::PenStyle penStyle = kAnimatedStyles[style];
        p.save();
        // Each pixel becomes the pen's colour OR the inverse of what is there: over white the line
        // has the pen's own colour, over black it turns white. The restore below ends this mode
        // before the cursor is drawn.
        p.setCompositionMode(QPainter::RasterOp_SourceOrNotDestination);
        p.setPen(QPen(palette().color(QPalette::Window), 0, penStyle));
        // The last column is width - 1: in a plot 100 pixels wide, a line at 100 would fall
        // outside.
        const int right = width() - 1;
        const int bottom = height() - 1;
        if (limitMax)
            p.drawLine(0, maxLineY, right, maxLineY);
        if (limitMin)
            p.drawLine(0, minLineY, right, minLineY);
        if (limitBegin)
            p.drawLine(0, 0, 0, bottom);
        if (limitEnd)
            p.drawLine(right, 0, right, bottom);
        p.restore();
        if (cursorShown) {
            p.setPen(QPen(QColor(0, 192, 0), 0, penStyle));
            p.drawLine(cursor.x(), 0, cursor.x(), bottom);
            p.drawLine(0, cursor.y(), right, cursor.y());
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            Q_EMIT page->plotClicked(int(event->position().x()));
    }
};

GraphPage::GraphPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GraphPage"));
    plot_ = new PlotView(this);
    plot_->page = this;
    auto label = [this](const char* name, Qt::Alignment alignment) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setAlignment(alignment);
        return l;
    };
    maxText_ = label("MaxLabel", Qt::AlignRight | Qt::AlignTop);
    minText_ = label("MinLabel", Qt::AlignRight | Qt::AlignTop);
    beginText_ = label("BeginLabel", Qt::AlignLeft | Qt::AlignTop);
    beginText_->setWordWrap(true);
    endText_ = label("EndLabel", Qt::AlignRight | Qt::AlignTop);
    endText_->setWordWrap(true);
    readout_ = label("Readout", Qt::AlignHCenter | Qt::AlignTop);
    readout_->setWordWrap(true);
    readout_->setAccessibleName(QStringLiteral("Текущее событие"));
    setMinimumSize(twipsToPixels(this, kPageWidth), twipsToPixels(this, kPageHeight));

    animation_ = new QTimer(this);
    animation_->setInterval(200);
    connect(animation_, &QTimer::timeout, this, [this] {
        // The 4 is the length of kAnimatedStyles and must change with it. At 200 ms a step, the
        // cycle takes 0.8 s.
        plot_->style = (plot_->style + 1) % 4;
        plot_->update();
    });
    animation_->start();
}

int GraphPage::labelColumnWidth() const {
    // The form's column, wider when a value text needs it: a text cut at the left would show
    // another number.
    const QFontMetrics metrics = fontMetrics();
    int widest = std::max(metrics.horizontalAdvance(maxText_->text()),
                          metrics.horizontalAdvance(minText_->text()));
    for (const graph::ValueLabel& label : valueLabels_)
        widest = std::max(widest, metrics.horizontalAdvance(label.text));
    return std::max(twipsToPixels(this, kLabelColumn), widest + 2);
}

QSize GraphPage::plotSize() const {
    // What the label column gains, the plot loses. At 96 DPI the column is 49 pixels; a text of 60
    // makes it 62, so the plot is 13 narrower and starts 13 further right, with its right edge in
    // place. The floor of 1 keeps the size valid in a tiny window.
    const int widerColumn = labelColumnWidth() - twipsToPixels(this, kLabelColumn);
    const int width =
        std::max(1, this->width() - twipsToPixels(this, kPageWidth - kPlotWidth) - widerColumn);
    const int height = std::max(1, this->height() - twipsToPixels(this, kPageHeight - kPlotHeight));
    return {width, height};
}

int GraphPage::maxLineY() const {
    return twipsToPixels(this, kMaxLineBelowTop);
}

// Measured up from the bottom, so it moves with the height: at 96 DPI and the first size, 281 - 17
// = 264, while the maximum line stays at 16.
int GraphPage::minLineY() const {
    return plotSize().height() - twipsToPixels(this, kMinLineAboveBottom);
}

void GraphPage::layoutChildren() {
    auto px = [this](double twips) { return twipsToPixels(this, twips); };
    const QSize plot = plotSize();
    const int column = labelColumnWidth();
    const int left = px(kPlotLeft) + column - px(kLabelColumn);
    plot_->setGeometry(left, 0, plot.width(), plot.height());
    plot_->maxLineY = maxLineY();
    plot_->minLineY = minLineY();
    // The texts overlap the plot's bottom edge by 15 twips, one pixel at 96 DPI.
    const int below = plot.height() - px(15);
    maxText_->setGeometry(0, px(120), column, px(255));
    // Keeps the text 375 twips above the plot's bottom, 25 pixels at 96 DPI, at any height.
    minText_->setGeometry(0, plot.height() - px(kPlotHeight - 3840), column, px(255));
    // Two lines, time over date: as wide as a date needs in the window's font.
    const int stampWidth =
        std::max(px(855), fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000")) + 4);
    const int stampHeight = std::max(px(495), 2 * fontMetrics().height() + 2);
    beginText_->setGeometry(left, below, stampWidth, stampHeight);
    endText_->setGeometry(left + plot.width() - stampWidth, below, stampWidth, stampHeight);
    // The read-out between them, centred under the plot.
    const int readoutLeft = left + stampWidth + 4;
    readout_->setGeometry(readoutLeft, below, std::max(1, plot.width() - 2 * stampWidth - 8),
                          stampHeight);
}

void GraphPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void GraphPage::relayout() {
    // Signalled only for a real change: showGraph also comes through here, and a signal each time
    // could make every finished drawing ask for another.
    const QSize before = plot_->size();
    layoutChildren();
    if (plot_->size() != before)
        Q_EMIT plotResized();
}

void GraphPage::paintEvent(QPaintEvent*) {
    // The value texts of the grid lines, right-aligned to the maximum text's right edge.
    if (valueLabels_.isEmpty())
        return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    const int right = maxText_->geometry().right();
    // The plot starts at the page's top, so a label's y in the plot serves here unchanged; half
    // the text height centres it on its line.
    const int height = fontMetrics().height();
    for (const graph::ValueLabel& label : valueLabels_)
        p.drawText(QRect(0, label.y - height / 2, right, height), Qt::AlignRight | Qt::AlignVCenter,
                   label.text);
}

void GraphPage::setEventSet(std::shared_ptr<const EventSet> set) {
    set_ = std::move(set);
    // The old scales and picture go together, so the new set is never shown with positions of the
    // previous one.
    scales_.reset();
    valueLabels_.clear();
    plot_->picture = QImage();
    // The limit texts need only a set, but the time stamps need events in it. Each limit line
    // below is shown exactly when its text isn't empty.
    const bool loaded = set_ && set_->hasData();
    maxText_->setText(set_ ? set_->maxText : QString());
    minText_->setText(set_ ? set_->minText : QString());
    beginText_->setText(loaded ? set_->beginTimeText() : QString());
    endText_->setText(loaded ? set_->endTimeText() : QString());
    plot_->limitMax = !maxText_->text().isEmpty();
    plot_->limitMin = !minText_->text().isEmpty();
    plot_->limitBegin = !beginText_->text().isEmpty();
    plot_->limitEnd = !endText_->text().isEmpty();
    setCursorRecord(-1);
    update();
}

void GraphPage::showGraph(const RenderedGraph& graph) {
    // Compares pointers, not contents: a drawing begun for the previous set is dropped even if the
    // events are equal.
    if (graph.set != set_)
        return;
    scales_ = graph.scales;
    plot_->picture = graph.graph.plot;
    valueLabels_ = graph.graph.valueLabels;
    // Texts wider than the column move the plot; the graph is then drawn again at its size.
    relayout();
    // The same row again, because new scales move its point, and a row chosen before the drawing
    // came gets its cursor only now.
    setCursorRecord(cursorRow_);
    plot_->update();
    update();
}

void GraphPage::setCursorRecord(int row) {
    // Remembered even when there is no such row or no scales yet, since showGraph places the
    // cursor from it.
    cursorRow_ = row;
    if (!set_ || row < 0 || row >= set_->size()) {
        plot_->cursorShown = false;
        readout_->clear();
        plot_->update();
        return;
    }
    readout_->setText(graph::readoutText(*set_, row));
    if (scales_) {
        plot_->cursor = graph::cursorPosition(*set_, *scales_, row);
        plot_->cursorShown = true;
    }
    plot_->update();
}

bool GraphPage::cursorVisible() const {
    return plot_->cursorShown;
}

// Means something only while cursorVisible is true; hiding the cursor keeps the old position.
int GraphPage::cursorX() const {
    return plot_->cursor.x();
}

QImage GraphPage::plotPicture() const {
    return plot_->picture;
}

QString GraphPage::readout() const {
    return readout_->text();
}

} // namespace els::window
