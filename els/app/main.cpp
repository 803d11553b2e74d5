// els, the report viewer: shows the protocol databases of the process manager as a table
// or a graph of the logged values.
//
//   els                      the window, nothing loaded
//   els PATH                 opens the protocol file PATH
//   els /graph PATH          as the process manager starts it: the graph of PATH
//   els /tabl PATH           the same on the table
//   els --export FORMAT OUT FILE.ksl... [--select "CONDITION"]
//                            writes the events to OUT without a window (batch_export.h)
#include "batch_export.h"

#include <reader/command_line.h>
#include <reader/settings_file.h>
#include <window/main_window.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char** argv) {
    // Batch commands are told by their first argument, before anything needs a display.
    if (argc > 1 && qstrcmp(argv[1], "--export") == 0) {
        QCoreApplication app(argc, argv);
        return els::app::runExportCommand(QCoreApplication::arguments().mid(2));
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("els"));
    // The windows were laid out in "MS Sans Serif" 8.25: the default sans font stands in.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"),
                              QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    QApplication::setFont(font);
    // The program speaks Russian: so do Qt's own dialogs (files, colours, messages).
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ru"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    els::window::MainWindow::Options options;
    // The process manager passes its arguments as a list; the line is rebuilt from them.
    options.start = els::parseCommandLine(els::joinArguments(arguments));
    options.settingsPath = els::settingsFilePath();
    options.tempDir = QDir::tempPath();
    els::window::MainWindow window(options);
    window.show();
    return QApplication::exec();
}
