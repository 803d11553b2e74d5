/*
 * Sets up the translation, the port probe, the settings store and the main window with its editor,
 * then runs the event loop until closing the window quits it. The window is given pointers to
 * locals of RunWindow, so these are declared before it and outlive it.
 */
#include "window_run.h"

#include "editor_wiring.h"
#include "library_port_probe.h"

#include <project/recent_files.h>
#include <runtime/poll_context.h>
#include <scheme/scheme_fonts.h>
#include <window/command_line.h>
#include <window/main_window.h>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace ksv {

int RunWindow(const QStringList& args) {
    scheme::InstallSchemeFontSubstitutions();
    // The standard dialogs in Russian where Qt's own translation is installed.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Qt does not take ownership, so qtTexts stands at function level and lives until the
        // event loop has ended.
        QCoreApplication::installTranslator(&qtTexts);
    }
    LibraryPortProbe probe;
    QSettingsStore settings;
    window::MainWindowSetup setup;
    setup.commandLine = window::JoinArguments(args);
    setup.programDirectory = QCoreApplication::applicationDirPath();
    setup.tempDirectory = QDir::tempPath();
    setup.portProbe = &probe;
    setup.settings = &settings;
    setup.pollDevice = runtime::FamilyPoll();
    window::MainWindow window(std::move(setup));
    const std::unique_ptr<editor::SchemeEditor> editor = AttachEditor(window);
    // Queued, so quit runs from the event loop after the code that emitted closed has returned.
    QObject::connect(&window, &window::MainWindow::closed, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    return QApplication::exec();
}

} // namespace ksv
