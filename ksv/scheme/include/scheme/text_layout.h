// DrawTextInBox: word-wrapped text in a box, shared by texts and references.
//
// The text is cut into lines at CR LF (those lines are never wrapped) and,
// where a line is wider than the box, after the last space, "." or "," whose
// head still fits; a word without such a place is not broken and overflows.
// Line k (from 1) lies one line height (of line 1) below line k - 1;
// alignment 0 is left, 1 right, 2 centre.
#pragma once

#include <project/text_measurer.h>

#include <QPainter>
#include <QString>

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

} // namespace ksv::scheme
