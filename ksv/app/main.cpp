// ksv, the process manager.
//   ksv [/TEST] [/RUN] [FILE.ksv]            the window (keywords in any case)
//   ksv --dump FILE.ksv                      print the project as read, as JSON, and exit
//   ksv --headless [--run-for SECONDS] FILE.ksv   run the project without a window
//   ksv --render OUT.png [--zone N] FILE.ksv      draw the scheme into a PNG and exit
// The options that start with "--" need no display.
#include "headless_run.h"
#include "project_dump.h"
#include "render_scheme.h"
#include "window_run.h"

#include <project/recent_files.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: ksv [/TEST] [/RUN] [FILE.ksv]\n"
                         "       ksv --dump FILE.ksv\n"
                         "       ksv --headless [--run-for SECONDS] [--test] [--verbose] FILE.ksv\n"
                         "       ksv --render OUT.png [--zone N] FILE.ksv\n");
    return 2;
}

void Name() {
    QCoreApplication::setOrganizationName(QString::fromLatin1(ksv::kSettingsOrganisation));
    QCoreApplication::setApplicationName(QString::fromLatin1(ksv::kProgramTitle));
}

} // namespace

int main(int argc, char* argv[]) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("--dump") || mode == QLatin1String("--headless")) {
        QCoreApplication app(argc, argv);
        Name();
        const QStringList args = QCoreApplication::arguments().mid(2);
        if (mode == QLatin1String("--dump")) {
            return args.size() == 1 ? ksv::RunDump(args.first()) : Usage();
        }
        return ksv::RunHeadless(args);
    }
    if (mode == QLatin1String("--render")) {
        // Drawing needs fonts but no screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        Name();
        return ksv::RunRender(QCoreApplication::arguments().mid(2));
    }
    if (mode.startsWith(QLatin1String("--"))) {
        return Usage();
    }
    QApplication app(argc, argv);
    Name();
    return ksv::RunWindow(QCoreApplication::arguments().mid(1));
}
