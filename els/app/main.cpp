// els, the report viewer: shows the protocol databases of the process manager as a table
// or a graph of the logged values.
//
//   els                      the window, nothing loaded
//   els PATH                 opens the protocol file PATH
//   els /graph PATH          as the process manager starts it: the graph of PATH
//   els /tabl PATH           the same on the table
//   els --export FORMAT OUT FILE.ksl... [--select "CONDITION"]
//                            writes the events to OUT without a window (batch_export.h)
//   els --graph OUT.png|OUT.bmp|OUT.pdf [--size WxH] FILE.ksl... [--select "CONDITION"]
//                            the graph page without a window (batch_graph.h)
//   els --help, els --version
#include "batch_export.h"
#include "batch_graph.h"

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

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "Использование:\n"
    "  els [ФАЙЛ.ksl]                        окно просмотра протоколов (таблица)\n"
    "  els /graph ФАЙЛ.ksl | /tabl ФАЙЛ.ksl  окно на графике или на таблице протокола\n"
    "  els --export sqlite|dbf|xlsx ВЫХОД ФАЙЛ.ksl... [--select \"УСЛОВИЕ\"]\n"
    "                                        записать события в файл без окна\n"
    "  els --graph РИСУНОК.png|.bmp|.pdf [--size ШxВ] ФАЙЛ.ksl... [--select \"УСЛОВИЕ\"]\n"
    "                                        нарисовать график в файл без окна\n"
    "  els --help | --version\n"
    "\n"
    "Несколько протоколов сливаются в один. УСЛОВИЕ пишется на языке запросов окна\n"
    "выбора, например \"Reference = 2 AND EventDate >= #02/14/2009#\".\n"
    "Код выхода команд без окна: 0 — файл записан; 1 — протокол не прочитан или файл\n"
    "не записан; 2 — ошибка в командной строке или в условии; 3 — события не\n"
    "поместились на лист Excel.\n"
    "Подробнее: man els\n";

// --help and --version answer on stdout and end the program.
bool answersInformationOption(int argc, char** argv) {
    if (argc != 2)
        return false;
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, stdout);
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0) {
        std::fputs("els " TALISK_VERSION "\n", stdout);
        return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (answersInformationOption(argc, argv))
        return 0;
    // Batch commands are told by their first argument, before anything needs a display.
    if (argc > 1 && qstrcmp(argv[1], "--export") == 0) {
        QCoreApplication app(argc, argv);
        // Paths are taken as the system's bytes, not as Qt reads them.
        return els::app::runExportCommand(argc, argv);
    }
    if (els::app::isGraphBatch(argc, argv))
        return els::app::runGraphBatch(argc, argv);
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
