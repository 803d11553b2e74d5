/*
 * Cuts configuration text into words and numbers; the functions keep no state and return copies
 * instead of views. The number parsers compare the place where from_chars stopped with the end of
 * the text, so leftovers count as failure. StripComment() is the one that reports an open quote,
 * so it belongs before SplitWords(), which takes such text as it is.
 */
#include "config_words.h"

#include "sim_config.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace talisk::sim {

std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    // Blank text leaves here, so the search for the last character below cannot fail.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

std::optional<long long> ParseInteger(std::string_view text) {
    int base = 10;
    bool negative = false;
    // from_chars knows neither '+' nor the 0x prefix, so both are taken off first. "-0x10" is read
    // as 16 and negated at the end.
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<double> ParseNumber(std::string_view text) {
    double value = 0.0;
    // from_chars also reads "inf" and "nan", which the isfinite test refuses.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string FormatNumber(double value) {
    std::ostringstream stream;
    // The stream's default precision keeps six significant digits, so 1234567 becomes 1.23457e+06.
    stream << value;
    return stream.str();
}

std::optional<int> ParseComName(std::string_view text) {
    if (text.size() < 4 || (text.substr(0, 3) != "COM" && text.substr(0, 3) != "com"))
        return std::nullopt;
    const auto number = ParseInteger(text.substr(3));
    // ParseInteger() would accept a sign, so "COM+3" has to be refused by looking at the character
    // itself.
    if (!number || *number < 1 || *number > kMaxComNumber || text[3] == '+' || text[3] == '-')
        return std::nullopt;
    return static_cast<int>(*number);
}

std::optional<std::string> StripComment(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == '#' && !quoted)
            return std::string(line.substr(0, i));
    }
    if (quoted)
        return std::nullopt;
    return std::string(line);
}

std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    bool inWord = false;
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            // inWord is kept apart from the collected text so that a pair of quotes with nothing
            // inside still gives a word: a "" "b c" yields three words, the second one empty.
            if (inWord)
                words.push_back(current);
            current.clear();
            inWord = false;
        } else {
            current += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(current);
    return words;
}

} // namespace talisk::sim
