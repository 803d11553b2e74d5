#pragma once

// The telnet side of a network line (RFC 854, 855): received bytes are split into line
// data, option negotiation and sub-negotiations; line data to send is escaped.
//
// Negotiation keeps one state per option and side (ours: WILL/WONT, the server's:
// DO/DONT) and answers only a request that changes a state, so two parties can never
// loop. An option this side asked for and the server turned down is a refusal, handed
// out once by TakeRefusals(). Outside binary mode a CR travels as CR NUL (RFC 854).
//
// Nothing here grows without bound: a sub-negotiation longer than
// kMaxSubNegotiationBytes is dropped whole.
//
// Use:
//   TelnetSession telnet({kOptionBinary, kOptionComPort}, {kOptionBinary});
//   send(telnet.Start());
//   telnet.Receive(bytes, n, events);    events.data: line data; events.reply: to send
//   telnet.EncodeData(bytes, n, out);    escaped line data

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace talisk::io {

using TelnetBytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kTelnetIac = 255;
inline constexpr std::uint8_t kTelnetDont = 254;
inline constexpr std::uint8_t kTelnetDo = 253;
inline constexpr std::uint8_t kTelnetWont = 252;
inline constexpr std::uint8_t kTelnetWill = 251;
inline constexpr std::uint8_t kTelnetSb = 250;
inline constexpr std::uint8_t kTelnetSe = 240;

inline constexpr std::uint8_t kOptionBinary = 0;
inline constexpr std::uint8_t kOptionEcho = 1;
inline constexpr std::uint8_t kOptionSuppressGoAhead = 3;
inline constexpr std::uint8_t kOptionComPort = 44;

inline constexpr std::size_t kMaxSubNegotiationBytes = 64;

enum class OptionState : std::uint8_t { Off, Asked, On };

// Which side an option is about: Local = this side performs it (WILL/WONT), Remote = the
// server performs it (DO/DONT).
enum class OptionSide : std::uint8_t { Local, Remote };

struct OptionRefusal {
    OptionSide side;
    std::uint8_t option;
    bool operator==(const OptionRefusal&) const = default;
};

struct SubNegotiation {
    std::uint8_t option = 0;
    TelnetBytes payload; // unescaped
    bool operator==(const SubNegotiation&) const = default;
};

struct TelnetEvents {
    TelnetBytes data;                 // line data, in order
    TelnetBytes reply;                // negotiation answers to send to the server
    std::vector<SubNegotiation> subs; // complete sub-negotiations, in order
};

class TelnetSession {
public:
    // Options this side offers to perform and asks the server to perform; everything
    // else is declined.
    TelnetSession(std::initializer_list<std::uint8_t> local,
                  std::initializer_list<std::uint8_t> remote);

    // The opening requests: WILL for each local option, DO for each remote one.
    TelnetBytes Start();

    // Consumes received bytes; a command or sub-negotiation split across calls is
    // resumed at the next one.
    void Receive(const std::uint8_t* bytes, std::size_t count, TelnetEvents& events);

    // Line data escaped for sending: IAC doubled, CR followed by NUL outside binary mode.
    void EncodeData(const std::uint8_t* bytes, std::size_t count, TelnetBytes& out) const;
    // IAC SB option payload IAC SE, with IAC in the payload doubled.
    static void EncodeSubNegotiation(std::uint8_t option, const TelnetBytes& payload,
                                     TelnetBytes& out);

    OptionState State(OptionSide side, std::uint8_t option) const;
    // Refusals since the last call.
    std::vector<OptionRefusal> TakeRefusals();

private:
    enum class Parse : std::uint8_t { Data, Command, Verb, SubOption, SubData, SubCommand };

    void Negotiate(std::uint8_t verb, std::uint8_t option, TelnetEvents& events);
    void EndSubNegotiation(TelnetEvents& events);

    struct Side {
        OptionState state[256] = {};
        bool wanted[256] = {};
    };
    Side local_;
    Side remote_;
    std::vector<OptionRefusal> refusals_;
    Parse parse_ = Parse::Data;
    std::uint8_t verb_ = 0;
    bool afterCr_ = false; // the last data byte was a CR, outside binary mode
    SubNegotiation sub_;
    bool subOverflow_ = false;
};

} // namespace talisk::io
