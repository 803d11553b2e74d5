#pragma once

// Bytes written as a list of small integers, for expected frames and answers in tests.

#include "value_codec.h"

#include <cstdint>
#include <initializer_list>

namespace talisk::io {

inline Bytes B(std::initializer_list<int> values) {
    Bytes bytes;
    for (int v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return bytes;
}

} // namespace talisk::io
