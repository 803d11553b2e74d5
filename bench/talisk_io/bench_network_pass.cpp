// A poll pass of the demo plant's instruments through the shared library, the way the
// process manager polls them (open the port, read every parameter of the instrument, close),
// on the simulator's pseudo-terminals directly and through ser2net on loopback in front of
// the same pseudo-terminals, over raw TCP and over RFC 2217. The line settings do not
// change between the instruments of a port. Printed: milliseconds per pass of each and the
// ratios to the pseudo-terminals measured in the same run (goals: raw TCP <= 1.05,
// RFC 2217 <= 1.10).
//
//   talisk_io_bench_network_pass [PASSES]     (default 5 per phase, two rounds)

#include "serial_server_process.h"
#include "simulator_process.h"
#include "talisk_io.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using talisk::test::SerialServerProcess;
using talisk::test::ServedAs;

struct Instrument {
    int com = 0;
    int address = 0;
    int addressType = 0;
    std::vector<std::string> params;
};

struct PortSettings {
    std::int32_t speed = 2, parity = 0, dataBits = 1, stopBits = 0;
};

struct Plant {
    std::string config;
    std::vector<Instrument> instruments;
    std::map<int, PortSettings> ports;
};

std::string Trim(std::string s) {
    const auto first = s.find_first_not_of(" \t\r");
    const auto last = s.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

PortSettings SettingsOfPace(const std::string& pace) {
    static const std::map<int, std::int32_t> speedCodes = {{2400, 0},  {4800, 1},  {9600, 2},
                                                           {14400, 3}, {19200, 4}, {28800, 5},
                                                           {38400, 6}, {57600, 7}, {115200, 8}};
    PortSettings s;
    int baud = 9600;
    char parity = 'N';
    int data = 8;
    int stop = 1;
    std::sscanf(pace.c_str(), "%d,%c,%d,%d", &baud, &parity, &data, &stop);
    const auto code = speedCodes.find(baud);
    s.speed = code != speedCodes.end() ? code->second : 2;
    s.parity = parity == 'E' ? 1 : parity == 'O' ? 2 : 0;
    s.dataBits = data == 7 ? 0 : 1;
    s.stopBits = stop == 2 ? 2 : 0;
    return s;
}

// The demo plant as talisk-demo-plant writes it, its instruments read from the
// simulator's configuration.
Plant DemoPlant(const talisk::test::TempDir& dir) {
    // Steady readings, so every pass asks for the same answers; the simulator sends them at
    // the devices' usual 9600 baud, as a real line would.
    std::vector<std::string> args = {TALISK_DEMO_PLANT_PATH, "--steady", "--baud", "9600",
                                     dir.path()};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    int status = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("talisk-demo-plant failed");
    }
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(dir.filePath("plant.conf"));
    Plant plant;
    std::string line;
    Instrument* current = nullptr;
    int currentPort = 0;
    while (std::getline(in, line)) {
        if (line.rfind("port-map", 0) == 0) {
            continue; // the fixture gives the simulator its own map
        }
        plant.config += line + "\n";
        line = Trim(line);
        if (line.rfind("[instrument", 0) == 0) {
            plant.instruments.emplace_back();
            current = &plant.instruments.back();
            continue;
        }
        if (line.rfind("[", 0) == 0) {
            current = nullptr;
            currentPort = 0;
            if (line.rfind("[port COM", 0) == 0) {
                currentPort = std::atoi(line.c_str() + 9);
            }
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            continue;
        }
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        if (currentPort != 0 && key == "pace") {
            plant.ports[currentPort] = SettingsOfPace(value);
        } else if (current != nullptr && key == "port") {
            current->com = std::atoi(value.c_str() + 3);
        } else if (current != nullptr && key == "address") {
            current->address = std::atoi(value.c_str());
        } else if (current != nullptr && key == "address-bits") {
            current->addressType = value == "11" ? 1 : 0;
        } else if (current != nullptr && key == "param") {
            current->params.push_back(value.substr(0, value.find(' ')));
        }
    }
    return plant;
}

