// talisk-demo-plant: writes the demo plant, a simulator configuration and its project.
//
//   talisk-demo-plant [--baud N] [--steady] FOLDER
//
// FOLDER/plant.conf is the configuration of talisk-sim (its port map becomes
// FOLDER/ports.conf), FOLDER/plant.ksv the project that polls it.
#include "demo_plant.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: talisk-demo-plant [--baud N] [--steady] FOLDER\n"
                         "  --baud N   the simulator paces COM1 and COM2 at N baud\n"
                         "  --steady   constant readings instead of moving ones\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    ksv::demo::DemoPlantOptions options;
    QString folder;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--baud") && !args.isEmpty()) {
            bool ok = false;
            options.baud = args.takeFirst().toInt(&ok);
            if (!ok || options.baud <= 0) {
                return Usage();
            }
        } else if (arg == QLatin1String("--steady")) {
            options.steadyValues = true;
        } else if (!arg.startsWith(QLatin1String("--")) && folder.isEmpty()) {
            folder = arg;
        } else {
            return Usage();
        }
    }
    if (folder.isEmpty()) {
        return Usage();
    }
    const QString error = ksv::demo::WriteDemoPlant(folder, options);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "talisk-demo-plant: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n%s\n", qPrintable(folder + QStringLiteral("/plant.conf")),
                qPrintable(folder + QStringLiteral("/plant.ksv")));
    return 0;
}
