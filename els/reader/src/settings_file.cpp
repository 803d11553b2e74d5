/*
 * Keeps the viewer's settings in an INI text file. IniFile holds the file as a list of lines:
 * value() searches them, setValue() changes or adds an entry, and write() puts the whole list
 * back, so comments and unknown keys survive an edit. readViewerSettings() turns the lines into
 * typed settings and replaces missing or out-of-range values with defaults. The functions that
 * save settings go through editFile(), which reads the file afresh, applies the change and writes
 * it. Errors travel as message strings, and an empty string means success.
 */
#include "reader/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace els {

namespace {

// The section a line opens ("[Name]"), or nothing.
std::optional<QString> sectionOf(const QString& line) {
    // Spaces inside the brackets are dropped, so "[ Viewer ]" opens Viewer, but "[Viewer] note" is
    // not a section line.
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}

// The key of a "key=value" line, or nothing.
std::optional<QString> keyOf(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // An `=` in first place leaves no key. Lines starting with `;` are comments, so "; Pix=3" is
    // neither read nor overwritten.
    if (eq <= 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return std::nullopt;
    return line.left(eq).trimmed();
}

bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The whole number a value starts with, as the platform's Val reads it ("5abc" is 5);
// nothing when it starts with no digit or does not fit 64 bits.
std::optional<qint64> integerOf(const QString& text) {
    // The pattern has no end anchor, so the rest of the text is ignored: "-3.9" gives -3.
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 n = m.captured(0).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// The number when it lies in [low, high], else `fallback`.
int intIn(const QString& text, int low, int high, int fallback) {
    // A number out of range is not moved to the nearest limit: HLin=40 with limits 5 and 15 gives
    // the fallback, not 15.
    const auto n = integerOf(text);
    return n && *n >= low && *n <= high ? int(*n) : fallback;
}

// Stricter than isPositive(): 2 is off here and on there. An empty optional does not equal 1, so a
// missing value is off.
bool isOne(const QString& text) {
    return integerOf(text) == 1;
}

bool isPositive(const QString& text) {
    const auto n = integerOf(text);
    return n && *n > 0;
}

QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// A colour value: 0 .. 0xFFFFFF, else `fallback`.
ColorValue colourOf(const QString& text, ColorValue fallback) {
    const auto n = integerOf(text);
    return n && *n >= 0 && *n <= 0xFFFFFF ? ColorValue(*n) : fallback;
}

// A font size with a point or a comma as decimal separator; 0 when unreadable or beyond
// any font.
float sizeOf(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^[+]?[0-9]*([.,][0-9]*)?([eE][+-]?[0-9]+)?"));
    QString number = re.match(text.trimmed()).captured(0);
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double size = number.toDouble(&ok);
    return ok && size > 0 && size <= 1000 ? float(size) : 0.0F;
}

// Line colours: a non-empty value replaces the palette entry.
void readColours(const IniFile& file, const QString& section, const QString& prefix,
                 std::array<ColorValue, 12>& colours) {
    // Keys count from 1 and the array from 0: ColorG1 is colours[0]. The array comes in holding
    // the defaults, and an unreadable value leaves its entry as it was.
    for (int i = 0; i < 12; ++i) {
        const QString text = file.value(section, prefix + QString::number(i + 1));
        if (!text.isEmpty())
            colours[size_t(i)] = colourOf(text, colours[size_t(i)]);
    }
}

void writeColours(IniFile& file, const QString& section, const QString& prefix,
                  const std::array<ColorValue, 12>& colours) {
    for (int i = 0; i < 12; ++i)
        file.setValue(section, prefix + QString::number(i + 1),
                      QString::number(colours[size_t(i)]));
}

// With no keys present this gives an empty name, size 0, no styles and colour 0.
FontLook readFont(const IniFile& file, const QString& section) {
    FontLook f;
    f.name = file.value(section, QStringLiteral("Font"));
    f.size = sizeOf(file.value(section, QStringLiteral("Size")));
    f.bold = isPositive(file.value(section, QStringLiteral("Bold")));
    f.italic = isPositive(file.value(section, QStringLiteral("Italic")));
    f.underline = isPositive(file.value(section, QStringLiteral("Underline")));
    f.strikethrough = isPositive(file.value(section, QStringLiteral("Strikethrough")));
    f.color = colourOf(file.value(section, QStringLiteral("FontColor")), 0);
    return f;
}

void writeFont(IniFile& file, const QString& section, const FontLook& f) {
    file.setValue(section, QStringLiteral("Font"), f.name);
    file.setValue(section, QStringLiteral("Size"), fontSizeText(f.size));
    file.setValue(section, QStringLiteral("Bold"), flag(f.bold));
    file.setValue(section, QStringLiteral("Italic"), flag(f.italic));
    file.setValue(section, QStringLiteral("Underline"), flag(f.underline));
    file.setValue(section, QStringLiteral("Strikethrough"), flag(f.strikethrough));
    file.setValue(section, QStringLiteral("FontColor"), QString::number(f.color));
}

// A title or caption (Text1, Text2, Copy1, Copy2).
TextBlockSpec readTextBlock(const IniFile& file, const QString& section) {
    TextBlockSpec b;
    b.text = file.value(section, QStringLiteral("Text"));
    b.visible = isPositive(file.value(section, QStringLiteral("Visible")));
    b.alignment = intIn(file.value(section, QStringLiteral("Alignment")), kAlignLeft, kAlignRight,
                        kAlignCentre);
    b.font = readFont(file, section);
    return b;
}

void writeTextBlock(IniFile& file, const QString& section, const TextBlockSpec& b) {
    file.setValue(section, QStringLiteral("Visible"), flag(b.visible));
    file.setValue(section, QStringLiteral("Alignment"), QString::number(b.alignment));
    // Trimmed because value() trims on reading, so outer spaces would be lost anyway.
    file.setValue(section, QStringLiteral("Text"), b.text.trimmed());
    writeFont(file, section, b.font);
}

// A grid: counts of vertical lines from `vLinLow` to `vLinHigh` (0, automatic, otherwise),
// dash lengths from `pixLow` to `pixHigh`.
GridSettings readGrid(const IniFile& file, const QString& section, const GridSettings& defaults,
                      int vLinLow, int vLinHigh, int pixLow, int pixHigh) {
    GridSettings g;
    auto get = [&](const char* key) { return file.value(section, QString::fromLatin1(key)); };
    // A missing flag reads as off whatever `defaults` says; hLin, hPix and vPix are the fields
    // taken from there.
    g.hVisible = isOne(get("HVisible"));
    g.vVisible = isOne(get("VVisible"));
    g.time = isOne(get("Time"));
    g.value = isOne(get("Value"));
    g.hLin = intIn(get("HLin"), 5, 15, defaults.hLin);
    g.vLin = intIn(get("VLin"), vLinLow, vLinHigh, 0);
    g.hPix = intIn(get("HPix"), pixLow, pixHigh, defaults.hPix);
    g.vPix = intIn(get("VPix"), pixLow, pixHigh, defaults.vPix);
    return g;
}

void writeGrid(IniFile& file, const QString& section, const GridSettings& g) {
    file.setValue(section, QStringLiteral("VVisible"), flag(g.vVisible));
    file.setValue(section, QStringLiteral("HVisible"), flag(g.hVisible));
    // An automatic count is written as 0, which lies outside the ranges readGrid() is called with
    // and so reads back as 0.
    file.setValue(section, QStringLiteral("VLin"), QString::number(g.vLin));
    file.setValue(section, QStringLiteral("HLin"), QString::number(g.hLin));
    file.setValue(section, QStringLiteral("VPix"), QString::number(g.vPix));
    file.setValue(section, QStringLiteral("HPix"), QString::number(g.hPix));
    file.setValue(section, QStringLiteral("Time"), flag(g.time));
    file.setValue(section, QStringLiteral("Value"), flag(g.value));
}

// Sections Printer or Copy with their title and caption sections.
PageSettings readPage(const IniFile& file, const QString& section, const QString& titleSection,
                      const QString& captionSection, int defaultPix) {
    PageSettings p;
    readColours(file, section, QStringLiteral("ColorP"), p.colors);
    // Pix must be 1, 3 or 5. An even number falls back too: 4 becomes 3 for the printer and 1 for
    // the copy.
    const int pix = intIn(file.value(section, QStringLiteral("Pix")), 1, 5, defaultPix);
    p.pix = pix % 2 == 1 ? pix : defaultPix;
    p.grid = readGrid(file, section, PageSettings{}.grid, 5, 15, 3, 10);
    p.font = readFont(file, section);
    p.title = readTextBlock(file, titleSection);
    p.caption = readTextBlock(file, captionSection);
    // Without a file the title gets its built-in text. Once a file has been read, a missing or
    // empty title stays blank, so a title cleared on purpose does not come back.
    if (!file.exists()) {
        p.title.text = QString::fromUtf8(kDefaultTitle);
        p.title.visible = true;
    }
    return p;
}

// Reads the file at `path` for a change of its keys; the error when it cannot be read.
QString editFile(const QString& path, const std::function<void(IniFile&)>& change) {
    QString error;
    IniFile file = IniFile::read(path, &error);
    // A file that exists but cannot be read stops the edit here, so it is not replaced by one
    // holding just the changed keys. A missing file is no error, and write() creates it.
    if (!error.isEmpty())
        return error;
    change(file);
    return file.write(path);
}

} // namespace

// When an error is reported the result has no lines and exists_ stays false, so readers fall back
// to defaults. A missing file gives the same result without an error. The string is not cleared on
// success, so it must come in empty.
IniFile IniFile::read(const QString& path, QString* error) {
    IniFile ini;
    auto fail = [&](const QString& why) {
        if (error != nullptr)
            *error = QStringLiteral("Файл настроек \"%1\" не прочитан: %2").arg(path, why);
        return ini;
    };
    // Opened without waiting, so that a FIFO or a device under the name cannot hold the
    // program; only a regular file of a settings file's size is read.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since later calls may change errno.
        const int code = errno;
        if (code == ENOENT || code == ENOTDIR || name.isEmpty())
            return ini;
        return fail(code == EACCES ? QStringLiteral("нет права на чтение")
                                   : QString::fromLocal8Bit(std::strerror(code)));
    }
    struct stat st {};
    // Asked of the open descriptor, not of the path, so the file checked is the file read even if
    // the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("это не обычный файл; действуют настройки по умолчанию"));
    }
    if (st.st_size > kMaxSettingsFileSize) {
        ::close(fd);
        return fail(QStringLiteral("он больше %1 МБ; действуют настройки по умолчанию")
                        .arg(kMaxSettingsFileSize / (1024 * 1024)));
    }
    QFile file;
    // Once opened, QFile owns the descriptor and closes it, so the later returns need no close().
    // Text mode turns CR LF line ends into plain line feeds.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Text, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    // The size is checked again as read: the file may grow meanwhile.
    const QByteArray bytes = file.read(kMaxSettingsFileSize + 1);
    // The read asked for one byte more than the limit, so a file of exactly the limit passes and a
    // larger one shows itself.
    if (bytes.size() > kMaxSettingsFileSize)
        return fail(QStringLiteral("он больше %1 МБ; действуют настройки по умолчанию")
                        .arg(kMaxSettingsFileSize / (1024 * 1024)));
    ini.exists_ = true;
    const QString text = QString::fromUtf8(bytes);
    ini.lines_ = text.split(QLatin1Char('\n'));
    // A final line feed leaves an empty last piece. write() ends each line with a line feed, so
    // keeping the piece would add a blank line at every save.
    if (!ini.lines_.isEmpty() && ini.lines_.back().isEmpty())
        ini.lines_.removeLast();
    return ini;
}

