/*
 * Turns the arguments of a mode without a window into a HeadlessOptions, or into an exit status
 * once help, the version or a fault has been printed. Both public parsers run the same Parse,
 * whose flag decides whether run, web and MQTT options are accepted at all. The command line is
 * read first, then the environment fills in what it left open, and the combination checks run
 * last, on the merged result. Faults are printed where they are found, so a caller without options
 * only has to return the status.
 */
#include "app_options.h"

#include "console_output.h"

#include <QRegularExpression>

namespace ksv {

namespace {

// The single %1 takes kMaxRunForSeconds, so the help shows 3153600000 and follows the constant.
// The exit codes are written out by hand and must be changed together with ExitStatus.
QString UsageText() {
    return QStringLiteral(
               "Использование:\n"
               "  ksv [/TEST] [/RUN] [ФАЙЛ.ksv]         окно менеджера процесса (/RUN сразу\n"
               "                                        запускает процесс, /TEST — тестовый "
               "режим)\n"
               "  ksv --headless [ПАРАМЕТРЫ] ФАЙЛ.ksv   опрашивать приборы процесса без окна\n"
               "  ksv --dump ФАЙЛ.ksv                   напечатать процесс, как он прочитан, "
               "в JSON\n"
               "  ksv --render РИСУНОК.png [--zone N] ФАЙЛ.ksv\n"
               "                                        нарисовать схему (или зону N от 1 до 5)\n"
               "                                        в файл PNG без окна\n"
               "  ksv --web-user add ИМЯ | remove ИМЯ | list [--file ФАЙЛ]\n"
               "                                        пользователи веб-просмотра (пароль\n"
               "                                        спрашивается с терминала или\n"
               "                                        читается строкой из stdin)\n"
               "  ksv --help | --version\n"
               "\n"
               "Параметры опроса без окна:\n"
               "  --run-for СЕКУНДЫ  завершить процесс через столько секунд (целое число,\n"
               "                     не больше %1, то есть ста лет)\n"
               "  --test             тестовый режим: заводские номера приборов в записях "
               "значений\n"
               "  --verbose          печатать показания при каждом опросе и каждое состояние "
               "опроса\n"
               "  --web [АДРЕС:]ПОРТ веб-просмотр схемы для браузеров, со входом по паролю\n"
               "                     (адрес по умолчанию 127.0.0.1); с теми же параметрами\n"
               "                     и рядом с окном: ksv --web 8080 /RUN ФАЙЛ.ksv\n"
               "  --web-users ФАЙЛ   файл пользователей веб-просмотра (по умолчанию\n"
               "                     ~/.config/talisk/web-users или /etc/talisk/web-users)\n"
               "  --web-cert ФАЙЛ --web-key ФАЙЛ  HTTPS: сертификат и ключ в PEM\n"
               "                     (или TALISK_WEB, TALISK_WEB_USERS, TALISK_WEB_CERT,\n"
               "                     TALISK_WEB_KEY в окружении)\n"
               "  --mqtt mqtt[s]://УЗЕЛ[:ПОРТ]  публиковать значения, состояния и сообщения\n"
               "                     брокеру MQTT (ничего не принимает); и рядом с окном\n"
               "  --mqtt-ca ФАЙЛ     сертификаты УЦ для mqtts:// (по умолчанию системные)\n"
               "  --mqtt-prefix ПРЕФИКС  начало тем (по умолчанию talisk/ИМЯ-ПРОЦЕССА)\n"
               "  --mqtt-credentials ФАЙЛ  строки username=ИМЯ и password=ПАРОЛЬ (chmod 600;\n"
               "                     или TALISK_MQTT_USERNAME, TALISK_MQTT_PASSWORD)\n"
               "  --mqtt-interval СЕКУНДЫ  неизменное значение публикуется снова через\n"
               "                     столько секунд (по умолчанию 60)\n"
               "  --mqtt-discovery   сообщения обнаружения для Home Assistant\n"
               "                     (или TALISK_MQTT, TALISK_MQTT_CA, ... в окружении)\n"
               "  -h, --help         эта справка\n"
               "  -V, --version      версия программы\n"
               "\n"
               "Устройства COM-портов берутся из карты портов: файл из TALISK_PORTS,\n"
               "~/.config/talisk/ports.conf или /etc/talisk/ports.conf. SIGINT и SIGTERM\n"
               "завершают процесс, как команда \"Завершить процесс\", SIGUSR1 приостанавливает "
               "его,\n"
               "SIGUSR2 запускает снова. Протокол пишется в папку рядом с файлом процесса.\n"
               "\n"
               "Код выхода: 0 — процесс завершён, приборы отвечали; 1 — процесс не запущен или\n"
               "прерван ошибкой; 2 — ошибка в командной строке; 3 — файл процесса не читается;\n"
               "4 — ни один прибор не ответил за всё время работы; 5 — протокол не записан.\n"
               "Подробнее: man ksv\n")
        .arg(kMaxRunForSeconds);
}

// Prints the message through UsageError as a side effect and returns no options with status
// kExitUsage, so one return statement in Parse both reports the fault and ends the parsing.
ParsedOptions Fault(const QString& message) {
    return {std::nullopt, UsageError(message)};
}

// A whole number of seconds from 1 to kMaxRunForSeconds, written with digits only.
std::optional<qint64> Seconds(const QString& text) {
    // The pattern refuses what toLongLong would take, such as "+60" or " 60". Twelve digits always
    // fit a qint64, so the conversion cannot overflow, and the range test then refuses "0" and
    // "3153600001".
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,12}$"));
    if (!digits.match(text).hasMatch()) {
        return std::nullopt;
    }
    const qint64 seconds = text.toLongLong();
    if (seconds < 1 || seconds > kMaxRunForSeconds) {
        return std::nullopt;
    }
    return seconds;
}

// The web view's and MQTT's options with a value: the command line's name, the service
// environment's name, and the field they set.
struct NetworkField {
    const char* option;
    const char* environment;
    // A pointer to a QString member lets one loop or lookup set whichever option a row names. An
    // option of another type needs its own handling, as the discovery flag has.
    QString HeadlessOptions::*field;
};
// A row here is enough for an option to be recognised, to take its value and to be read from the
// environment. Rules on how it combines with others belong in CheckWebOptions.
constexpr NetworkField kWebFields[] = {
    {"--web", "TALISK_WEB", &HeadlessOptions::webListen},
    {"--web-users", "TALISK_WEB_USERS", &HeadlessOptions::webUsers},
    {"--web-cert", "TALISK_WEB_CERT", &HeadlessOptions::webCert},
    {"--web-key", "TALISK_WEB_KEY", &HeadlessOptions::webKey},
};
constexpr NetworkField kMqttFields[] = {
    {"--mqtt", "TALISK_MQTT", &HeadlessOptions::mqttUrl},
    {"--mqtt-ca", "TALISK_MQTT_CA", &HeadlessOptions::mqttCa},
    {"--mqtt-prefix", "TALISK_MQTT_PREFIX", &HeadlessOptions::mqttPrefix},
    {"--mqtt-credentials", "TALISK_MQTT_CREDENTIALS", &HeadlessOptions::mqttCredentials},
    {"--mqtt-interval", "TALISK_MQTT_INTERVAL", &HeadlessOptions::mqttInterval},
};
// Kept out of the table because it sets a bool and takes no value; each place that walks
// kMqttFields treats it separately.
constexpr char kMqttDiscoveryFlag[] = "--mqtt-discovery";

template <std::size_t N>
const NetworkField* FindField(const NetworkField (&fields)[N], const QString& arg) {
    // The match is exact and case-sensitive, so "--web=8080" finds nothing and the value has to be
    // the next argument. The pointer returned refers to a constant table and stays valid.
    for (const NetworkField& f : fields) {
        if (arg == QLatin1String(f.option)) {
            return &f;
        }
    }
    return nullptr;
}

bool IsMqttOption(const QString& arg) {
    return FindField(kMqttFields, arg) != nullptr || arg == QLatin1String(kMqttDiscoveryFlag);
}

} // namespace

