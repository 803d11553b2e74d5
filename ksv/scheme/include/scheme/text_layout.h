// DrawTextInBox: word-wrapped text in a box, shared by texts and references.
//
// The text is cut into lines at CR LF (those lines are never wrapped) and,
// where a line is wider than the box, after the last space, "." or "," whose
// head still fits; a word without such a place is not broken and overflows.
// Line k (from 1) lies one line height (of line 1) below line k - 1;
// alignment 0 is left, 1 right, 2 centre.
#pragma once

#include <project/text_measurer.h>

#include <QHash>
#include <QPainter>
#include <QRect>
#include <QStaticText>
#include <QString>

#include <utility>
#include <vector>

namespace ksv::scheme {

struct BoxLine {
    QString text;
    int x = 0; // left of the line's text cell
    int y = 0; // top of the line's text cell
    bool operator==(const BoxLine&) const = default;
};

// The text without leading and trailing blanks (line breaks and tabs stay).
QString TrimBlanks(const QString& text);

// The lines of text and where they go; an empty last line is dropped.
std::vector<BoxLine> LayoutTextInBox(const QString& text, int left, int top, int width,
                                     int alignment, const TextMeasurer& measurer);

// Draws the lines in the painter's font and pen.
void DrawTextInBox(QPainter& painter, const QString& text, int left, int top, int width,
                   int alignment);

// Draws one line with its text cell's top-left corner at (x, y).
void DrawTextLine(QPainter& painter, int x, int y, const QString& line);

// Text boxes laid out once and kept: the same text in the same font, width and
// alignment is drawn again without being measured and shaped again, so a full
// repaint of many texts stays fast.
class TextBoxCache {
public:
    // DrawTextInBox in the painter's font and pen; returns the rectangle covered.
    QRect Draw(QPainter& painter, const QString& text, int left, int top, int width, int alignment);

private:
    struct Prepared {
        std::vector<std::pair<QPoint, QStaticText>> lines; // relative to the box
        QRect covered;                                     // relative to the box
    };
    QHash<QString, Prepared> boxes_;
};

} // namespace ksv::scheme
