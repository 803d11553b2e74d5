// Fonts, colours and text measurement of the scheme.
//
// The scheme is drawn at 96 dots per inch whatever the screen, so texts keep the
// size they had in the boxes drawn on the plant's original PCs. Projects store
// the font name "MS Sans Serif"; it maps to the platform's sans-serif font.
#pragma once

#include <project/project_model.h>
#include <project/text_measurer.h>

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>

#include <cstdint>

namespace ksv::scheme {

inline constexpr int kSchemeDpi = 96;
inline constexpr char kSchemeFontName[] = "MS Sans Serif";
// Font sizes outside (0, kMaxFontPoints] cannot be drawn; they draw at the
// default size instead (the project keeps what it stores).
inline constexpr float kMaxFontPoints = 1000.0F;
inline constexpr float kDefaultFontPoints = 8.25F;

// Maps "MS Sans Serif" to the platform's default sans-serif font. Call once,
// after the application object exists.
void InstallSchemeFontSubstitutions();

// The drawing surface's font at start-up: "MS Sans Serif" 8.25 bold, black.
FontLook DefaultSchemeFont();

// Whether a stored font size can be drawn.
bool FontSizeUsable(float points);

// A stored font as drawn: an unusable size becomes the default size.
QFont ToQFont(const FontLook& look);

// A model colour (red in the low byte) and back.
QColor ToQColor(std::int32_t colour);
std::int32_t FromQColor(const QColor& colour);

// An empty image of the scheme's resolution.
QImage MakeSchemeImage(int width, int height);

// Metrics of a font as the scheme draws it (at the scheme's resolution).
QFontMetrics SchemeFontMetrics(const QFont& font);

// Measures texts in one font at the scheme's resolution.
class FontTextMeasurer final : public TextMeasurer {
public:
    explicit FontTextMeasurer(const QFont& font);
    explicit FontTextMeasurer(const QFontMetrics& metrics) : metrics_(metrics) {}
    TextExtent lineExtent(const QString& line) const override;

private:
    QFontMetrics metrics_;
};

} // namespace ksv::scheme
