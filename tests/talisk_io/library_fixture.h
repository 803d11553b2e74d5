#pragma once

// A library reset to its loaded state, with every line it opens a FakeLine on `bus`.

#include "cp1251.h"
#include "fake_line.h"
#include "library_state.h"
#include "talisk_io.h"

#include <gtest/gtest.h>

#include <string>

namespace talisk::io::testing {

class FakeLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLibraryForTesting();
        bus = InstallFakeLines();
    }
    void TearDown() override {
        ResetLibraryForTesting();
        RemoveFakeLines();
    }

    // LastErrToStr of this thread, converted back to UTF-8 for comparison.
    static std::string LastErrorText() {
        char buffer[TALISK_IO_ERROR_TEXT_SIZE];
        std::fill(std::begin(buffer), std::end(buffer), 'x');
        LastErrToStr(buffer);
        return Cp1251ToUtf8(buffer);
    }

    // Opens port 0 at 9600 baud, no parity, 8 data bits, 1 stop bit, automatic direction.
    static std::int32_t OpenDefaultPort(std::int32_t port = 0) {
        return OpenPort(port, 2, 0, 1, 0, 1);
    }

    std::shared_ptr<FakeBus> bus;
};

} // namespace talisk::io::testing
