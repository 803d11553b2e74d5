#pragma once

// The viewer's settings file "Talisk.ini": sections of "key=value" lines, read once at
// start-up. It holds the look of the screen graph, of the printed and of the copied graph,
// the copy picture's size and the legend window's place. A missing file or key gives the
// default; a value out of its range or unreadable too. Writes change their keys in place,
// keep every other line of the file and never leave half a file.

#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

namespace els {

// Sections and keys, as the platform's profile files keep them: names compare without
// regard to case, the first of equal keys counts, the file is UTF-8.
// Far more than any settings file holds, titles of many pages included.
inline constexpr qint64 kMaxSettingsFileSize = 4 * 1024 * 1024;

class IniFile {
public:
    // An absent file reads as empty; an unreadable one too, with `error` set: also what is
    // no regular file (a FIFO, a device) or larger than kMaxSettingsFileSize.
    static IniFile read(const QString& path, QString* error = nullptr);

    bool exists() const { return exists_; }
    // The value, trimmed; empty when the section or key is missing.
    QString value(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);

    // Writes the whole file (creating its folder); returns an error text or empty.
    QString write(const QString& path) const;

private:
    // Each line as read; keys are found by scanning, the files are small.
    QList<QString> lines_;
    bool exists_ = false;
};

// A colour value with red in the low byte, as the file keeps it.
using ColorValue = quint32;
constexpr ColorValue rgbValue(int red, int green, int blue) {
    return ColorValue(red) | (ColorValue(green) << 8) | (ColorValue(blue) << 16);
}

// The twelve line colours every graph starts with.
std::array<ColorValue, 12> defaultPalette();

// A font as the file keeps it; an empty name or a size of 0 asks for the device's own font.
struct FontLook {
    QString name;
    float size = 0; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    ColorValue color = 0;

    friend bool operator==(const FontLook&, const FontLook&) = default;
};

// Alignment of a title or caption line.
enum : int { kAlignLeft = 1, kAlignCentre = 2, kAlignRight = 3 };

// A title, a caption or the print legend.
struct TextBlockSpec {
    QString text;
    bool visible = false;
    // 1 left, 2 centre, 3 right; for the legend a composite code kept as read.
    int alignment = kAlignCentre;
    FontLook font;

    friend bool operator==(const TextBlockSpec&, const TextBlockSpec&) = default;
};

// Grid options of a graph.
struct GridSettings {
    bool hVisible = false;
    int hLin = 5;
    int hPix = 3;
    bool value = false;
    bool vVisible = false;
    int vLin = 0; // 0: automatic
    int vPix = 3;
    bool time = false;

    friend bool operator==(const GridSettings&, const GridSettings&) = default;
};

// Section Viewer: the screen graph.
struct ScreenSettings {
    std::array<ColorValue, 12> colors = defaultPalette();
    GridSettings grid;

    friend bool operator==(const ScreenSettings&, const ScreenSettings&) = default;
};

// Section LegendWindow: whether the legend window is shown and where (twips).
struct LegendWindowState {
    bool show = false;
    int top = 0;
    int height = 0;
    int left = 0;
    int width = 0;

    bool hasPlace() const { return top != 0 && height != 0 && left != 0 && width != 0; }
    friend bool operator==(const LegendWindowState&, const LegendWindowState&) = default;
};

// The printed or the copied page: sections Printer, Text1, Text2 or Copy, Copy1, Copy2.
struct PageSettings {
    std::array<ColorValue, 12> colors = defaultPalette();
    int pix = 3; // pen width of the value lines: 1, 3 or 5
    GridSettings grid{false, 5, 5, false, false, 0, 5, false};
    FontLook font; // of the grid texts
    TextBlockSpec title;
    TextBlockSpec caption;

    friend bool operator==(const PageSettings&, const PageSettings&) = default;
};

// The sides of a copy picture in pixels: at least kMinCopySide, at most kMaxCopySide (beyond
// it no painter draws), kDefaultCopyWidth x kDefaultCopyHeight when the settings hold none.
inline constexpr int kMinCopySide = 300;
inline constexpr int kMaxCopySide = 32767;
inline constexpr int kDefaultCopyWidth = 640;
inline constexpr int kDefaultCopyHeight = 480;

// The message when no copy picture of the chosen size can be made.
QString copyPictureTooLargeMessage();

// The copy picture (section Copy): its size in pixels and where it goes.
struct CopyTarget {
    enum Dest { BmpFile = 0, Clipboard = 1 };
    int width = 0;
    int height = 0;
    int dest = BmpFile;

    friend bool operator==(const CopyTarget&, const CopyTarget&) = default;
};

struct ViewerSettings {
    ScreenSettings screen;
    PageSettings printer;
    PageSettings copy;
    CopyTarget copyTarget;
    TextBlockSpec printLegend; // kept and written back; nothing draws it
    LegendWindowState legend;
};

// The title a fresh installation prints and copies.
inline const char* const kDefaultTitle = "Заголовок графика";

// $XDG_CONFIG_HOME/talisk/Talisk.ini (default ~/.config/talisk/Talisk.ini).
QString settingsFilePath();

// Reads the settings; missing keys and a missing file give the defaults.
ViewerSettings readViewerSettings(const IniFile& file);

// A font size as the file writes it: decimal with a point ("8.25").
QString fontSizeText(float size);

// The "OK" of the graph settings dialog: ColorG1..ColorG12, VVisible, HVisible, VLin, HLin,
// VPix, HPix, Time, Value of section Viewer. Returns an error text or empty.
QString writeScreenSettings(const QString& path, const ScreenSettings& settings);
// The print dialog's save: sections Printer, Text1, Text2 and Legend, in this order.
QString writePrinterSettings(const QString& path, const PageSettings& printer,
                             const TextBlockSpec& legend);
// The copy dialog's save: section Copy with Width and Height as typed (trimmed) and Dest,
// then Copy1 and Copy2. Pix is always written as 1.
QString writeCopySettings(const QString& path, const PageSettings& copy, const QString& widthText,
                          const QString& heightText, int dest);
// The main window's close: LegendWindow Show, Top, Height, Left, Width.
QString writeLegendWindowState(const QString& path, const LegendWindowState& state);

} // namespace els
