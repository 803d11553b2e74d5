#pragma once

// What the round-trip benchmarks measure: one instrument answering "rEAd" as a float24 at
// address 16 on the simulator's COM1, and the shared library loaded by path, as the
// process manager loads it, with COM1 open at the given OpenPort setting codes.
//
//   SimulatedRead read("[port COM1]\npace = 115200\n", 8, 0, 1, 0);
//   if (!read.Error().empty()) { state.SkipWithError(read.Error().c_str()); return; }
//   float value; bool ok = read.Once(value);

#include "simulator_process.h"
#include "talisk_io.h"

#include <dlfcn.h>

#include <string>

// The simulator's configuration: the port section, then the instrument.
inline std::string SimulatedReadConfig(const std::string& portSection) {
    return portSection + "[instrument]\nport = COM1\naddress = 16\n"
                         "param = rEAd float24 value=123.456\n";
}

// The request text ReadFloat24 sends for that instrument.
inline constexpr const char* kSimulatedReadRequest = "#HGHGONOKVKHN\r";

class SimulatedRead {
public:
    SimulatedRead(const std::string& portSection, int32_t speed, int32_t parity, int32_t dataBits,
                  int32_t stopBits)
        : sim_(SimulatedReadConfig(portSection)), ports_("TALISK_PORTS", sim_.portMapPath()),
          library_(::dlopen(TALISK_IO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {
        if (library_ == nullptr) {
            error_ = ::dlerror();
            return;
        }
        const auto openPort = Export<decltype(&OpenPort)>("OpenPort");
        closePort_ = Export<decltype(&ClosePort)>("ClosePort");
        readFloat24_ = Export<decltype(&ReadFloat24)>("ReadFloat24");
        if (openPort == nullptr || closePort_ == nullptr || readFloat24_ == nullptr ||
            openPort(0, speed, parity, dataBits, stopBits, 1) != 0) {
            error_ = "cannot open the simulator's COM1";
            closePort_ = nullptr;
        }
    }
    ~SimulatedRead() {
        if (closePort_ != nullptr) {
            closePort_();
        }
        if (library_ != nullptr) {
            ::dlclose(library_);
        }
    }
    SimulatedRead(const SimulatedRead&) = delete;
    SimulatedRead& operator=(const SimulatedRead&) = delete;

    // Empty when the port is open and the reads are ready to run.
    const std::string& Error() const { return error_; }
    bool Once(float& value) const { return readFloat24_(16, 0, "rEAd", &value, -1) == 0; }
    pid_t SimulatorPid() const { return sim_.pid(); }

private:
    template <typename Function> Function Export(const char* name) const {
        return reinterpret_cast<Function>(::dlsym(library_, name));
    }

    talisk::test::SimulatorProcess sim_;
    talisk::test::ScopedEnv ports_;
    void* library_ = nullptr;
    decltype(&ClosePort) closePort_ = nullptr;
    decltype(&ReadFloat24) readFloat24_ = nullptr;
    std::string error_;
};
