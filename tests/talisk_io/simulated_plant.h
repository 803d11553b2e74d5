#pragma once

// The real shared library against a simulated plant on pseudo-terminals: one simulator
// and one loaded library per test suite, the library's port map pointing at the simulator.

#include "shared_library.h"
#include "simulator_process.h"

#include <gtest/gtest.h>

#include <memory>

namespace talisk::io::testing {

class SimulatedPlantTest : public ::testing::Test {
protected:
    // Called from a suite's SetUpTestSuite with the plant it runs against.
    static void StartPlant(const char* plant) {
        sim_ = std::make_unique<talisk::test::SimulatorProcess>(plant);
        ports_ = std::make_unique<talisk::test::ScopedEnv>("TALISK_PORTS", sim_->portMapPath());
        io_ = std::make_unique<SharedLibrary>();
    }
    static void TearDownTestSuite() {
        io_.reset();
        ports_.reset();
        sim_.reset();
    }
    void SetUp() override {
        // Each test starts in thread mode without ports and with one retry.
        ASSERT_EQ(io_->SetApiMode(1), 0);
        ASSERT_EQ(io_->SetApiMode(0), 0);
        ASSERT_EQ(io_->SetMaxRetriesGlobal(1), 0);
    }

    inline static std::unique_ptr<talisk::test::SimulatorProcess> sim_;
    inline static std::unique_ptr<talisk::test::ScopedEnv> ports_;
    inline static std::unique_ptr<SharedLibrary> io_;
};

} // namespace talisk::io::testing