bool IsNetworkOption(const QString& arg) {
    return FindField(kWebFields, arg) != nullptr || IsMqttOption(arg);
}

// Call it only for an argument that IsNetworkOption accepts: the field pointer is used below
// without a null test. The value is removed from `rest`, so the caller's loop does not meet it
// again as an argument.
QString TakeNetworkOption(HeadlessOptions& options, const QString& arg, QStringList& rest) {
    if (arg == QLatin1String(kMqttDiscoveryFlag)) {
        options.mqttDiscovery = true;
        return {};
    }
    const NetworkField* f = FindField(kWebFields, arg);
    f = f != nullptr ? f : FindField(kMqttFields, arg);
    if (rest.isEmpty()) {
        return QStringLiteral("у параметра %1 нет значения").arg(arg);
    }
    // The next argument is taken whatever it looks like: "--web --verbose" stores "--verbose" as
    // the address. A repeated option overwrites the earlier value.
    options.*f->field = rest.takeFirst();
    return {};
}

QString CheckWebOptions(const HeadlessOptions& options) {
    if (options.webCert.isEmpty() != options.webKey.isEmpty()) {
        return QStringLiteral("--web-cert и --web-key задаются вместе");
    }
    // Cert and key are known to be both set or both empty here, so testing the cert covers the
    // key. The order of the two checks matters for that.
    if (options.webListen.isEmpty() && !(options.webUsers.isEmpty() && options.webCert.isEmpty())) {
        return QStringLiteral("--web-users, --web-cert и --web-key — параметры --web");
    }
    return {};
}

