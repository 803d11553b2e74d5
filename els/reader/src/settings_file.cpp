#include "reader/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace els {

namespace {

// The section a line opens ("[Name]"), or nothing.
std::optional<QString> sectionOf(const QString& line) {
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}

// The key of a "key=value" line, or nothing.
std::optional<QString> keyOf(const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq <= 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return std::nullopt;
    return line.left(eq).trimmed();
}

bool same(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The number a value starts with, as the platform's Val reads it ("5abc" is 5); 0 for none.
qint64 numberOf(const QString& text) {
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+"));
    const auto m = re.match(text.trimmed());
    return m.hasMatch() ? m.captured(0).toLongLong() : 0;
}

QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

int positiveOr(const QString& text, int fallback) {
    const qint64 n = numberOf(text);
    return n > 0 && n <= 1000 ? int(n) : fallback;
}

} // namespace

IniFile IniFile::read(const QString& path, QString* error) {
    IniFile ini;
    QFile file(path);
    if (!file.exists())
        return ini;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (error != nullptr)
            *error = QStringLiteral("Файл настроек \"%1\" не прочитан: %2")
                         .arg(path, file.errorString());
        return ini;
    }
    ini.exists_ = true;
    const QString text = QString::fromUtf8(file.readAll());
    ini.lines_ = text.split(QLatin1Char('\n'));
    if (!ini.lines_.isEmpty() && ini.lines_.back().isEmpty())
        ini.lines_.removeLast();
    return ini;
}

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
            sectionEnd = i + 1;
        }
    }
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

QString settingsFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("talisk/Talisk.ini"));
}

ViewerSettings readViewerSettings(const IniFile& file) {
    ViewerSettings s;
    const QString viewer = QStringLiteral("Viewer");
    auto get = [&](const QString& section, const QString& key) { return file.value(section, key); };
    for (int i = 0; i < 12; ++i) {
        const QString text = get(viewer, QStringLiteral("ColorG%1").arg(i + 1));
        if (!text.isEmpty())
            s.screen.colors[size_t(i)] = ColorValue(numberOf(text)) & 0xFFFFFFu;
    }
    GridSettings& g = s.screen.grid;
    g.hVisible = numberOf(get(viewer, QStringLiteral("HVisible"))) == 1;
    g.vVisible = numberOf(get(viewer, QStringLiteral("VVisible"))) == 1;
    g.time = numberOf(get(viewer, QStringLiteral("Time"))) == 1;
    g.value = numberOf(get(viewer, QStringLiteral("Value"))) == 1;
    g.hLin = positiveOr(get(viewer, QStringLiteral("HLin")), 5);
    g.vLin = int(
        std::max<qint64>(0, std::min<qint64>(numberOf(get(viewer, QStringLiteral("VLin"))), 1000)));
    g.hPix = positiveOr(get(viewer, QStringLiteral("HPix")), 3);
    g.vPix = positiveOr(get(viewer, QStringLiteral("VPix")), 3);

    const QString legend = QStringLiteral("LegendWindow");
    s.legend.show = numberOf(get(legend, QStringLiteral("Show"))) == 1;
    s.legend.top = int(numberOf(get(legend, QStringLiteral("Top"))));
    s.legend.height = int(numberOf(get(legend, QStringLiteral("Height"))));
    s.legend.left = int(numberOf(get(legend, QStringLiteral("Left"))));
    s.legend.width = int(numberOf(get(legend, QStringLiteral("Width"))));
    return s;
}

QString writeScreenSettings(const QString& path, const ScreenSettings& settings) {
    QString error;
    IniFile file = IniFile::read(path, &error);
    if (!error.isEmpty())
        return error;
    const QString viewer = QStringLiteral("Viewer");
    for (int i = 0; i < 12; ++i)
        file.setValue(viewer, QStringLiteral("ColorG%1").arg(i + 1),
                      QString::number(settings.colors[size_t(i)]));
    const GridSettings& g = settings.grid;
    file.setValue(viewer, QStringLiteral("VVisible"), flag(g.vVisible));
    file.setValue(viewer, QStringLiteral("HVisible"), flag(g.hVisible));
    file.setValue(viewer, QStringLiteral("VLin"), QString::number(g.vLin));
    file.setValue(viewer, QStringLiteral("HLin"), QString::number(g.hLin));
    file.setValue(viewer, QStringLiteral("VPix"), QString::number(g.vPix));
    file.setValue(viewer, QStringLiteral("HPix"), QString::number(g.hPix));
    file.setValue(viewer, QStringLiteral("Time"), flag(g.time));
    file.setValue(viewer, QStringLiteral("Value"), flag(g.value));
    return file.write(path);
}

QString writeLegendWindowState(const QString& path, const LegendWindowState& state) {
    QString error;
    IniFile file = IniFile::read(path, &error);
    if (!error.isEmpty())
        return error;
    const QString legend = QStringLiteral("LegendWindow");
    file.setValue(legend, QStringLiteral("Show"), flag(state.show));
    file.setValue(legend, QStringLiteral("Top"), QString::number(state.top));
    file.setValue(legend, QStringLiteral("Height"), QString::number(state.height));
    file.setValue(legend, QStringLiteral("Left"), QString::number(state.left));
    file.setValue(legend, QStringLiteral("Width"), QString::number(state.width));
    return file.write(path);
}

} // namespace els
