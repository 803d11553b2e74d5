#include "options.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace forward {

const char* const kUsage =
    "Использование:\n"
    "  talisk-forward [--once] [--site ИМЯ] [--db СТРОКА] [--take-over] ПАПКА...\n"
    "  talisk-forward --status [--site ИМЯ] [--db СТРОКА] ПАПКА...\n"
    "  talisk-forward --init-db [--db СТРОКА]\n"
    "Пересылает протоколы (*.ksl) папок проектов в центральный архив PostgreSQL.\n"
    "  --once       переслать то, что есть, и завершиться\n"
    "  --status     по каждому дню: записей в файле, на сервере и отставание\n"
    "  --init-db    создать схему talisk в базе данных\n"
    "  --site ИМЯ   имя площадки (по умолчанию: имя компьютера/имя папки; только с одной папкой)\n"
    "  --db СТРОКА  строка соединения libpq или URI (по умолчанию переменные PG*, ~/.pgpass,\n"
    "               pg_service.conf); пароль держите в файле паролей, не в командной строке\n"
    "  --take-over  забрать площадку, записанную за другим компьютером\n"
    "Коды выхода: 0 готово, 1 файл дня не прочитан, 2 командная строка, 3 сервер недоступен,\n"
    "4 вход отклонён, 5 нет базы данных, 6 недостаточно прав, 7 схема новее программы.\n"
    "Подробно: man talisk-forward\n";

std::variant<Options, QString> parseOptions(const QStringList& args) {
    Options options;
    bool once = false;
    bool status = false;
    bool initDb = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // "--db X" or "--db=X", the same for --site.
        auto valueOf = [&](const QString& name, QString* value) -> std::optional<QString> {
            if (arg == name) {
                if (i + 1 >= args.size())
                    return QStringLiteral("после %1 нужно значение").arg(name);
                *value = args[++i];
                return QString();
            }
            if (arg.startsWith(name + QLatin1Char('='))) {
                *value = arg.mid(name.size() + 1);
                return QString();
            }
            return std::nullopt;
        };
        QString value;
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.mode = Options::Mode::Help;
            return options;
        }
        if (arg == QLatin1String("--version")) {
            options.mode = Options::Mode::Version;
            return options;
        }
        if (arg == QLatin1String("--once")) {
            once = true;
        } else if (arg == QLatin1String("--status")) {
            status = true;
        } else if (arg == QLatin1String("--init-db")) {
            initDb = true;
        } else if (arg == QLatin1String("--take-over")) {
            options.takeOver = true;
        } else if (auto error = valueOf(QStringLiteral("--site"), &value)) {
            if (!error->isEmpty())
                return *error;
            if (value.trimmed().isEmpty())
                return QStringLiteral("пустое имя площадки");
            options.site = value;
        } else if (auto error2 = valueOf(QStringLiteral("--db"), &value)) {
            if (!error2->isEmpty())
                return *error2;
            options.conninfo = value.toStdString();
        } else if (arg.startsWith(QLatin1String("-")) && arg.size() > 1) {
            return QStringLiteral("неизвестный параметр %1").arg(arg);
        } else {
            options.folders.append(arg);
        }
    }
    if (int(once) + int(status) + int(initDb) > 1)
        return QStringLiteral("--once, --status и --init-db исключают друг друга");
    if (initDb) {
        if (!options.folders.isEmpty() || options.site || options.takeOver)
            return QStringLiteral("--init-db не принимает папок, --site и --take-over");
        options.mode = Options::Mode::InitDb;
        return options;
    }
    if (status && options.takeOver)
        return QStringLiteral("--take-over не применяется с --status");
    if (options.folders.isEmpty())
        return QStringLiteral("не задана папка протоколов");
    if (options.site && options.folders.size() > 1)
        return QStringLiteral("--site допустим только с одной папкой");
    options.mode = status ? Options::Mode::Status
                   : once ? Options::Mode::Once
                          : Options::Mode::Follow;
    return options;
}

QString siteName(const std::optional<QString>& site, const QString& folder,
                 const QString& hostName) {
    if (site)
        return *site;
    return hostName + QLatin1Char('/') +
           QFileInfo(QDir::cleanPath(QDir(folder).absolutePath())).fileName();
}

QString shortHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QStringLiteral("localhost");
    const QString host = QString::fromLocal8Bit(name);
    return host.section(QLatin1Char('.'), 0, 0);
}

} // namespace forward
