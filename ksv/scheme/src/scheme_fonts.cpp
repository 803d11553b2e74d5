/*
 * Turns the scheme's font and colour records into Qt fonts and colours, and measures text at the
 * scheme's own resolution. ToQFont replaces an empty name or an unusable size with the defaults,
 * so its result can go straight to SchemeFontMetrics. That function measures against a one-pixel
 * image from MakeSchemeImage, so the metrics match larger images made by the same function.
 * FontTextMeasurer keeps such metrics and hands them out as 16-bit extents.
 */
#include "scheme/scheme_fonts.h"

#include <QFontInfo>

#include <algorithm>
#include <cmath>

namespace ksv::scheme {

namespace {

constexpr double kInchesPerMeter = 1.0 / 0.0254;

// A one-pixel image that carries the scheme's resolution for measuring.
const QImage& MeasuringDevice() {
    static const QImage device = MakeSchemeImage(1, 1);
    return device;
}

} // namespace

void InstallSchemeFontSubstitutions() {
    QFont probe(QStringLiteral("Sans Serif"));
    probe.setStyleHint(QFont::SansSerif);
    // QFontInfo reports the family really matched, not the one asked for, so the substitution
    // points at a font the system can supply.
    const QString family = QFontInfo(probe).family();
    if (!family.isEmpty()) {
        QFont::insertSubstitution(QString::fromLatin1(kSchemeFontName), family);
    }
}

FontLook DefaultSchemeFont() {
    FontLook font;
    font.FontName = QString::fromLatin1(kSchemeFontName);
    font.FontSize = kDefaultFontPoints;
    font.FontBold = true;
    font.FontColor = kColorBlack;
    return font;
}

bool FontSizeUsable(float points) {
    return std::isfinite(points) && points > 0.0F && points <= kMaxFontPoints;
}

QFont ToQFont(const FontLook& look) {
    QFont font(look.FontName.isEmpty() ? QString::fromLatin1(kSchemeFontName) : look.FontName);
    font.setPointSizeF(FontSizeUsable(look.FontSize) ? look.FontSize : kDefaultFontPoints);
    font.setBold(look.FontBold);
    font.setItalic(look.FontItalic);
    font.setUnderline(look.FontUnderline);
    font.setStrikeOut(look.FontStrikethrough);
    return font;
}

QColor ToQColor(std::int32_t colour) {
    const auto value = static_cast<std::uint32_t>(colour);
    // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128 and blue 255. The top byte is
    // ignored.
    return QColor(static_cast<int>(value & 0xFFU), static_cast<int>((value >> 8U) & 0xFFU),
                  static_cast<int>((value >> 16U) & 0xFFU));
}

std::int32_t FromQColor(const QColor& colour) {
    return RgbColor(colour.red(), colour.green(), colour.blue());
}

QImage MakeSchemeImage(int width, int height) {
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    const int dotsPerMeter = static_cast<int>(std::lround(kSchemeDpi * kInchesPerMeter));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    return image;
}

QFontMetrics SchemeFontMetrics(const QFont& font) {
    return QFontMetrics(font, &MeasuringDevice());
}

FontTextMeasurer::FontTextMeasurer(const QFont& font) : metrics_(SchemeFontMetrics(font)) {}

TextExtent FontTextMeasurer::lineExtent(const QString& line) const {
    // Clamped before the 16-bit casts below, which would turn a width of 40000 into a negative
    // number.
    const int width = std::clamp(metrics_.horizontalAdvance(line), 0, 32767);
    const int height = std::clamp(metrics_.height(), 0, 32767);
    return {static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)};
}

} // namespace ksv::scheme