// The first match wins, and sections that repeat a name are searched in turn. The value starts
// after the first `=`, so "Text=a=b" gives "a=b". A missing key and an empty value look the same
// to the caller.
QString IniFile::value(const QString& section, const QString& key) const {
    bool inSection = false;
    for (const QString& line : lines_) {
        if (const auto s = sectionOf(line)) {
            inSection = same(*s, section);
            continue;
        }
        if (!inSection)
            continue;
        if (const auto k = keyOf(line); k && same(*k, key))
            return line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    }
    return {};
}

// Searches the first section of that name and stops at its end. If the key stands in a later
// section of the same name, the new line still goes into the first one, where value() finds it
// first.
void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    const QString entry = key + QLatin1Char('=') + value;
    bool inSection = false;
    qsizetype sectionEnd = -1; // after the last key line of the section
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        if (const auto s = sectionOf(lines_[i])) {
            if (inSection)
                break;
            inSection = same(*s, section);
            if (inSection)
                sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (const auto k = keyOf(lines_[i])) {
            if (same(*k, key)) {
                lines_[i] = entry;
                return;
            }
            // A new key goes right behind the last one, ahead of blank lines and comments that end
            // the section. With "[Copy]", "Pix=1", "", "[Legend]" the position is 2, so the entry
            // lands before the blank line.
            sectionEnd = i + 1;
        }
    }
    // The section is missing: it is added at the end, set off by a blank line unless the file is
    // empty or already ends with one.
    if (sectionEnd < 0) {
        if (!lines_.isEmpty() && !lines_.back().trimmed().isEmpty())
            lines_.append(QString());
        lines_.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines_.append(entry);
        return;
    }
    lines_.insert(sectionEnd, entry);
}

