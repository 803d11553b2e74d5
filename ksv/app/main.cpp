// ksv, the process manager. Options that need no display are handled here
// before any window exists:
//   ksv --dump FILE.ksv   print the project as read, as JSON, and exit
//   ksv --headless [--run-for SECONDS] FILE.ksv   run the project without a window
#include "headless_run.h"
#include "project_dump.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: ksv --dump FILE.ksv\n"
                         "       ksv --headless [--run-for SECONDS] [--test] [--verbose] FILE.ksv\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Talisk Process Manager"));
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty() && args.first() == QLatin1String("--dump")) {
        return args.size() == 2 ? ksv::RunDump(args[1]) : Usage();
    }
    if (!args.isEmpty() && args.first() == QLatin1String("--headless")) {
        return ksv::RunHeadless(args.mid(1));
    }
    return Usage();
}
