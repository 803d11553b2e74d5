#include "render_scheme.h"

#include <project/device_catalogue.h>
#include <project/project_file.h>
#include <scheme/scheme_canvas.h>
#include <scheme/scheme_check.h>
#include <scheme/scheme_fonts.h>

#include <QFileInfo>

#include <cstdio>

namespace ksv {

namespace {

int Usage() {
    std::fprintf(stderr, "usage: ksv --render OUT.png [--zone N] FILE.ksv\n"
                         "  --zone N  draw display zone N (1..5) instead of the whole scheme\n");
    return 2;
}

void PrintError(const QString& line) {
    std::fprintf(stderr, "ksv: %s\n", line.toUtf8().constData());
}

// The scheme is drawn as stored: the computer's ports are not looked at.
class NoPorts final : public PortProbe {
public:
    bool canOpen(int) override { return false; }
};

struct Arguments {
    QString output;
    QString project;
    int zone = 0;
};

bool ParseArguments(QStringList args, Arguments& out) {
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--zone") && !args.isEmpty()) {
            bool ok = false;
            out.zone = args.takeFirst().toInt(&ok);
            if (!ok || out.zone < 0 || out.zone >= kZoneCount) {
                return false;
            }
        } else if (arg.startsWith(QLatin1String("--"))) {
            return false;
        } else if (out.output.isEmpty()) {
            out.output = arg;
        } else if (out.project.isEmpty()) {
            out.project = arg;
        } else {
            return false;
        }
    }
    return !out.output.isEmpty() && !out.project.isEmpty();
}

} // namespace

int RunRender(const QStringList& args) {
    Arguments arguments;
    if (!ParseArguments(args, arguments)) {
        return Usage();
    }
    if (!QFileInfo(arguments.project).isFile()) {
        PrintError(QStringLiteral("нет файла проекта \"%1\".").arg(arguments.project));
        return 1;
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
        PrintError(problem);
    }
    if (!canvas.image().save(arguments.output, "PNG")) {
        PrintError(QStringLiteral("рисунок не записан в \"%1\".").arg(arguments.output));
        return 1;
    }
    return 0;
}

} // namespace ksv
