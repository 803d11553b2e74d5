#pragma once

// The real shared library against a simulated plant on pseudo-terminals: one simulator
// and one loaded library per test suite, the library's port map pointing at the simulator,
// or at ser2net serving the simulator's ports over raw TCP or RFC 2217.

#include "serial_server_process.h"
#include "shared_library.h"
#include "simulator_process.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace talisk::io::testing {

class SimulatedPlantTest : public ::testing::Test {
protected:
    // Called from a suite's SetUpTestSuite with the plant it runs against.
    // servedAs: none = the library opens the pseudo-terminals itself; otherwise every
    // port is reached through ser2net in that mode.
    static void StartPlant(const char* plant,
                           std::optional<talisk::test::ServedAs> servedAs = std::nullopt) {
        sim_ = std::make_unique<talisk::test::SimulatorProcess>(plant);
        std::string portMap = sim_->portMapPath();
        if (servedAs) {
            std::vector<talisk::test::SerialServerProcess::Port> served;
            for (const auto& [com, pty] : sim_->ptyPaths()) {
                served.push_back({com, pty, *servedAs, 0});
            }
            server_ = std::make_unique<talisk::test::SerialServerProcess>(std::move(served));
            portMap = server_->portMapPath();
        }
        ports_ = std::make_unique<talisk::test::ScopedEnv>("TALISK_PORTS", portMap);
        io_ = std::make_unique<SharedLibrary>();
    }
    static void TearDownTestSuite() {
        io_.reset(); // closes the connections the library kept
        ports_.reset();
        server_.reset();
        sim_.reset();
    }
    void SetUp() override {
        // Each test starts in thread mode without ports and with one retry.
        ASSERT_EQ(io_->SetApiMode(1), 0);
        ASSERT_EQ(io_->SetApiMode(0), 0);
        ASSERT_EQ(io_->SetMaxRetriesGlobal(1), 0);
    }

    inline static std::unique_ptr<talisk::test::SimulatorProcess> sim_;
    inline static std::unique_ptr<talisk::test::SerialServerProcess> server_;
    inline static std::unique_ptr<talisk::test::ScopedEnv> ports_;
    inline static std::unique_ptr<SharedLibrary> io_;
};

} // namespace talisk::io::testing
