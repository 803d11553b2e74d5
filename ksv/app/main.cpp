// ksv, the process manager. The modes that need no display:
//   ksv --headless [--run-for SECONDS] [--test] [--verbose] FILE.ksv   run the project
//   ksv --dump FILE.ksv                       print the project as read, as JSON
//   ksv --help, ksv --version
#include "app_options.h"
#include "console_output.h"
#include "headless_run.h"
#include "project_dump.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char* argv[]) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (const std::optional<int> answered = ksv::AnswerInformationOption(mode)) {
        return *answered;
    }
    if (mode == QLatin1String("--dump") || mode == QLatin1String("--headless")) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("Talisk Process Manager"));
        ksv::InstallConsoleMessageHandler();
        const QStringList args = QCoreApplication::arguments().mid(2);
        return mode == QLatin1String("--dump") ? ksv::RunDump(args) : ksv::RunHeadless(args);
    }
    return ksv::UsageError(mode.isEmpty() ? QStringLiteral("не указан режим работы")
                                          : QStringLiteral("неизвестный параметр «%1»").arg(mode));
}
