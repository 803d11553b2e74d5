/*
 * Turns a port map entry into a network endpoint or a Russian error text for the user. The entry
 * is cut step by step into views of scheme, host, port and options, and the first check that fails
 * returns its message. The same scheme scan also tells network entries from device paths.
 */
#include "network_address.h"

#include <cctype>
#include <charconv>

namespace talisk::io {

namespace {

constexpr std::string_view kExtraTimeoutKey = "extra-timeout=";

// At most nine digits are taken, so the value always fits 32 bits. Comparing `end` with the end of
// the text refuses trailing characters, as in "80x"; signs and blanks fail too, while leading
// zeros pass.
std::optional<std::uint32_t> Decimal(std::string_view digits, std::uint32_t max) {
    if (digits.empty() || digits.size() > 9) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size() || value > max) {
        return std::nullopt;
    }
    return value;
}

// Returns the index of the colon that ends the scheme, or 0 for none: "tcp:host:4001" gives 3,
// "/dev/ttyS0" gives 0. A bare "host:4001" also counts as having a scheme, "host", which the
// parser then refuses as unknown.
std::size_t SchemeLength(std::string_view entry) {
    std::size_t i = 0;
    // The cast matters because isalnum is undefined for negative char values, which UTF-8 bytes
    // can be.
    while (i < entry.size() && (std::isalnum(static_cast<unsigned char>(entry[i])) != 0 ||
                                entry[i] == '+' || entry[i] == '-' || entry[i] == '.')) {
        ++i;
    }
    const bool startsWithLetter =
        !entry.empty() && std::isalpha(static_cast<unsigned char>(entry[0])) != 0;
    return startsWithLetter && i < entry.size() && entry[i] == ':' ? i : 0;
}

bool HostCharactersValid(std::string_view host) {
    for (const char c : host) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) == 0 && c != '.' && c != '-' && c != '_') {
            return false;
        }
    }
    return true;
}

} // namespace

std::string NetworkEndpoint::HostPort() const {
    // Only an IPv6 host contains a colon; the brackets keep its colons apart from the port's, as
    // in "[::1]:4001".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

bool HasScheme(std::string_view entry) {
    return SchemeLength(entry) > 0;
}

std::variant<NetworkEndpoint, std::string> ParseNetworkEndpoint(std::string_view entry) {
    const std::size_t schemeLength = SchemeLength(entry);
    const std::string_view scheme = entry.substr(0, schemeLength);
    NetworkEndpoint endpoint;
    if (scheme == "tcp") {
        endpoint.scheme = NetworkScheme::RawTcp;
    } else if (scheme == "rfc2217") {
        endpoint.scheme = NetworkScheme::Rfc2217;
    } else {
        return "неизвестная схема '" + std::string(scheme) + "' (ожидается tcp: или rfc2217:)";
    }
    // Reached only with a known scheme, so a colon stands at schemeLength and the substr start is
    // within the entry.
    std::string_view rest = entry.substr(schemeLength + 1);
    std::string_view options;
    // The first blank ends the address. Blanks before the option are skipped, but one after its
    // number stays and makes the number invalid.
    if (const std::size_t space = rest.find_first_of(" \t"); space != std::string_view::npos) {
        options = rest.substr(space + 1);
        rest = rest.substr(0, space);
        while (!options.empty() && (options.front() == ' ' || options.front() == '\t')) {
            options.remove_prefix(1);
        }
    }
    std::string_view host;
    std::string_view portText;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            return "адрес IPv6 без закрывающей скобки: '" + std::string(rest) + "'";
        }
        // For "[::1]:4001" close is 4, so host becomes "::1" and after becomes ":4001".
        host = rest.substr(1, close - 1);
        const std::string_view after = rest.substr(close + 1);
        if (after.empty() || after.front() != ':') {
            return "не указан порт сервера: '" + std::string(rest) + "' (ожидается [АДРЕС]:ПОРТ)";
        }
        portText = after.substr(1);
        if (host.find(':') == std::string_view::npos) {
            return "в скобках не адрес IPv6: '" + std::string(host) + "'";
        }
    } else {
        // Searching from the right leaves the extra colons of an unbracketed IPv6 address in host,
        // where the check below catches them and asks for brackets.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) {
            return "не указан порт сервера: '" + std::string(rest) + "' (ожидается УЗЕЛ:ПОРТ)";
        }
        host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
        if (host.find(':') != std::string_view::npos) {
            return "адрес IPv6 пишется в квадратных скобках: '" + std::string(rest) + "'";
        }
        if (!HostCharactersValid(host)) {
            return "недопустимое имя узла '" + std::string(host) + "'";
        }
    }
    if (host.empty()) {
        return "не указан узел сервера: '" + std::string(rest) + "'";
    }
    if (portText.empty()) {
        return "не указан порт сервера: '" + std::string(rest) + "'";
    }
    const auto port = Decimal(portText, 65535);
    if (!port || *port == 0) {
        return "порт сервера должен быть числом от 1 до 65535, а не '" + std::string(portText) +
               "'";
    }
    if (!options.empty()) {
        // substr shortens itself to the text available, so an option shorter than the key simply
        // compares unequal.
        if (options.substr(0, kExtraTimeoutKey.size()) != kExtraTimeoutKey) {
            return "неизвестный параметр '" + std::string(options) +
                   "' (допустим только extra-timeout=МС)";
        }
        const auto extra = Decimal(options.substr(kExtraTimeoutKey.size()),
                                   static_cast<std::uint32_t>(kMaxNetworkExtraTimeoutMs));
        if (!extra) {
            return "extra-timeout должен быть числом миллисекунд от 0 до " +
                   std::to_string(kMaxNetworkExtraTimeoutMs);
        }
        endpoint.extraTimeoutMs = static_cast<std::int32_t>(*extra);
    }
    // The views point into the caller's entry, so the host is copied for the endpoint to own.
    endpoint.host = std::string(host);
    endpoint.port = static_cast<std::uint16_t>(*port);
    return endpoint;
}

} // namespace talisk::io
