#pragma once

// The small lexical pieces of the simulator's configuration format: trimming, comments,
// words with double quotes, numbers and COM port names.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talisk::sim {

std::string Trim(std::string_view text);

// Decimal, or hexadecimal with 0x; an optional sign. nullopt unless the whole text is one.
std::optional<long long> ParseInteger(std::string_view text);

// A finite decimal number; nullopt unless the whole text is one.
std::optional<double> ParseNumber(std::string_view text);

// Shortest text of a number for messages (409.5, -200).
std::string FormatNumber(double value);

// "COM3" (any case) -> 3, for COM1 .. COM256.
std::optional<int> ParseComName(std::string_view text);

// The line without its '#' comment (a '#' inside double quotes does not count); nullopt
// when a double quote is left open.
std::optional<std::string> StripComment(std::string_view line);

// Whitespace-separated words; double quotes keep spaces inside one word and are removed.
std::vector<std::string> SplitWords(std::string_view text);

} // namespace talisk::sim