QString CheckMqttOptions(const HeadlessOptions& options) {
    // Without a URL nothing is published, so any other MQTT setting is a fault, and with none of
    // them set the result is an empty string, meaning no fault.
    if (options.mqttUrl.isEmpty()) {
        const bool others = !options.mqttCa.isEmpty() || !options.mqttPrefix.isEmpty() ||
                            !options.mqttCredentials.isEmpty() || !options.mqttInterval.isEmpty() ||
                            options.mqttDiscovery;
        return others ? QStringLiteral("--mqtt-ca, --mqtt-prefix, --mqtt-credentials, "
                                       "--mqtt-interval и --mqtt-discovery — параметры --mqtt")
                      : QString();
    }
    if (!options.mqttInterval.isEmpty()) {
        // Both tests are needed: the pattern refuses "+5", which toInt reads as 5, and the range
        // refuses "0" and "99999", which the pattern lets through. An empty interval skips the
        // block and stays empty.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
        const int seconds = options.mqttInterval.toInt();
        if (!digits.match(options.mqttInterval).hasMatch() || seconds < 1 || seconds > 86400) {
            return QStringLiteral("неверный период «%1» у --mqtt-interval: нужно целое число "
                                  "секунд от 1 до 86400")
                .arg(options.mqttInterval);
        }
    }
    if (!options.mqttCa.isEmpty() &&
        !options.mqttUrl.startsWith(QLatin1String("mqtts://"), Qt::CaseInsensitive)) {
        return QStringLiteral("--mqtt-ca нужен только для адреса mqtts://");
    }
    return {};
}

namespace {

// `args` is a copy because the loop consumes it from the front. With `headless` false the run and
// network options fall through to the unknown-parameter fault and the environment is not read, so
// the checks at the end see empty fields.
ParsedOptions Parse(QStringList args, bool headless) {
    HeadlessOptions options;
    bool optionsEnded = false;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        // A lone "-" counts as a file name, and after "--" so does everything else: "-- -a.ksv"
        // gives the path "-a.ksv". A second name is a fault.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg.size() == 1) {
            if (!options.projectPath.isEmpty()) {
                return Fault(QStringLiteral("лишний аргумент «%1»").arg(arg));
            }
            options.projectPath = arg;
        } else if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (const std::optional<int> answered = AnswerInformationOption(arg)) {
            // Arguments are handled in order, so --help ends the parsing with status 0 only if no
            // fault came before it: "--foo --help" reports --foo.
            return {std::nullopt, *answered};
        } else if (headless && arg == QLatin1String("--run-for")) {
            if (args.isEmpty()) {
                return Fault(QStringLiteral("у параметра --run-for нет значения"));
            }
            const QString value = args.takeFirst();
            const std::optional<qint64> seconds = Seconds(value);
            if (!seconds) {
                return Fault(QStringLiteral("неверная длительность «%1» у --run-for: нужно целое "
                                            "число секунд от 1 до %2")
                                 .arg(value)
                                 .arg(kMaxRunForSeconds));
            }
            options.runForSeconds = *seconds;
        } else if (headless && arg == QLatin1String("--test")) {
            options.testMode = true;
        } else if (headless && arg == QLatin1String("--verbose")) {
            options.verbose = true;
        } else if (headless && IsNetworkOption(arg)) {
#if TALISK_NET
            // `args` is passed as `rest`, so the option's value leaves the same list the loop is
            // walking. `arg` is a copy of its own and stays valid meanwhile.
            if (const QString fault = TakeNetworkOption(options, arg, args); !fault.isEmpty()) {
                return Fault(fault);
            }
#else
            return Fault(
                IsMqttOption(arg)
                    ? QStringLiteral("ksv собран без MQTT: параметр «%1» недоступен").arg(arg)
                    : QStringLiteral("ksv собран без веб-просмотра: параметр «%1» "
                                     "недоступен")
                          .arg(arg));
#endif
        } else {
            return Fault(QStringLiteral("неизвестный параметр «%1»").arg(arg));
        }
    }
    if (options.projectPath.isEmpty()) {
        return Fault(QStringLiteral("не указан файл процесса"));
    }
