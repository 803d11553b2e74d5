/*
 * Manages the web view's users from the command line and starts the web service beside a run.
 * RunWebUser checks its arguments, loads the users file, changes it in memory and saves it as the
 * last step, so a failure on the way leaves the file as it was. Passwords come from stdin through
 * ReadPassword, and only their hash is handed to the file object. StartWebService turns the
 * options into a configuration, starts the service and reports where it listens.
 */
#include "web_options.h"

#include "console_output.h"

#include <web/users_file.h>

#include <QFile>
#include <QTextStream>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace ksv {

namespace {

// Both limits are themselves allowed, and they are compared with the size of a QByteArray, that
// is, in bytes.
constexpr int kMinPasswordLength = 8;
constexpr int kMaxPasswordLength = 1024;

// One line from stdin; echo off when it is a terminal.
std::optional<QByteArray> ReadLine(bool terminal, const QString& prompt) {
    termios saved{};
    if (terminal) {
        // The prompt goes to stderr, which leaves stdout to the command's results; without a
        // terminal there is no prompt at all.
        std::fputs(prompt.toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH also throws away input typed before the echo went off.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    // False only when nothing could be read; a last line without a line feed still counts, so a
    // password piped in without one is accepted.
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        // Restored before the result is looked at, so that the terminal gets its echo back at end
        // of input too. The user's Enter was not echoed, hence the line feed.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    if (!got) {
        return std::nullopt;
    }
    // getline removes only the line feed; a line ending in CR LF would otherwise leave the CR as
    // part of the password.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return QByteArray::fromStdString(line);
}

// At a terminal the password is asked for twice, because the user cannot see a typing error. Piped
// input is read once, so a script supplies a single line. Each failure is printed here, and the
// caller only has to return its status.
std::optional<QByteArray> ReadPassword() {
    const bool terminal = isatty(STDIN_FILENO) != 0;
    const std::optional<QByteArray> first = ReadLine(terminal, QStringLiteral("Пароль: "));
    if (!first) {
        PrintError(QStringLiteral("пароль не прочитан"));
        return std::nullopt;
    }
    if (first->size() < kMinPasswordLength || first->size() > kMaxPasswordLength) {
        PrintError(QStringLiteral("пароль должен быть от %1 до %2 знаков")
                       .arg(kMinPasswordLength)
                       .arg(kMaxPasswordLength));
        return std::nullopt;
    }
    if (terminal) {
        const std::optional<QByteArray> second = ReadLine(terminal, QStringLiteral("Ещё раз: "));
        if (!second || *second != *first) {
            PrintError(QStringLiteral("пароли не совпадают"));
            return std::nullopt;
        }
    }
    return first;
}

} // namespace

int RunWebUser(const QStringList& argsIn) {
    QStringList args = argsIn;
    QString file;
    // The option and its value are cut out wherever they stand, so the rest can be checked by
    // position and count: "--file F list" and "list --file F" both leave just "list".
    if (const qsizetype at = args.indexOf(QStringLiteral("--file")); at >= 0) {
        if (at + 1 >= args.size()) {
            return UsageError(QStringLiteral("у параметра --file нет значения"));
        }
        file = args.at(at + 1);
        args.remove(at, 2);
    }
    if (file.isEmpty()) {
        file = web::DefaultUsersFileForManager();
    }
    // value() gives an empty string when the argument is absent, so an empty command line falls
    // into the usage error below instead of reading past the list.
    const QString command = args.value(0);
    const bool needsName = command == QLatin1String("add") || command == QLatin1String("remove");
    if (!(needsName || command == QLatin1String("list")) || args.size() != (needsName ? 2 : 1)) {
        return UsageError(QStringLiteral("нужно: ksv --web-user add ИМЯ | remove ИМЯ | list "
                                         "[--file ФАЙЛ]"));
    }
    const QString name = args.value(1);
    if (needsName && !web::IsValidUserName(name)) {
        return UsageError(QStringLiteral("неверное имя «%1»: от 1 до 32 латинских букв, цифр, "
                                         "«.», «_» и «-»")
                              .arg(name));
    }
    QString error;
    std::optional<web::UsersFile> users = command == QLatin1String("add")
                                              ? web::UsersFile::LoadOrEmpty(file, &error)
                                              : web::UsersFile::Load(file, &error);
    if (!users) {
        PrintError(error);
        return kExitRunFailed;
    }
    if (command == QLatin1String("list")) {
        for (const QString& user : users->names()) {
            WriteOutLine(user);
        }
        return kExitOk;
    }
    if (command == QLatin1String("remove")) {
        if (!users->remove(name)) {
            PrintError(QStringLiteral("в %1 нет пользователя «%2»").arg(file, name));
            return kExitRunFailed;
        }
    } else {
        // Asked for only after the name was checked and the file loaded, so nobody types a
        // password for a command that is already bound to fail.
        const std::optional<QByteArray> password = ReadPassword();
        if (!password) {
            return kExitRunFailed;
        }
        const QByteArray hash = web::HashPassword(*password);
        // An empty hash means hashing failed; it must not reach set(), which would store an entry
        // without a usable hash.
        if (hash.isEmpty()) {
            PrintError(QStringLiteral("хеш пароля не вычислен (не хватает памяти?)"));
            return kExitRunFailed;
        }
        users->set(name, hash);
    }
    // Reached by add and remove only, as list has returned above. The success line is printed
    // after the save and so never announces a change that was not written.
    if (!users->save(&error)) {
        PrintError(error);
        return kExitRunFailed;
    }
    WriteOutLine(command == QLatin1String("add")
                     ? QStringLiteral("пользователь «%1» записан в %2").arg(name, file)
                     : QStringLiteral("пользователь «%1» удалён из %2; его сеансы закроются")
                           .arg(name, file));
    return kExitOk;
}

// Null means the fault has been printed and *status holds the exit status. On success *status is
// left untouched, so the caller has to set it beforehand.
std::unique_ptr<web::WebService> StartWebService(const HeadlessOptions& options,
                                                 const ProjectModel& model,
                                                 const DeviceCatalogue& catalogue, WebLog log,
                                                 int* status) {
    QString error;
    std::optional<web::WebConfig> config = web::ParseListen(options.webListen, &error);
    if (!config) {
        *status = UsageError(error);
        return nullptr;
    }
    config->usersFile =
        options.webUsers.isEmpty() ? web::DefaultUsersFileForServer() : options.webUsers;
    config->sessionsFile = web::DefaultSessionsFile();
    config->certFile = options.webCert;
    config->keyFile = options.webKey;
    const bool loopback = config->address.isLoopback();
    const bool tls = !config->certFile.isEmpty();
    auto service = std::make_unique<web::WebService>(*config, model, catalogue, log);
    if (!service->start(&error)) {
        PrintError(error);
        *status = kExitRunFailed;
        return nullptr;
    }
    // Only a warning: the service is already running and goes on. A loopback address needs none,
    // as its traffic stays on this computer.
    if (!loopback && !tls) {
        PrintWarning(QStringLiteral("веб-просмотр на %1 без TLS: пароли и схема идут по сети "
                                    "открыто; задайте --web-cert и --web-key или поставьте "
                                    "перед ksv обратный прокси с HTTPS")
                         .arg(config->address.toString()));
    }
    // The port is taken from the started service, not from the configuration, so the line shows
    // the one in use. An IPv6 address is put in brackets because its own colons would run into the
    // one before the port.
    log(QStringLiteral("Веб-просмотр: %1://%2:%3/")
            .arg(tls ? QStringLiteral("https") : QStringLiteral("http"),
                 config->address.protocol() == QAbstractSocket::IPv6Protocol
                     ? QLatin1Char('[') + config->address.toString() + QLatin1Char(']')
                     : config->address.toString())
            .arg(service->port()));
    return service;
}

} // namespace ksv