QString IniFile::write(const QString& path) const {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("Не удалось создать папку для файла настроек \"%1\".").arg(path);
    // Written aside and renamed: a crash never leaves half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return QStringLiteral("Файл настроек \"%1\" не записан: %2").arg(path, file.errorString());
    for (const QString& line : lines_) {
        file.write(line.toUtf8());
        file.write("\n");
    }
    // QSaveFile remembers a failed write and makes commit() fail, leaving the old file in place,
    // so the writes above are not checked one by one.
    if (!file.commit())
        return QStringLiteral("Файл настроек \"%1\" не записан: %2").arg(path, file.errorString());
    return {};
}

std::array<ColorValue, 12> defaultPalette() {
    return {rgbValue(0, 0, 255),   rgbValue(255, 0, 0),     rgbValue(255, 0, 255),
            rgbValue(0, 255, 0),   rgbValue(0, 0, 128),     rgbValue(128, 0, 0),
            rgbValue(128, 0, 128), rgbValue(0, 128, 0),     rgbValue(128, 128, 0),
            rgbValue(0, 0, 0),     rgbValue(128, 128, 128), rgbValue(128, 128, 192)};
}

QString copyPictureTooLargeMessage() {
    return QStringLiteral("Не удается создать рисунок заданной площади. Уменьшите размеры "
                          "рисунка.");
}

