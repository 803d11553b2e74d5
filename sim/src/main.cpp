// talisk-sim: simulated instruments and LN7 converters on pseudo-terminals.
//
//   talisk-sim [--port-map FILE] [--verbose] CONFIG     (--help, --version)
//
// Prints "talisk-sim ready COM1=/dev/pts/N ..." on stdout once every port is up and the
// port map is written; stops cleanly on SIGINT, SIGTERM or SIGHUP, removing the port map.

#include "sim_clock.h"
#include "sim_config.h"
#include "simulator.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>

namespace {

// Set by the signal handler and read by normal code; volatile sig_atomic_t is a type a handler may
// write for that purpose.
volatile std::sig_atomic_t stopRequested = 0;

// Only sets the flag, because few library calls are allowed inside a signal handler.
void RequestStop(int) {
    stopRequested = 1;
}

void PrintUsage(std::ostream& out) {
    out << "Использование: talisk-sim [ПАРАМЕТРЫ] КОНФИГУРАЦИЯ\n"
           "Имитирует приборы и преобразователи LN7 на псевдотерминалах для проверок и\n"
           "демонстрации и записывает карту COM-портов, указывающую на них: с\n"
           "TALISK_PORTS=КАРТА ksv, talisk-poll и библиотека talisk_io работают с ними как с\n"
           "настоящими портами.\n"
           "\n"
           "  КОНФИГУРАЦИЯ      описание портов, приборов и преобразователей (man talisk-sim)\n"
           "\n"
           "Параметры:\n"
           "  --port-map ФАЙЛ   куда записать карту портов (вместо port-map в конфигурации)\n"
           "  -v, --verbose     печатать в stderr каждый запрос и ответ\n"
           "  -h, --help        эта справка\n"
           "  -V, --version     версия программы\n"
           "\n"
           "Когда все порты готовы, печатает в stdout строку\n"
           "\"talisk-sim ready COM1=/dev/pts/N ...\". Останавливается по SIGINT, SIGTERM или\n"
           "SIGHUP и удаляет карту портов. Код выхода: 0 — остановлен сигналом, 1 — сбой\n"
           "при работе, 2 — ошибка в командной строке или в конфигурации.\n";
}

// One line per fault, on stderr, with the way to the help.
int UsageError(const std::string& message) {
    std::cerr << "talisk-sim: " << message << "\nСправка: talisk-sim --help\n";
    // Exit code 2 stands for a command line or configuration error; failures while starting or
    // running return 1.
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string configPath;
    std::string portMapPath;
    bool verbose = false;
    // Arguments take effect in order, so an unknown option before --help ends the program with an
    // error and the help is not printed.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--port-map") {
            if (i + 1 == argc)
                return UsageError("у параметра --port-map нет значения");
            // The next argument is taken as the path even if it starts with a dash. When the
            // option is repeated, the last path wins.
            portMapPath = argv[++i];
        } else if (argument == "--verbose" || argument == "-v") {
            verbose = true;
        } else if (argument == "--help" || argument == "-h") {
            PrintUsage(std::cout);
            return 0;
        } else if (argument == "--version" || argument == "-V") {
            std::cout << "talisk-sim " TALISK_VERSION "\n";
            return 0;
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone "-" does not get here; it is taken as the configuration path.
            return UsageError("неизвестный параметр «" + argument + "»");
        } else if (!configPath.empty()) {
            return UsageError("лишний аргумент «" + argument + "»");
        } else {
            configPath = argument;
        }
    }
    if (configPath.empty())
        return UsageError("не указан файл конфигурации");

    const auto parsed = talisk::sim::LoadConfigFile(configPath);
    if (!parsed.config) {
        for (const auto& error : parsed.errors)
            std::cerr << error << "\n";
        return 2;
    }
    // Refers into parsed, which therefore has to outlive every use of config.
    const talisk::sim::SimConfig& config = *parsed.config;
    // A path from the command line wins and is used as given, relative to the working directory.
    if (portMapPath.empty() && !config.portMapPath.empty()) {
        // A relative path in the file is relative to the file's own folder.
        const std::filesystem::path fromFile(config.portMapPath);
        // With configuration "demo/bus.conf", the entry "ports.map" becomes "demo/ports.map".
        portMapPath = fromFile.is_absolute()
                          ? fromFile.string()
                          : (std::filesystem::path(configPath).parent_path() / fromFile).string();
    }
    if (portMapPath.empty()) {
        return UsageError("не задан файл карты портов: укажите --port-map ФАЙЛ или port-map = "
                          "ФАЙЛ в " +
                          configPath);
    }

    // Stop signals are only taken while the loop waits, so none is lost between checks.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    sigset_t waitMask;
    // Done before start(), so a stop signal during startup stays pending instead of ending the
    // process with no cleanup. waitMask receives the mask from before the block, and run() needs
    // it to let the signals in while it waits.
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    // The braces zero sa_flags, so SA_RESTART is off and a blocking call interrupted by a stop
    // signal is not restarted.
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // Otherwise a write to a closed stdout or stderr pipe would kill the process before any
    // destructor ran.
    std::signal(SIGPIPE, SIG_IGN);

    talisk::sim::SystemClock clock;
    // Stays empty without --verbose, which means no trace.
    talisk::sim::TraceFunction trace;
    if (verbose)
        trace = [](const std::string& line) { std::cerr << line << std::endl; };
    // Declared after clock and trace, so it is destroyed before them.
    talisk::sim::Simulator simulator(config, clock, trace);
    if (const auto error = simulator.start(portMapPath)) {
        std::cerr << "talisk-sim: " << *error << "\n";
        return 1;
    }
    std::cout << "talisk-sim ready";
    for (const auto& [com, path] : simulator.ports())
        std::cout << " COM" << com << "=" << path;
    // The flush matters when stdout is a pipe: a script waiting for the ready line would otherwise
    // not see it while the simulator runs.
    std::cout << std::endl;

    if (const auto error = simulator.run(stopRequested, waitMask)) {
        std::cerr << "talisk-sim: " << *error << "\n";
        return 1;
    }
    return 0;
}
