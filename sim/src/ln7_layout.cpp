/*
 * Maps each output of a converter family to the block, word and encoding that carry it, and gives
 * the value limits of each encoding. Zn20Divisor and Ln7DivisorCode have to change together: the
 * first scales the words, and the second announces that scale in the setting block.
 */
#include "ln7_layout.h"

#include <cmath>

namespace talisk::sim {

namespace {

// Zn20Res falls to the default and uses 10 whatever decimals says.
float Zn20Divisor(ConverterFamily family, int decimals) {
    switch (family) {
    case ConverterFamily::Zn20Iu:
        return static_cast<float>(std::pow(10.0, decimals));
    case ConverterFamily::Zn20Trp:
        return decimals == 1 ? 10.0f : 1.0f;
    default:
        return 10.0f;
    }
}

} // namespace

Ln7Slot Ln7SlotOf(ConverterFamily family, int decimals, int output) {
    const int i = output - 1;
    switch (family) {
    case ConverterFamily::Gl41:
        // Words 0..6 are readings, word 7 an unsigned counter.
        return {Ln7Block::Measurement, i, i == 7 ? Ln7Form::RawWord : Ln7Form::Tenths13, 1.0f};
    case ConverterFamily::Gl42:
        // Word 11 is skipped by the reader.
        return {Ln7Block::Measurement, i < 11 ? i : 12, Ln7Form::Tenths13, 1.0f};
    // Output 5 has i = 4 and lands in word 8.
    case ConverterFamily::Gl43:
        // Words 4..7 are skipped by the reader.
        return {Ln7Block::Measurement, i < 4 ? i : i + 4, Ln7Form::Tenths13, 1.0f};
    case ConverterFamily::Gl44:
        return {Ln7Block::Measurement, i, Ln7Form::Scaled16, 10.0f};
    // Output 17 has i = 16 and becomes word 0 of the setting block.
    case ConverterFamily::Zn20Iu:
    case ConverterFamily::Zn20Trp:
    case ConverterFamily::Zn20Res:
        // Outputs 1..16 come from the measurement block, 17..24 from the setting block.
        return i < 16 ? Ln7Slot{Ln7Block::Measurement, i, Ln7Form::Scaled16,
                                Zn20Divisor(family, decimals)}
                      : Ln7Slot{Ln7Block::Setting, i - 16, Ln7Form::Scaled16,
                                Zn20Divisor(family, decimals)};
    case ConverterFamily::Hd70:
        return {Ln7Block::Hd70, i, Ln7Form::Hd70Float, 1.0f};
    }
    return {};
}

double Ln7SlotLowest(const Ln7Slot& slot) {
    switch (slot.form) {
    case Ln7Form::Tenths13:
        return -200.0;
    case Ln7Form::Scaled16:
        // The limits apply to the scaled word, so the range shrinks as the divisor grows: 10
        // allows -200.0 to 3276.7, 1000 only -2.0 to 32.767.
        return -2000.0 / slot.divisor;
    case Ln7Form::RawWord:
        return 0.0;
    case Ln7Form::Hd70Float:
        return -273.0;
    }
    return 0.0;
}

double Ln7SlotHighest(const Ln7Slot& slot) {
    switch (slot.form) {
    case Ln7Form::Tenths13:
        return 409.5;
    case Ln7Form::Scaled16:
        return 32767.0 / slot.divisor;
    case Ln7Form::RawWord:
        return 65535.0;
    case Ln7Form::Hd70Float:
        return 5000.0;
    }
    return 0.0;
}

int Ln7DivisorCode(ConverterFamily family, int decimals) {
    switch (family) {
    case ConverterFamily::Zn20Iu:
        // Three decimals give code 2, and 10^(5 - 2) = 1000 is what Zn20Divisor returns.
        return 5 - decimals; // divisor 10^(5 - code)
    case ConverterFamily::Zn20Trp:
        return decimals == 1 ? 4 : 0; // code 4 (or 32) means divisor 10
    default:
        return -1;
    }
}

} // namespace talisk::sim
