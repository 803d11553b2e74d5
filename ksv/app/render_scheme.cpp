#include "render_scheme.h"

#include "app_options.h"
#include "console_output.h"

#include <project/device_catalogue.h>
#include <project/project_file.h>
#include <scheme/scheme_canvas.h>
#include <scheme/scheme_check.h>
#include <scheme/scheme_fonts.h>

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

namespace ksv {

namespace {

// The scheme is drawn as stored: the computer's ports are not looked at.
class NoPorts final : public PortProbe {
public:
    bool canOpen(int) override { return false; }
};

// Writes the picture aside (an unnamed file where the system has them) and renames it into
// place when it is whole: a full disk leaves the old picture, or none. The error text, or
// empty.
QString WritePng(const QImage& image, const QString& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        return QStringLiteral("рисунок не закодирован");
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    // QSaveFile's commit takes no notice of a failure of its last flush: flush first.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        // Qt tells a full disk apart from other failures to write.
        const QString why = file.error() == QFileDevice::ResourceError
                                ? QStringLiteral("на диске нет места")
                                : file.errorString();
        file.cancelWriting();
        return why;
    }
    return {};
}

} // namespace

std::variant<RenderArguments, QString> ParseRenderArguments(QStringList args) {
    RenderArguments out;
    for (int index = 0; !args.isEmpty(); ++index) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--zone")) {
            if (args.isEmpty()) {
                return QStringLiteral("у параметра --zone нет значения");
            }
            const QString value = args.takeFirst();
            ++index;
            bool ok = false;
            out.zone = value.toInt(&ok);
            if (!ok || out.zone < 0 || out.zone >= kZoneCount) {
                return QStringLiteral("неверная зона «%1» у --zone: нужно число от 0 до %2")
                    .arg(value)
                    .arg(kZoneCount - 1);
            }
        } else if (arg.startsWith(QLatin1String("--"))) {
            return QStringLiteral("неизвестный параметр «%1»").arg(arg);
        } else if (out.output.isEmpty()) {
            out.output = arg;
            out.outputIndex = index;
        } else if (out.project.isEmpty()) {
            out.project = arg;
        } else {
            return QStringLiteral("лишний аргумент «%1»").arg(arg);
        }
    }
    if (out.output.isEmpty()) {
        return QStringLiteral("не указан файл рисунка");
    }
    if (out.project.isEmpty()) {
        return QStringLiteral("не указан файл процесса");
    }
    return out;
}

int RunRender(const RenderArguments& arguments) {
    if (!QFileInfo(arguments.project).isFile()) {
        PrintError(QStringLiteral("нет файла проекта «%1»").arg(arguments.project));
        return kExitProjectUnreadable;
    }
    scheme::InstallSchemeFontSubstitutions();
    ProjectModel model;
    model.DefaultFont = scheme::DefaultSchemeFont();
    const scheme::FontTextMeasurer measurer(scheme::ToQFont(model.DefaultFont));
    NoPorts ports;
    const DeviceCatalogue catalogue;
    const InterfaceTypeTable interfaces(measurer);
    const ProjectFile file(catalogue, interfaces, ports, measurer);
    QStringList problems = file.ReadFile(model, QFileInfo(arguments.project).absoluteFilePath());
    model.CurrentZone = arguments.zone;

    scheme::SchemeCanvas canvas(model, catalogue, scheme::SchemeExtent(model, arguments.zone));
    canvas.RepaintProcess(false);
    problems += scheme::CheckScheme(model, canvas.artwork());
    for (const QString& problem : problems) {
        PrintWarning(problem);
    }
    if (const QString why = WritePng(canvas.image(), arguments.output); !why.isEmpty()) {
        PrintError(QStringLiteral("рисунок не записан в «%1»: %2").arg(arguments.output, why));
        return kExitRunFailed;
    }
    return 0;
}

} // namespace ksv
