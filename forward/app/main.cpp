// talisk-forward: the protocol day files of project folders copied into the central historian
// on PostgreSQL, exactly once.

#include "folders.h"
#include "options.h"
#include "runner.h"

#include <historian/connection.h>

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

// A password given on the command line is hidden from the process list at once (the user is
// told to keep it in a password file instead: until this point others could read it).
void hidePasswordInArguments(int argc, char** argv) {
    for (int n = historian::blankPasswordsInArguments(argc, argv); n > 0; --n)
        forward::report(QStringLiteral("пароль в командной строке виден другим пользователям; "
                                       "держите его в файле паролей (PGPASSFILE, ~/.pgpass)"));
}

} // namespace

int main(int argc, char** argv) {
    // The arguments are taken before the password in them is hidden.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    hidePasswordInArguments(argc, argv);
    const auto parsed = forward::parseOptions(args);
    // Following ends on SIGTERM or SIGINT between two steps, never in the middle of one: from
    // here on they wait for the loop to read them.
    if (const auto* options = std::get_if<forward::Options>(&parsed);
        options != nullptr && options->mode == forward::Options::Mode::Follow)
        forward::holdStopSignals();
    QCoreApplication app(argc, argv);

    if (const auto* error = std::get_if<QString>(&parsed)) {
        forward::report(*error);
        std::fprintf(stderr, "Справка: talisk-forward --help\n");
        return forward::kExitUsage;
    }
    const forward::Options& options = std::get<forward::Options>(parsed);
    switch (options.mode) {
    case forward::Options::Mode::Help:
        std::fputs(forward::kUsage, stdout);
        return forward::kExitDone;
    case forward::Options::Mode::Version:
        std::printf("talisk-forward %s\n", TALISK_VERSION);
        return forward::kExitDone;
    case forward::Options::Mode::InitDb:
        return forward::runInitDb(options);
    case forward::Options::Mode::Status:
        return forward::runStatus(options);
    case forward::Options::Mode::Once:
        return forward::runOnce(options);
    case forward::Options::Mode::Follow:
        break;
    }
    return forward::runFollow(options);
}
