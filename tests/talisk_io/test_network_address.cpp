// Port map entries naming serial device servers, the reconnect pauses, and the words of a
// failed network open.

#include "network_address.h"
#include "port_diagnosis.h"
#include "port_map.h"
#include "reconnect_policy.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace talisk::io::testing {
namespace {

// Each entry goes through HasScheme and ParseNetworkEndpoint, which yields either an endpoint or a
// fault text. The rows sit on the edges of the rules: ports 1 and 65535 pass while 0 and 65536 do
// not, and an IPv6 host needs brackets because its own colons would hide where the port begins.
TEST(NetworkAddress, EntriesTable) {
    struct Case {
        const char* entry;
        std::optional<NetworkEndpoint> endpoint; // none: a fault containing `fault`
        const char* fault;
    };
    using S = NetworkScheme;
    // Expected wherever an entry gives no extra-timeout. An explicit 0 is kept as 0 and does not
    // fall back to this default.
    const std::int32_t d = kDefaultNetworkExtraTimeoutMs;
    const Case cases[] = {
        {"tcp:192.168.1.20:4001", NetworkEndpoint{S::RawTcp, "192.168.1.20", 4001, d}, ""},
        {"rfc2217:moxa-3.plant.local:950",
         NetworkEndpoint{S::Rfc2217, "moxa-3.plant.local", 950, d}, ""},
        {"rfc2217:[::1]:2001", NetworkEndpoint{S::Rfc2217, "::1", 2001, d}, ""},
        {"tcp:[fe80::1%eth0]:65535", NetworkEndpoint{S::RawTcp, "fe80::1%eth0", 65535, d}, ""},
        {"tcp:host:1 extra-timeout=250", NetworkEndpoint{S::RawTcp, "host", 1, 250}, ""},
        {"tcp:host:1   extra-timeout=0", NetworkEndpoint{S::RawTcp, "host", 1, 0}, ""},
        {"tcp:host", std::nullopt, "не указан порт сервера"},
        {"tcp:host:", std::nullopt, "не указан порт сервера"},
        {"tcp::4001", std::nullopt, "не указан узел сервера"},
        {"tcp:host:0", std::nullopt, "от 1 до 65535"},
        {"tcp:host:65536", std::nullopt, "от 1 до 65535"},
        {"tcp:host:40x1", std::nullopt, "от 1 до 65535"},
        {"tcp:host:-1", std::nullopt, "от 1 до 65535"},
        {"udp:host:4001", std::nullopt, "неизвестная схема 'udp'"},
        {"telnet:host:23", std::nullopt, "неизвестная схема 'telnet'"},
        {"tcp:::1:2001", std::nullopt, "в квадратных скобках"},
        {"tcp:[::1:2001", std::nullopt, "без закрывающей скобки"},
        {"tcp:[::1]2001", std::nullopt, "не указан порт сервера"},
        {"tcp:[host]:2001", std::nullopt, "не адрес IPv6"},
        {"tcp:bad/host:1", std::nullopt, "недопустимое имя узла"},
        {"tcp:host:1 timeout=5", std::nullopt, "неизвестный параметр"},
        {"tcp:host:1 extra-timeout=soon", std::nullopt, "extra-timeout"},
        {"tcp:host:1 extra-timeout=60001", std::nullopt, "extra-timeout"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // True for the faulty rows as well, even 'udp:': the check only tells a server entry from
        // a device path, and judging the entry is left to the parser.
        EXPECT_TRUE(HasScheme(c.entry));
        const auto parsed = ParseNetworkEndpoint(c.entry);
        if (c.endpoint) {
            // Must come before the std::get below, which throws on the wrong alternative. The
            // streamed text is evaluated only on failure, when the variant holds the fault string.
            ASSERT_TRUE(std::holds_alternative<NetworkEndpoint>(parsed))
                << std::get<std::string>(parsed);
            EXPECT_EQ(std::get<NetworkEndpoint>(parsed), *c.endpoint);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
            EXPECT_NE(std::get<std::string>(parsed).find(c.fault), std::string::npos)
                << std::get<std::string>(parsed);
        }
    }
}

TEST(NetworkAddress, DevicePathsAreNoSchemes) {
    // A colon alone does not make a scheme: by-path names are full of them, and './pty:1' has one
    // too.
    for (const char* path : {"/dev/ttyUSB0", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0",
                             "ttyS0", "./pty:1", ""}) {
        EXPECT_FALSE(HasScheme(path)) << path;
    }
}

TEST(NetworkAddress, HostPortWritesIpv6InBrackets) {
    // The endpoint stores the IPv6 host bare, and the brackets are added on output. The extra
    // parentheses keep the preprocessor from splitting the macro arguments at the commas inside
    // the braces.
    EXPECT_EQ((NetworkEndpoint{NetworkScheme::RawTcp, "::1", 7, 0}.HostPort()), "[::1]:7");
    EXPECT_EQ((NetworkEndpoint{NetworkScheme::RawTcp, "10.0.0.1", 7, 0}.HostPort()), "10.0.0.1:7");
}

TEST(NetworkAddress, PortMapReportsMalformedServersByLine) {
    const ParsedPortMap map = ParsePortMap("COM1=/dev/ttyUSB0\n"
                                           "COM5=tcp:10.0.0.5:4001\n"
                                           "COM6=rfc2217:[::1]:0\n"
                                           "COM7=serial:10.0.0.5:4001\n"
                                           "COM8=rfc2217:10.0.0.5:4002 extra-timeout=100\n");
    // The map keeps the entry as text, with its options, and does not store a parsed endpoint.
    EXPECT_EQ(map.ports.at(5), "tcp:10.0.0.5:4001");
    EXPECT_EQ(map.ports.at(8), "rfc2217:10.0.0.5:4002 extra-timeout=100");
    EXPECT_EQ(map.ports.count(6), 0u) << "a malformed server is no entry";
    EXPECT_EQ(map.ports.count(7), 0u);
    ASSERT_EQ(map.problems.size(), 2u);
    EXPECT_EQ(map.problems[0].line, 3);
    EXPECT_NE(map.problems[0].text.find("COM6: порт сервера должен быть числом от 1 до 65535"),
              std::string::npos)
        << map.problems[0].text;
    EXPECT_EQ(map.problems[1].line, 4);
    EXPECT_NE(map.problems[1].text.find("неизвестная схема 'serial'"), std::string::npos);
    // Maps a COM number to the index of its problem: COM6 to problems[0], COM7 to problems[1].
    // This lets a port with a bad entry be told from one that is not listed.
    EXPECT_EQ(map.unusable, (std::map<std::uint32_t, std::size_t>{{6, 0}, {7, 1}}));
}

TEST(ReconnectPolicy, PauseGrowsToItsCapWithinTheSpread) {
    // With no failures there is no pause. The second argument places the pause within its spread,
    // and 0.5 is the middle.
    EXPECT_EQ(ReconnectPauseMs(0, 0.5), 0);
    std::int64_t previous = 0;
    for (int failures = 1; failures <= 12; ++failures) {
        const std::int64_t middle = ReconnectPauseMs(failures, 0.5);
        EXPECT_GE(middle, previous) << failures;
        // The minus 1 here and the plus 1 below allow for integer rounding: for a middle of 1001,
        // 8008 / 10 gives 800, and 799 is still accepted. The upper bound is also cut at the cap,
        // so the spread cannot lengthen the longest pause.
        EXPECT_LE(middle, kLongestReconnectPauseMs);
        // The spread keeps within a fifth of the middle, either way.
        EXPECT_GE(ReconnectPauseMs(failures, 0.0), middle * 8 / 10 - 1);
        EXPECT_LE(ReconnectPauseMs(failures, 0.999),
                  std::min(middle * 12 / 10 + 1, kLongestReconnectPauseMs));
        previous = middle;
    }
    EXPECT_EQ(ReconnectPauseMs(1, 0.5), kFirstReconnectPauseMs);
    EXPECT_EQ(ReconnectPauseMs(2, 0.5), 2 * kFirstReconnectPauseMs);
    // Doubling 39 times from the first pause would not fit in 32 bits; the result must still be
    // exactly the cap.
    EXPECT_EQ(ReconnectPauseMs(40, 0.5), kLongestReconnectPauseMs);
}

TEST(NetworkDiagnosis, FailureWords) {
    const NetworkEndpoint server{NetworkScheme::Rfc2217, "::1", 2001, 0};
    // Refused, timed out and unreachable share one wording that names the server, with IPv6 in
    // brackets. The two errors of a connection that was already up share another, without the
    // address.
    const std::pair<int, std::string> cases[] = {
        {ECONNREFUSED, "сервер [::1]:2001 не отвечает"},
        {ETIMEDOUT, "сервер [::1]:2001 не отвечает"},
        {EHOSTUNREACH, "сервер [::1]:2001 не отвечает"},
        {ECONNRESET, "соединение сброшено"},
        {EPIPE, "соединение сброшено"},
    };
    for (const auto& [error, words] : cases) {
        EXPECT_EQ(NetworkFailureReason(server, error), words) << error;
    }
}

} // namespace
} // namespace talisk::io::testing