#if TALISK_NET
    // The service sets the web view in its environment (/etc/talisk/ksv.env); the command
    // line goes first.
    if (headless) {
        for (const NetworkField& f : kWebFields) {
            // Each web field is filled on its own, so a --web from the command line can be joined
            // by a TALISK_WEB_USERS from the environment. An option given an empty value counts as
            // not given.
            if ((options.*f.field).isEmpty()) {
                options.*f.field = qEnvironmentVariable(f.environment);
            }
        }
        // MQTT the same way, all its settings from one place: the command line's --mqtt, or
        // the environment's TALISK_MQTT with the other TALISK_MQTT_* variables.
        if (options.mqttUrl.isEmpty() && !qEnvironmentVariableIsEmpty("TALISK_MQTT")) {
            // Remembered because a fault in settings from the environment is treated more mildly
            // below than one from the command line.
            options.mqttFromEnvironment = true;
            for (const NetworkField& f : kMqttFields) {
                // Every field is replaced, even one given on the command line: with TALISK_MQTT
                // set and no --mqtt, a --mqtt-prefix gives way to TALISK_MQTT_PREFIX, or becomes
                // empty if that is unset.
                options.*f.field = qEnvironmentVariable(f.environment);
            }
            // Only the exact value "1" turns discovery on; "true" or "yes" leaves it off.
            options.mqttDiscovery =
                qEnvironmentVariable("TALISK_MQTT_DISCOVERY") == QLatin1String("1");
        }
    }
#endif
    // Runs after the merge, so web settings from the environment are checked as well, and a fault
    // among them ends the start with kExitUsage, unlike one in the MQTT settings.
    if (const QString fault = CheckWebOptions(options); !fault.isEmpty()) {
        return Fault(fault);
    }
    if (const QString fault = CheckMqttOptions(options); !fault.isEmpty()) {
        if (!options.mqttFromEnvironment) {
            return Fault(fault);
        }
        // A fault of the service's settings leaves the plant supervised, without publishing.
        PrintWarning(QStringLiteral("MQTT из окружения не включён: ") + fault);
        // An empty URL is what switches publishing off; the other MQTT fields keep their values.
        options.mqttUrl.clear();
    }
    // The status has no meaning for a caller that finds options set; RunHeadless reads it only
    // when they are missing.
    return {options, kExitOk};
}

} // namespace

std::optional<int> AnswerInformationOption(const QString& argument) {
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
        WriteOut(UsageText());
        return kExitOk;
    }
    if (argument == QLatin1String("--version") || argument == QLatin1String("-V")) {
        // The literals are joined at compile time, so TALISK_VERSION has to be a macro that
        // expands to a string literal.
        WriteOut(QStringLiteral("ksv " TALISK_VERSION "\n"));
        return kExitOk;
    }
    return std::nullopt;
}

// Returns the status rather than exiting, so the caller can pass it straight on as its own result.
int UsageError(const QString& message) {
    PrintError(message + QStringLiteral("\nСправка: ksv --help"));
    return kExitUsage;
}

ParsedOptions ParseHeadlessOptions(const QStringList& args) {
    return Parse(args, true);
}

ParsedOptions ParseDumpOptions(const QStringList& args) {
    return Parse(args, false);
}

} // namespace ksv
