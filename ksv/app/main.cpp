// ksv, the process manager.
//   ksv [/TEST] [/RUN] [FILE.ksv]                  the window (keywords in any case)
//   ksv --headless [--run-for SECONDS] [--test] [--verbose] FILE.ksv   run the project
//   ksv --dump FILE.ksv                            print the project as read, as JSON
//   ksv --render OUT.png [--zone N] FILE.ksv       draw the scheme into a PNG
//   ksv --web-user add NAME | remove NAME | list   users of the web view (--headless --web)
//   ksv --help, ksv --version
// The options that start with "--" need no display.
#include "app_options.h"
#include "console_output.h"
#include "headless_run.h"
#include "project_dump.h"
#include "render_scheme.h"
#include "window_run.h"
#if TALISK_NET
#include "web_options.h"
#endif

#include <project/recent_files.h>
#include <system_paths/system_paths.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <variant>

namespace {

void Name() {
    QCoreApplication::setOrganizationName(QString::fromLatin1(ksv::kSettingsOrganisation));
    QCoreApplication::setApplicationName(QString::fromLatin1(ksv::kProgramTitle));
}

// The web view's and MQTT's options may come first on the window's command line too.
bool IsWindowWebOption(const QString& arg) {
#if TALISK_NET
    return ksv::IsNetworkOption(arg);
#else
    Q_UNUSED(arg);
    return false;
#endif
}

#if TALISK_NET
bool WantsWebView(int argc, char* argv[]) {
    for (int i = 2; i < argc; ++i) {
        if (QLatin1String(argv[i]) == QLatin1String("--web")) {
            return true;
        }
    }
    return false;
}
#endif

} // namespace

int main(int argc, char* argv[]) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (const std::optional<int> answered = ksv::AnswerInformationOption(mode)) {
        return *answered;
    }
    // Paths as the system's bytes: a folder whose name is not UTF-8 (a USB stick's) is reached
    // through a held name, shown in messages as the path it reaches.
    talisk::SystemPaths paths;
    ksv::ShowPathsThrough(paths);
#if TALISK_NET
    if (mode == QLatin1String("--web-user")) {
        QCoreApplication app(argc, argv);
        Name();
        ksv::InstallConsoleMessageHandler();
        return ksv::RunWebUser(QCoreApplication::arguments().mid(2));
    }
    if (mode == QLatin1String("--headless") && WantsWebView(argc, argv)) {
        // The web view draws the scheme: fonts, but no screen. Without a session (a service)
        // Qt picks its own runtime folder and says so; that line is no news for the journal.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        ksv::InstallConsoleMessageHandler();
        static QtMessageHandler console = nullptr;
        console = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
                if (!text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR"))) {
                    console(type, context, text);
                }
            });
        QGuiApplication app(argc, argv);
        qInstallMessageHandler(console);
        Name();
        return ksv::RunHeadless(paths.arguments(argc, argv, 2));
    }
#endif
    if (mode == QLatin1String("--dump") || mode == QLatin1String("--headless")) {
        QCoreApplication app(argc, argv);
        Name();
        ksv::InstallConsoleMessageHandler();
        const QStringList args = paths.arguments(argc, argv, 2);
        return mode == QLatin1String("--dump") ? ksv::RunDump(args) : ksv::RunHeadless(args);
    }
    if (mode == QLatin1String("--render")) {
        auto parsed = ksv::ParseRenderArguments(paths.arguments(argc, argv, 2));
        if (const auto* fault = std::get_if<QString>(&parsed)) {
            return ksv::UsageError(*fault);
        }
        // Qt writes the picture into a folder of any name, but names a file with text only.
        auto& render = std::get<ksv::RenderArguments>(parsed);
        const talisk::SystemPaths::Output out = paths.output(argv[2 + render.outputIndex]);
        if (out.bytes != QFile::encodeName(out.path)) {
            return ksv::UsageError(QStringLiteral("имя рисунка «%1» не в кодировке UTF-8: дайте "
                                                  "рисунку другое имя")
                                       .arg(QFileInfo(out.path).fileName()));
        }
        render.output = out.path;
        // Drawing needs fonts but no screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        Name();
        ksv::InstallConsoleMessageHandler();
        return ksv::RunRender(render);
    }
    if (mode.startsWith(QLatin1String("--")) && !IsWindowWebOption(mode)) {
        return ksv::UsageError(QStringLiteral("неизвестный параметр «%1»").arg(mode));
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Qt would abort with a page about platform plugins.
        ksv::PrintError(QStringLiteral("нет экрана для окна (не заданы DISPLAY и WAYLAND_DISPLAY); "
                                       "без окна процесс запускает ksv --headless ФАЙЛ.ksv"));
        return ksv::kExitRunFailed;
    }
    QApplication app(argc, argv);
    Name();
    return ksv::RunWindow(paths.arguments(argc, argv, 1));
}