// The generic location does not depend on the application's name. The folder may not exist yet;
// write() creates it.
QString settingsFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("talisk/Talisk.ini"));
}

// Six digits hide the float's rounding error: 8.1 held as a float widens to 8.1000003815 and is
// written as "8.1". The decimal sign is a point in every locale, and sizeOf() reads it back.
QString fontSizeText(float size) {
    return QString::number(double(size), 'g', 6);
}

ViewerSettings readViewerSettings(const IniFile& file) {
    ViewerSettings s;
    const QString viewer = QStringLiteral("Viewer");
    readColours(file, viewer, QStringLiteral("ColorG"), s.screen.colors);
    // The screen grid takes 10 to 20 vertical lines and dashes of 1 to 5; the pages take 5 to 15
    // and 3 to 10.
    s.screen.grid = readGrid(file, viewer, GridSettings{}, 10, 20, 1, 5);

    s.printer = readPage(file, QStringLiteral("Printer"), QStringLiteral("Text1"),
                         QStringLiteral("Text2"), 3);
    s.copy =
        readPage(file, QStringLiteral("Copy"), QStringLiteral("Copy1"), QStringLiteral("Copy2"), 1);
    const QString copy = QStringLiteral("Copy");
    // The stored sizes are judged here, not when they are saved; a missing or out-of-range side
    // becomes 0.
    s.copyTarget.width = intIn(file.value(copy, QStringLiteral("Width")), 0, kMaxCopySide, 0);
    s.copyTarget.height = intIn(file.value(copy, QStringLiteral("Height")), 0, kMaxCopySide, 0);
    s.copyTarget.dest = intIn(file.value(copy, QStringLiteral("Dest")), 0, 1, 0);

    const QString legend = QStringLiteral("Legend");
    s.printLegend.visible = isPositive(file.value(legend, QStringLiteral("Visible")));
    // Any signed 16-bit value is kept, unlike the alignment of a title, which must lie between
    // kAlignLeft and kAlignRight.
    s.printLegend.alignment =
        intIn(file.value(legend, QStringLiteral("Alignment")), -32768, 32767, 0);
    s.printLegend.font = readFont(file, legend);

    const QString window = QStringLiteral("LegendWindow");
    // Negative numbers are kept, since a window can lie to the left of or above the screen's
    // origin.
    auto place = [&](const char* key) {
        return intIn(file.value(window, QString::fromLatin1(key)), -1000000, 1000000, 0);
    };
    s.legend.show = isOne(file.value(window, QStringLiteral("Show")));
    s.legend.top = place("Top");
    s.legend.height = place("Height");
    s.legend.left = place("Left");
    s.legend.width = place("Width");
    return s;
}

