// The telnet side of RFC 2217 lines: escaping, option negotiation and sub-negotiations,
// each fed whole and split at every byte boundary, and the commands of the COM-PORT-OPTION.

#include "com_port_option.h"
#include "telnet_session.h"

#include <gtest/gtest.h>

namespace talisk::io::testing {
namespace {

// Checks the telnet layer as a state machine that turns received bytes into data, replies,
// sub-negotiations and refusals, and that escapes what is sent. Most tests start from LineSession,
// whose offers are already made, and push bytes through Feed, which gathers the results of two
// Receive calls into one Outcome. The table repeats each input at every split position, because a
// network read may end anywhere, even inside an escape. The last test covers the COM-PORT-OPTION
// commands and the collecting of their acknowledgements, without a session.
constexpr std::uint8_t IAC = kTelnetIac;
constexpr std::uint8_t WILL = kTelnetWill;
constexpr std::uint8_t WONT = kTelnetWont;
constexpr std::uint8_t DO = kTelnetDo;
constexpr std::uint8_t DONT = kTelnetDont;
constexpr std::uint8_t SB = kTelnetSb;
constexpr std::uint8_t SE = kTelnetSe;
constexpr std::uint8_t CPO = kOptionComPort;

// The session a network line uses: BINARY, SGA and the COM-PORT-OPTION offered, BINARY
// and SGA asked of the server.
TelnetSession LineSession() {
    TelnetSession session({kOptionBinary, kOptionSuppressGoAhead, kOptionComPort},
                          {kOptionBinary, kOptionSuppressGoAhead});
    // The returned offer bytes are dropped. What counts is that the options are now in the asked
    // state, so a later DO or WILL is taken as the answer and gets no reply.
    session.Start();
    return session;
}

// The table rows fill this by position: data, reply, subs, refusals. Reordering the members would
// silently change what the rows mean.
struct Outcome {
    TelnetBytes data;
    TelnetBytes reply;
    std::vector<SubNegotiation> subs;
    std::vector<OptionRefusal> refusals;
};

Outcome Feed(TelnetSession& session, const TelnetBytes& bytes, std::size_t split) {
    TelnetEvents events;
    // A split past the end is clamped, so the first call gets everything and the second gets zero
    // bytes. Both calls add to the same events.
    const std::size_t cut = std::min(split, bytes.size());
    session.Receive(bytes.data(), cut, events);
    session.Receive(bytes.data() + cut, bytes.size() - cut, events);
    return {events.data, events.reply, events.subs, session.TakeRefusals()};
}

TEST(TelnetSession, StartOffersAndAsks) {
    TelnetSession session({kOptionBinary, kOptionComPort}, {kOptionBinary});
    // BINARY (0) is both offered and asked for, so it yields a WILL and a DO before the
    // COM-PORT-OPTION's single WILL.
    EXPECT_EQ(session.Start(), (TelnetBytes{IAC, WILL, 0, IAC, DO, 0, IAC, WILL, CPO}));
    EXPECT_EQ(session.State(OptionSide::Local, CPO), OptionState::Asked);
    EXPECT_TRUE(session.Start().empty()); // nothing asked twice
}

TEST(TelnetSession, ReceivedBytesTable) {
    struct Case {
        const char* name;
        TelnetBytes before; // fed first, whole (negotiation that sets the scene)
        TelnetBytes input;  // fed split at every position
        Outcome expected;
    };
    const TelnetBytes oversized = [] {
        TelnetBytes b{IAC, SB, CPO};
        // Five bytes over the limit. The 0x42 after the closing IAC SE must come out as data,
        // which shows that the parser finds the end of a sub-negotiation it is dropping.
        b.insert(b.end(), kMaxSubNegotiationBytes + 5, 0x11);
        b.insert(b.end(), {IAC, SE, 0x42});
        return b;
    }();
    const Case cases[] = {
        {"plain data", {}, {0x23, 0x41, 0x0D}, {{0x23, 0x41, 0x0D}, {}, {}, {}}},
        {"doubled IAC is one data byte",
         {},
         {0x41, IAC, IAC, 0x42},
         {{0x41, IAC, 0x42}, {}, {}, {}}},
        {"DO for an offered option agrees without an answer", {}, {IAC, DO, CPO}, {}},
        {"DONT for an offered option is a refusal",
         {},
         {IAC, DONT, CPO},
         {{}, {}, {}, {{OptionSide::Local, CPO}}}},
        {"WONT for an asked option is a refusal",
         {},
         {IAC, WONT, kOptionBinary},
         {{}, {}, {}, {{OptionSide::Remote, kOptionBinary}}}},
        {"a second refusal is not reported again", {IAC, DONT, CPO}, {IAC, DONT, CPO}, {}},
        {"WILL ECHO is declined",
         {},
         {IAC, WILL, kOptionEcho},
         {{}, {IAC, DONT, kOptionEcho}, {}, {}}},
        {"DO for an unknown option is declined", {}, {IAC, DO, 24}, {{}, {IAC, WONT, 24}, {}, {}}},
        {"an option already on is not answered again",
         {IAC, WILL, kOptionBinary},
         {IAC, WILL, kOptionBinary},
         {}},
        {"DONT for an option on is confirmed",
         {IAC, DO, CPO},
         {IAC, DONT, CPO},
         {{}, {IAC, WONT, CPO}, {}, {}}},
        {"WONT for an option off is not answered",
         {IAC, WONT, kOptionEcho},
         {IAC, WONT, kOptionEcho},
         {}},
        {"sub-negotiation with a doubled IAC",
         {},
         {IAC, SB, CPO, 101, 0x00, 0x00, IAC, IAC, 0x00, IAC, SE},
         {{}, {}, {{CPO, {101, 0x00, 0x00, IAC, 0x00}}}, {}}},
        {"data around a sub-negotiation",
         {},
         {0x41, IAC, SB, CPO, 112, 3, IAC, SE, 0x42},
         {{0x41, 0x42}, {}, {{CPO, {112, 3}}}, {}}},
        {"an oversized sub-negotiation is dropped whole", {}, oversized, {{0x42}, {}, {}, {}}},
        {"a sub-negotiation cut short by a command",
         {},
         {IAC, SB, CPO, 1, IAC, WILL, kOptionEcho, 0x41},
         {{0x41}, {IAC, DONT, kOptionEcho}, {}, {}}},
        {"other commands carry nothing",
         {},
         {0x41, IAC, 241, 0x42, IAC, 249},
         {{0x41, 0x42}, {}, {}, {}}},
        {"CR NUL is a CR outside binary mode",
         {},
         {0x0D, 0x00, 0x41, 0x0D, 0x0A},
         {{0x0D, 0x41, 0x0D, 0x0A}, {}, {}, {}}},
        {"NUL after CR is data in binary mode",
         {IAC, WILL, kOptionBinary},
         {0x0D, 0x00},
         {{0x0D, 0x00}, {}, {}, {}}},
    };
    for (const Case& c : cases) {
        // Both ends are included, so a four-byte input runs five times. For 0x41 IAC IAC 0x42, a
        // split at 2 puts the two halves of the escape in different calls.
        for (std::size_t split = 0; split <= c.input.size(); ++split) {
            SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(split));
            // A new session for each split, because negotiated states and a half-read command
            // would otherwise carry over into the next run.
            TelnetSession session = LineSession();
            Feed(session, c.before, c.before.size());
            session.TakeRefusals();
            const Outcome got = Feed(session, c.input, split);
            EXPECT_EQ(got.data, c.expected.data);
            EXPECT_EQ(got.reply, c.expected.reply);
            EXPECT_EQ(got.subs, c.expected.subs);
            EXPECT_EQ(got.refusals, c.expected.refusals);
        }
    }
}

TEST(TelnetSession, NegotiationSettlesStates) {
    TelnetSession session = LineSession();
    // Each side of an option has its own state: WILL turns BINARY on for the server's direction
    // while DONT refuses it for ours.
    Feed(session, {IAC, DO, CPO, IAC, WILL, kOptionBinary, IAC, DONT, kOptionBinary}, 0);
    EXPECT_EQ(session.State(OptionSide::Local, CPO), OptionState::On);
    EXPECT_EQ(session.State(OptionSide::Remote, kOptionBinary), OptionState::On);
    EXPECT_EQ(session.State(OptionSide::Local, kOptionBinary), OptionState::Off);
}

TEST(TelnetSession, SentDataIsEscaped) {
    const TelnetBytes data{0x23, IAC, 0x0D, 0x00};
    TelnetSession session = LineSession();
    TelnetBytes out;
    session.EncodeData(data.data(), data.size(), out);
    // Outside binary mode a CR is followed by an added NUL, and the data's own NUL comes after it,
    // which makes two.
    EXPECT_EQ(out, (TelnetBytes{0x23, IAC, IAC, 0x0D, 0x00, 0x00})) << "outside binary mode";
    // DO switches on our side of BINARY, the one that governs sending. The received-bytes table
    // uses WILL instead, for the server's side.
    Feed(session, {IAC, DO, kOptionBinary}, 0);
    out.clear();
    session.EncodeData(data.data(), data.size(), out);
    EXPECT_EQ(out, (TelnetBytes{0x23, IAC, IAC, 0x0D, 0x00})) << "in binary mode";
}

TEST(ComPortOption, CommandsAndAcknowledgements) {
    TelnetBytes out;
    // 65535 baud would hold 0xFF bytes: they are doubled inside the sub-negotiation.
    EncodeComPortCommand(ComPortCommand::SetBaudRate, 0x0000FFFF, out);
    EncodeComPortCommand(ComPortCommand::SetParity, ParityCode(Parity::Even), out);
    EncodeComPortCommand(ComPortCommand::SetStopSize, StopSizeCode(StopBits::OneAndHalf), out);
    // Commands are appended to the same buffer. In the first, four IACs are the two doubled 0xFF
    // bytes of the baud rate, and the fifth begins the closing IAC SE.
    EXPECT_EQ(out, (TelnetBytes{IAC, SB, CPO, 1, 0, 0,   IAC, IAC, IAC, IAC, IAC, SE, //
                                IAC, SB, CPO, 3, 3, IAC, SE,                          //
                                IAC, SB, CPO, 4, 3, IAC, SE}));

    ComPortAcknowledged ack;
    // An acknowledgement carries the command's code plus 100, so 101 answers SetBaudRate (1). The
    // rate is four bytes, high byte first: 0x00004B00 is 75 * 256 = 19200.
    EXPECT_TRUE(ack.Take({CPO, {101, 0x00, 0x00, 0x4B, 0x00}}));
    EXPECT_TRUE(ack.Take({CPO, {102, 8}}));
    EXPECT_TRUE(ack.Take({CPO, {103, 3}}));
    // Baud, data size and parity are in, but the stop size (104) is still missing.
    EXPECT_FALSE(ack.HasAll());
    EXPECT_FALSE(ack.Take({CPO, {107, 0x30}})) << "a modem state notice is no acknowledgement";
    // The refused value must not disturb the one already taken: the baud is still 19200 below.
    EXPECT_FALSE(ack.Take({CPO, {101, 0x00}})) << "a short baud is refused";
    EXPECT_TRUE(ack.Take({CPO, {104, 2}}));
    ASSERT_TRUE(ack.HasAll());
    EXPECT_EQ(*ack.baud, 19200u);
    EXPECT_EQ(*ack.parity, 3);
}

} // namespace
} // namespace talisk::io::testing