// One loaded instance of the shared library: its kept connections go with it.
class Library {
public:
    Library() : handle_(::dlopen(TALISK_IO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {
        if (handle_ == nullptr) {
            throw std::runtime_error(::dlerror());
        }
        openPort = reinterpret_cast<decltype(&::OpenPort)>(::dlsym(handle_, "OpenPort"));
        closePort = reinterpret_cast<decltype(&::ClosePort)>(::dlsym(handle_, "ClosePort"));
        taliskIO = reinterpret_cast<decltype(&::TaliskIO)>(::dlsym(handle_, "TaliskIO"));
    }
    ~Library() { ::dlclose(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    decltype(&::OpenPort) openPort = nullptr;
    decltype(&::ClosePort) closePort = nullptr;
    decltype(&::TaliskIO) taliskIO = nullptr;

private:
    void* handle_;
};

// One pass; the number of reads that succeeded.
int Pass(const Library& io, const Plant& plant) {
    int ok = 0;
    for (const Instrument& instrument : plant.instruments) {
        const PortSettings s = plant.ports.count(instrument.com) != 0
                                   ? plant.ports.at(instrument.com)
                                   : PortSettings{};
        if (io.openPort(instrument.com - 1, s.speed, s.parity, s.dataBits, s.stopBits, 1) != 0) {
            continue;
        }
        for (const std::string& name : instrument.params) {
            std::uint8_t data[TALISK_IO_DATA_BUFFER_SIZE] = {};
            std::int32_t length = 0;
            if (io.taliskIO(instrument.address, instrument.addressType, 1, name.c_str(), data,
                            &length) == 0) {
                ++ok;
            }
        }
        io.closePort();
    }
    return ok;
}

struct Phase {
    const char* name;
    std::string portMap;
    SerialServerProcess* server; // runs during its phase only: ser2net keeps a device open
                                 // while a client is connected, and two readers of one
                                 // pseudo-terminal would take each other's answers
    double totalMs = 0;
    int passes = 0;
    int reads = -1;
};

void RunPhase(Phase& phase, const Plant& plant, int passes) {
    if (phase.server != nullptr) {
        phase.server->start();
    }
    talisk::test::ScopedEnv map("TALISK_PORTS", phase.portMap);
    const Library io;
    const int reads = Pass(io, plant); // warm-up: connections made, files in the cache
    if (phase.reads >= 0 && reads != phase.reads) {
        std::fprintf(stderr, "%s: %d reads succeeded, %d before\n", phase.name, reads, phase.reads);
    }
    phase.reads = reads;
    for (int i = 0; i < passes; ++i) {
        const auto start = std::chrono::steady_clock::now();
        Pass(io, plant);
        phase.totalMs +=
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        ++phase.passes;
    }
    if (phase.server != nullptr) {
        phase.server->stop();
    }
}

} // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    try {
        const talisk::test::TempDir dir("talisk-bench-net-");
        const Plant plant = DemoPlant(dir);
        const talisk::test::SimulatorProcess sim(plant.config);
        std::vector<SerialServerProcess::Port> raw;
        std::vector<SerialServerProcess::Port> rfc2217;
        for (const auto& [com, pty] : sim.ptyPaths()) {
            raw.push_back({com, pty, ServedAs::RawTcp, 0});
            rfc2217.push_back({com, pty, ServedAs::Rfc2217, 0});
        }
        SerialServerProcess rawServer(raw);
        SerialServerProcess rfcServer(rfc2217);
        rawServer.stop();
        rfcServer.stop();
        Phase phases[] = {{"pseudo-terminals", sim.portMapPath(), nullptr},
                          {"ser2net raw TCP", rawServer.portMapPath(), &rawServer},
                          {"ser2net RFC 2217", rfcServer.portMapPath(), &rfcServer}};
        // Two rounds, interleaved, so a drift of the machine's load touches all alike. Each
        // phase loads the library afresh, so no connection outlives its phase.
        for (int round = 0; round < 2; ++round) {
            for (Phase& phase : phases) {
                RunPhase(phase, plant, passes);
            }
        }
        std::size_t reads = 0;
        for (const Instrument& instrument : plant.instruments) {
            reads += instrument.params.size();
        }
        std::printf("demo plant: %zu instruments, %zu reads per pass, %d passes per phase\n",
                    plant.instruments.size(), reads, 2 * passes);
        const double base = phases[0].totalMs / phases[0].passes;
        const double goals[] = {1.0, 1.05, 1.10};
        for (std::size_t i = 0; i < 3; ++i) {
            const double ms = phases[i].totalMs / phases[i].passes;
            std::printf("%-18s %8.1f ms per pass, %d reads answered, ratio %.3f", phases[i].name,
                        ms, phases[i].reads, ms / base);
            if (i > 0) {
                std::printf(" (goal <= %.2f)", goals[i]);
            }
            std::printf("\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "talisk_io_bench_network_pass: %s\n", e.what());
        return 1;
    }
    return 0;
}
