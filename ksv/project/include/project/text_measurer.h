// TextMeasurer: how headless code learns the size of a text in the scheme font.
//
// Port labels ("Com0"), interface captions and the least item size ("ПРОБА")
// are text extents in the scheme window's font. Only the window side can
// measure them, so it implements this interface; tests use fixed metrics.
#pragma once

#include <QString>
#include <cstdint>

namespace ksv {

struct TextExtent {
    std::int16_t Width = 0;
    std::int16_t Height = 0;
    bool operator==(const TextExtent&) const = default;
};

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    // Extent of one line of text (no line breaks) in the scheme font.
    virtual TextExtent lineExtent(const QString& line) const = 0;
};

// Extent of a text whose lines are separated by CR, LF or CR LF:
// the width of the widest line and the height of all lines together.
TextExtent MeasureText(const TextMeasurer& measurer, const QString& text);

} // namespace ksv

namespace ksv {

// Measures with fixed metrics: every character the same width, every line the
// same height. For work without a display (dumps, tools) and for tests.
class FixedTextMeasurer : public TextMeasurer {
public:
    FixedTextMeasurer(int characterWidth, int lineHeight)
        : characterWidth_(characterWidth), lineHeight_(lineHeight) {}
    TextExtent lineExtent(const QString& line) const override;

private:
    int characterWidth_;
    int lineHeight_;
};

} // namespace ksv
