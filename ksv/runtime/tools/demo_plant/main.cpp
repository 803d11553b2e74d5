// talisk-demo-plant: writes the demo plant, a simulator configuration and its project.
//
//   talisk-demo-plant [--baud N] [--steady] FOLDER     (--help, --version)
//
// FOLDER/plant.conf is the configuration of talisk-sim (its port map becomes
// FOLDER/ports.conf), FOLDER/plant.ksv the project that polls it.
#include "demo_plant.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <cstdio>

namespace {

// Distinct from the 1 returned when writing fails, so a script can tell a bad command line from a
// failed save. The help text states these codes, so change them together.
constexpr int kExitUsage = 2;

// Sends the text as UTF-8 bytes whatever the locale, so the Russian messages do not depend on the
// C library's conversion.
void Print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

void PrintUsage() {
    Print(stdout, QStringLiteral(
                      "Использование: talisk-demo-plant [ПАРАМЕТРЫ] ПАПКА\n"
                      "Записывает в ПАПКУ демонстрационную установку: конфигурацию имитатора\n"
                      "приборов plant.conf (его карта портов будет ПАПКА/ports.conf) и проект\n"
                      "plant.ksv, который опрашивает все её приборы: по прибору каждого семейства\n"
                      "на двух шинах RS-485 и двух преобразователях LN7.\n"
                      "\n"
                      "  talisk-sim ПАПКА/plant.conf &\n"
                      "  TALISK_PORTS=ПАПКА/ports.conf ksv --headless ПАПКА/plant.ksv\n"
                      "\n"
                      "Параметры:\n"
                      "  --baud СКОРОСТЬ  имитатор передаёт по COM1 и COM2 с этой скоростью, бод\n"
                      "  --steady         постоянные показания вместо меняющихся\n"
                      "  -h, --help       эта справка\n"
                      "  -V, --version    версия программы\n"
                      "\n"
                      "Печатает пути двух записанных файлов. Код выхода: 0 — записано, 1 — не\n"
                      "записано, 2 — ошибка в командной строке.\n"));
}

// Hands back the exit code, so main can report and leave in one return statement. Nothing has been
// written to the folder at that point.
int UsageError(const QString& message) {
    Print(
        stderr,
        QStringLiteral("talisk-demo-plant: %1\nСправка: talisk-demo-plant --help\n").arg(message));
    return kExitUsage;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // A failed save is said once, below, not also in the project file's log.
    QLoggingCategory::setFilterRules(QStringLiteral("ksv.project.file.warning=false"));
    // Drops the program name. The loop then takes arguments from the front, so options may stand
    // before or after the folder, and a repeated --baud keeps the last value.
    QStringList args = QCoreApplication::arguments().mid(1);
    ksv::demo::DemoPlantOptions options;
    QString folder;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            PrintUsage();
            return 0;
        }
        if (arg == QLatin1String("--version") || arg == QLatin1String("-V")) {
            // TALISK_VERSION has to be a string literal, since it is joined to its neighbours at
            // compile time.
            Print(stdout, QStringLiteral("talisk-demo-plant " TALISK_VERSION "\n"));
            return 0;
        }
        if (arg == QLatin1String("--baud")) {
            if (args.isEmpty()) {
                return UsageError(QStringLiteral("у параметра --baud нет значения"));
            }
            // Takes the next argument whatever it looks like: "--baud --steady" is refused as a
            // wrong speed "--steady".
            const QString value = args.takeFirst();
            bool ok = false;
            options.baud = value.toInt(&ok);
            // toInt clears ok for text that is no number or does not fit an int. An explicit 0 is
            // refused too, since in the options it means no pacing; leaving --baud out gives that.
            if (!ok || options.baud <= 0) {
                return UsageError(
                    QStringLiteral("неверная скорость «%1»: нужно целое число бод больше 0")
                        .arg(value));
            }
        } else if (arg == QLatin1String("--steady")) {
            options.steadyValues = true;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            // A lone "-" fails the length test above and is taken as the folder name.
            return UsageError(QStringLiteral("неизвестный параметр «%1»").arg(arg));
        } else if (!folder.isEmpty()) {
            return UsageError(QStringLiteral("лишний аргумент «%1»").arg(arg));
        } else {
            folder = arg;
        }
    }
    // Also catches an empty argument, which leaves folder empty.
    if (folder.isEmpty()) {
        return UsageError(QStringLiteral("не указана папка"));
    }
    const QString error = ksv::demo::WriteDemoPlant(folder, options);
    if (!error.isEmpty()) {
        Print(stderr, QStringLiteral("talisk-demo-plant: %1\n").arg(error));
        return 1;
    }
    // Reached only after a successful write. The paths repeat the folder as typed, so a relative
    // one stays relative.
    Print(stdout,
          folder + QStringLiteral("/plant.conf\n") + folder + QStringLiteral("/plant.ksv\n"));
    return 0;
}
