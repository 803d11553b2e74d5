// els, the report viewer: shows the protocol databases of the process manager as a table
// or a graph of the logged values.
//
//   els                      the window, nothing loaded
//   els PATH                 opens the protocol file PATH
//   els /graph PATH          as the process manager starts it: the graph of PATH
//   els /tabl PATH           the same on the table
//   els --db CONNINFO --site NAME --from YYYY-MM-DD [--to YYYY-MM-DD]
//                            the days of a site from the central historian, as a merge
//   els --export FORMAT OUT FILE.ksl...|--db ... [--select "CONDITION"]
//                            writes the events to OUT without a window (batch_export.h)
//   els --graph OUT.png|OUT.bmp|OUT.pdf [--size WxH] FILE.ksl... [--select "CONDITION"]
//                            the graph page without a window (batch_graph.h)
//   els --help, els --version
#include "batch_export.h"
#include "batch_graph.h"
#include "batch_status.h"

#include <reader/command_line.h>
#include <reader/historian_request.h>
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
#include <vector>

#ifdef TALISK_NET
#include <historian/connection.h>
#endif

namespace {

constexpr const char* kUsage =
    "Использование:\n"
    "  els [ФАЙЛ.ksl]                        окно просмотра протоколов (таблица)\n"
    "  els /graph ФАЙЛ.ksl | /tabl ФАЙЛ.ksl  окно на графике или на таблице протокола\n"
    "  els --db СЕРВЕР --site ПЛОЩАДКА --from ГГГГ-ММ-ДД [--to ГГГГ-ММ-ДД]\n"
    "                                        окно с днями площадки из архива на сервере\n"
    "  els --export sqlite|dbf|xlsx ВЫХОД ФАЙЛ.ksl... [--select \"УСЛОВИЕ\"]\n"
    "                                        записать события в файл без окна\n"
    "  els --graph РИСУНОК.png|.bmp|.pdf [--size ШxВ] ФАЙЛ.ksl... [--select \"УСЛОВИЕ\"]\n"
    "                                        нарисовать график в файл без окна\n"
    "  els --help | --version\n"
    "\n"
    "Несколько протоколов сливаются в один. Вместо файлов командам без окна можно\n"
    "дать дни архива на сервере: --db СЕРВЕР --site ПЛОЩАДКА --from ДЕНЬ [--to ДЕНЬ]\n"
    "(СЕРВЕР — строка соединения libpq). УСЛОВИЕ пишется на языке запросов окна\n"
    "выбора, например \"Reference = 2 AND EventDate >= #02/14/2009#\".\n"
    "Код выхода команд без окна: 0 — файл записан; 1 — протокол не прочитан или файл\n"
    "не записан (также: площадки нет на сервере, нет событий за эти дни); 2 — ошибка в\n"
    "командной строке или в условии; 3 — события не поместились на лист Excel;\n"
    "сервер: 4 — вход отклонён, 5 — нет базы данных, 6 — недостаточно прав, 7 — схема\n"
    "новее программы, 8 — сервер недоступен.\n"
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

#ifdef TALISK_NET
// A password inside --db's connection string is hidden from the process list at once (the
// user is told to keep it in a password file); the program goes on with its own copy.
char** keepArgumentsHidePasswords(int argc, char** argv) {
    static std::vector<QByteArray> copies;
    static std::vector<char*> kept;
    for (int i = 0; i < argc; ++i)
        copies.emplace_back(argv[i]);
    for (QByteArray& copy : copies)
        kept.push_back(copy.data());
    kept.push_back(nullptr);
    for (int n = historian::blankPasswordsInArguments(argc, argv); n > 0; --n)
        std::fputs("els: пароль в командной строке виден другим пользователям; держите его "
                   "в файле паролей (PGPASSFILE, ~/.pgpass)\n",
                   stderr);
    return kept.data();
}
#endif

} // namespace

int main(int argc, char** argv) {
    if (answersInformationOption(argc, argv))
        return 0;
#ifdef TALISK_NET
    argv = keepArgumentsHidePasswords(argc, argv);
#endif
    // Batch commands are told by their first argument, before anything needs a display.
    if (argc > 1 && qstrcmp(argv[1], "--export") == 0) {
        QCoreApplication app(argc, argv);
        // Paths are taken as the system's bytes, not as Qt reads them.
        return els::app::runExportCommand(argc, argv);
    }
    if (els::app::isGraphBatch(argc, argv))
        return els::app::runGraphBatch(argc, argv);
    // The days of a site from the historian in place of a file, told before any window.
    QStringList serverArguments;
    for (int i = 1; i < argc; ++i)
        serverArguments.append(QString::fromLocal8Bit(argv[i]));
    auto fromServer = els::takeHistorianRequest(serverArguments);
    if (!fromServer)
        return els::app::failBatch(els::app::kBatchUsage, fromServer.error().message);
    if (*fromServer) {
#ifndef TALISK_NET
        return els::app::failBatch(els::app::kBatchUsage, els::serverNotBuiltMessage());
#endif
        if (!serverArguments.isEmpty())
            return els::app::failBatch(els::app::kBatchUsage,
                                       els::filesWithServerMessage(serverArguments.front()));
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
    if (*fromServer)
        options.historian = **fromServer;
    else // the process manager passes its arguments as a list; the line is rebuilt from them
        options.start = els::parseCommandLine(els::joinArguments(arguments));
    options.settingsPath = els::settingsFilePath();
    options.tempDir = QDir::tempPath();
    els::window::MainWindow window(options);
    window.show();
    return QApplication::exec();
}
