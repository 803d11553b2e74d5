#pragma once

// The viewer's settings file "Talisk.ini": sections of "key=value" lines, read once at
// start-up. This file holds the screen graph's look and the legend window's place; writes
// change their keys in place and keep every other line of the file.

#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

namespace els {

// Sections and keys, as the platform's profile files keep them: names compare without
// regard to case, the first of equal keys counts, the file is UTF-8.
class IniFile {
public:
    // An absent file reads as empty; an unreadable one too, with `error` set.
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

struct ViewerSettings {
    ScreenSettings screen;
    LegendWindowState legend;
};

// $XDG_CONFIG_HOME/talisk/Talisk.ini (default ~/.config/talisk/Talisk.ini).
QString settingsFilePath();

// Reads the settings; missing keys and a missing file give the defaults.
ViewerSettings readViewerSettings(const IniFile& file);

// The "OK" of the graph settings dialog: ColorG1..ColorG12, VVisible, HVisible, VLin, HLin,
// VPix, HPix, Time, Value of section Viewer. Returns an error text or empty.
QString writeScreenSettings(const QString& path, const ScreenSettings& settings);
// The main window's close: LegendWindow Show, Top, Height, Left, Width.
QString writeLegendWindowState(const QString& path, const LegendWindowState& state);

} // namespace els