QString writeScreenSettings(const QString& path, const ScreenSettings& settings) {
    // editFile() runs the change before it returns, so the references captured here are still
    // valid.
    return editFile(path, [&](IniFile& file) {
        const QString viewer = QStringLiteral("Viewer");
        writeColours(file, viewer, QStringLiteral("ColorG"), settings.colors);
        writeGrid(file, viewer, settings.grid);
    });
}

QString writePrinterSettings(const QString& path, const PageSettings& printer,
                             const TextBlockSpec& legend) {
    // The sections are changed in one edit, so they reach the disk together or not at all.
    return editFile(path, [&](IniFile& file) {
        const QString section = QStringLiteral("Printer");
        writeColours(file, section, QStringLiteral("ColorP"), printer.colors);
        file.setValue(section, QStringLiteral("Pix"), QString::number(printer.pix));
        writeGrid(file, section, printer.grid);
        writeFont(file, section, printer.font);
        writeTextBlock(file, QStringLiteral("Text1"), printer.title);
        writeTextBlock(file, QStringLiteral("Text2"), printer.caption);
        const QString legendSection = QStringLiteral("Legend");
        // Written key by key instead of through writeTextBlock(), so the text in `legend` is not
        // stored.
        file.setValue(legendSection, QStringLiteral("Visible"), flag(legend.visible));
        file.setValue(legendSection, QStringLiteral("Alignment"),
                      QString::number(legend.alignment));
        writeFont(file, legendSection, legend.font);
    });
}

// Width and height are stored as typed, apart from outer spaces. On the next read "800 px" counts
// as 800 if kMaxCopySide allows it, and "wide" as 0.
QString writeCopySettings(const QString& path, const PageSettings& copy, const QString& widthText,
                          const QString& heightText, int dest) {
    return editFile(path, [&](IniFile& file) {
        const QString section = QStringLiteral("Copy");
        writeColours(file, section, QStringLiteral("ColorP"), copy.colors);
        // Fixed at 1; the value in copy.pix is not used.
        file.setValue(section, QStringLiteral("Pix"), QStringLiteral("1"));
        writeGrid(file, section, copy.grid);
        writeFont(file, section, copy.font);
        file.setValue(section, QStringLiteral("Width"), widthText.trimmed());
        file.setValue(section, QStringLiteral("Height"), heightText.trimmed());
        file.setValue(section, QStringLiteral("Dest"), QString::number(dest));
        writeTextBlock(file, QStringLiteral("Copy1"), copy.title);
        writeTextBlock(file, QStringLiteral("Copy2"), copy.caption);
    });
}

// The window's state has a section of its own, apart from the printed legend in Legend, so saving
// one leaves the other as it was.
QString writeLegendWindowState(const QString& path, const LegendWindowState& state) {
    return editFile(path, [&](IniFile& file) {
        const QString legend = QStringLiteral("LegendWindow");
        file.setValue(legend, QStringLiteral("Show"), flag(state.show));
        file.setValue(legend, QStringLiteral("Top"), QString::number(state.top));
        file.setValue(legend, QStringLiteral("Height"), QString::number(state.height));
        file.setValue(legend, QStringLiteral("Left"), QString::number(state.left));
        file.setValue(legend, QStringLiteral("Width"), QString::number(state.width));
    });
}

} // namespace els
