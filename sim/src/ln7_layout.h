#pragma once

// Where each reading of an LN7 family travels: which block (measurement 0xA0, setting
// 0xC0, or the HD-70 answer), which 16-bit word or HD-70 value, and in which form. This is
// the inverse of the converter reads of the library: output n of a family read is slot n.

#include "sim_config.h"

namespace talisk::sim {

enum class Ln7Block { Measurement, Setting, Hd70 };
enum class Ln7Form { Tenths13, Scaled16, RawWord, Hd70Float };

struct Ln7Slot {
    Ln7Block block = Ln7Block::Measurement;
    int position = 0; // word index in the block, or value index of the HD-70 answer
    Ln7Form form = Ln7Form::Tenths13;
    float divisor = 1.0f; // Scaled16 only
};

inline constexpr std::uint8_t kLn7Handshake = 0x71;
inline constexpr std::uint8_t kLn7Ready = 0x55;
inline constexpr std::uint8_t kLn7Hd70Read = 0x55;
inline constexpr std::uint8_t kLn7MeasurementBlock = 0xA0;
inline constexpr std::uint8_t kLn7SettingBlock = 0xC0;
inline constexpr int kLn7BlockBytes = 32; // size code 4; size code 3 sends the first 16
inline constexpr int kLn7Hd70Bytes = 12;
inline constexpr int kLn7DivisorCodeOffset = 16; // ZN-20 setting block: one code per channel

// Slot of output `output` (from 1) of a family; decimals as in ConverterSpec.
Ln7Slot Ln7SlotOf(ConverterFamily family, int decimals, int output);

// The values a slot can carry as a valid reading.
double Ln7SlotLowest(const Ln7Slot& slot);
double Ln7SlotHighest(const Ln7Slot& slot);

// The divisor code a ZN-20 setting block carries for every channel (bytes 16..23), or -1
// when the family's blocks carry none.
int Ln7DivisorCode(ConverterFamily family, int decimals);

} // namespace talisk::sim
