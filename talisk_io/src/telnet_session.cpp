/*
 * Splits a Telnet byte stream into line data, option answers and sub-negotiations, and escapes
 * outgoing data and sub-negotiations. Receive is a state machine whose state is kept in the
 * object, so a command may be cut at any byte between two calls. Results are appended to the
 * caller's TelnetEvents; its reply bytes, like those from Start, have to be sent, because the
 * option states already count on them. Options are tracked separately for this side and the
 * server, and the binary option of each direction decides how a CR is treated in it.
 */
#include "telnet_session.h"

namespace talisk::io {

namespace {

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kNul = 0x00;

void PutCommand(TelnetBytes& out, std::uint8_t verb, std::uint8_t option) {
    out.insert(out.end(), {kTelnetIac, verb, option});
}

} // namespace

// Only marks what is wanted; the requests themselves come from Start.
TelnetSession::TelnetSession(std::initializer_list<std::uint8_t> local,
                             std::initializer_list<std::uint8_t> remote) {
    for (const std::uint8_t option : local) {
        local_.wanted[option] = true;
    }
    for (const std::uint8_t option : remote) {
        remote_.wanted[option] = true;
    }
}

// Asks only for options that are Off, so a repeated call does not repeat pending or agreed
// requests, though it asks again for refused ones. Marking them Asked lets Negotiate take the
// server's answer as an answer and not as a new request.
TelnetBytes TelnetSession::Start() {
    TelnetBytes out;
    // An int, because an 8-bit counter would wrap before reaching 256 and the loop would not end.
    for (int option = 0; option < 256; ++option) {
        if (local_.wanted[option] && local_.state[option] == OptionState::Off) {
            local_.state[option] = OptionState::Asked;
            PutCommand(out, kTelnetWill, static_cast<std::uint8_t>(option));
        }
        if (remote_.wanted[option] && remote_.state[option] == OptionState::Off) {
            remote_.state[option] = OptionState::Asked;
            PutCommand(out, kTelnetDo, static_cast<std::uint8_t>(option));
        }
    }
    return out;
}

OptionState TelnetSession::State(OptionSide side, std::uint8_t option) const {
    return (side == OptionSide::Local ? local_ : remote_).state[option];
}

std::vector<OptionRefusal> TelnetSession::TakeRefusals() {
    std::vector<OptionRefusal> taken;
    // The swap empties the stored list, so a refusal is handed out once.
    taken.swap(refusals_);
    return taken;
}

// Replies only to a request that changes the state or has to be declined, which keeps two sides
// from answering each other forever. For example, DO for an option not wanted gets WONT and the
// state stays Off, while DO for one already Asked turns it On silently.
void TelnetSession::Negotiate(std::uint8_t verb, std::uint8_t option, TelnetEvents& events) {
    // DO/DONT are about what this side performs, WILL/WONT about what the server does.
    const bool aboutLocal = verb == kTelnetDo || verb == kTelnetDont;
    const bool enable = verb == kTelnetDo || verb == kTelnetWill;
    Side& side = aboutLocal ? local_ : remote_;
    OptionState& state = side.state[option];
    // The reply uses the opposite pair of verbs: DO and DONT are answered with WILL or WONT, WILL
    // and WONT with DO or DONT.
    const std::uint8_t agree = aboutLocal ? kTelnetWill : kTelnetDo;
    const std::uint8_t decline = aboutLocal ? kTelnetWont : kTelnetDont;
    if (enable) {
        switch (state) {
        case OptionState::On:
            break; // already on: an answer would start a loop
        case OptionState::Asked:
            state = OptionState::On;
            break;
        case OptionState::Off:
            if (side.wanted[option]) {
                state = OptionState::On;
                PutCommand(events.reply, agree, option);
            } else {
                PutCommand(events.reply, decline, option);
            }
            break;
        }
        return;
    }
    switch (state) {
    case OptionState::On:
        state = OptionState::Off;
        // Switching off a working option has to be acknowledged, and cannot be declined.
        PutCommand(events.reply, decline, option);
        break;
    case OptionState::Asked:
        state = OptionState::Off;
        // This is the server's answer to our own request, so nothing is sent back; it is kept for
        // TakeRefusals.
        refusals_.push_back({aboutLocal ? OptionSide::Local : OptionSide::Remote, option});
        break;
    case OptionState::Off:
        break; // confirms what is already so
    }
}

void TelnetSession::EndSubNegotiation(TelnetEvents& events) {
    // The flag also marks a sub-negotiation that was broken off. Either way the collected bytes
    // are reset, so nothing leaks into the next one.
    if (!subOverflow_) {
        events.subs.push_back(std::move(sub_));
    }
    sub_ = SubNegotiation{};
    subOverflow_ = false;
}

void TelnetSession::Receive(const std::uint8_t* bytes, std::size_t count, TelnetEvents& events) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t b = bytes[i];
        switch (parse_) {
        case Parse::Data: {
            // Looked up per byte: binary mode may have been agreed earlier in this chunk.
            const bool binary = remote_.state[kOptionBinary] == OptionState::On;
            // afterCr_ is left as it is here, so a NUL that follows an option command still counts
            // as the second half of an earlier CR.
            if (b == kTelnetIac) {
                parse_ = Parse::Command;
                break;
            }
            // Outside binary mode 0D 00 41 is delivered as 0D 41, while 0D 0A passes unchanged.
            if (!binary && afterCr_ && b == kNul) {
                afterCr_ = false; // CR NUL stands for a bare CR
                break;
            }
            afterCr_ = !binary && b == kCr;
            events.data.push_back(b);
            break;
        }
        case Parse::Command:
            // The default way out; the branches for verbs and sub-negotiations replace it.
            parse_ = Parse::Data;
            // A doubled IAC stands for one data byte of that value.
            if (b == kTelnetIac) {
                afterCr_ = false;
                events.data.push_back(b);
            } else if (b == kTelnetWill || b == kTelnetWont || b == kTelnetDo || b == kTelnetDont) {
                verb_ = b;
                parse_ = Parse::Verb;
            } else if (b == kTelnetSb) {
                parse_ = Parse::SubOption;
            }
            // Other commands (NOP, GA, AYT, ...) carry nothing for a serial line.
            break;
        case Parse::Verb:
            parse_ = Parse::Data;
            Negotiate(verb_, b, events);
            break;
        case Parse::SubOption:
            sub_.option = b;
            parse_ = Parse::SubData;
            break;
        case Parse::SubData:
            // Past the size limit bytes are still consumed up to the end mark, but the whole
            // sub-negotiation is then dropped, not delivered cut short.
            if (b == kTelnetIac) {
                parse_ = Parse::SubCommand;
            } else if (sub_.payload.size() < kMaxSubNegotiationBytes) {
                sub_.payload.push_back(b);
            } else {
                subOverflow_ = true;
            }
            break;
        case Parse::SubCommand:
            if (b == kTelnetIac) {
                parse_ = Parse::SubData;
                if (sub_.payload.size() < kMaxSubNegotiationBytes) {
                    sub_.payload.push_back(b);
                } else {
                    subOverflow_ = true;
                }
            } else if (b == kTelnetSe) {
                parse_ = Parse::Data;
                EndSubNegotiation(events);
            } else {
                // IAC and a command inside a sub-negotiation: the sender ended it without
                // SE. What was collected is dropped and the command taken as such.
                subOverflow_ = true;
                EndSubNegotiation(events);
                parse_ = Parse::Command;
                // Steps back so that the same byte is read again as a command. If it is the first
                // of a chunk, i wraps below 0 and the loop's ++i brings it back to 0, which is
                // well defined for an unsigned type.
                --i;
            }
            break;
        }
    }
}

// The local binary option decides, since it covers what this side sends. Without it 0D FF goes out
// as 0D 00 FF FF; the added NUL marks a bare CR, even when an LF follows.
void TelnetSession::EncodeData(const std::uint8_t* bytes, std::size_t count,
                               TelnetBytes& out) const {
    const bool binary = local_.state[kOptionBinary] == OptionState::On;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == kTelnetIac) {
            out.push_back(kTelnetIac);
        } else if (!binary && bytes[i] == kCr) {
            out.push_back(kNul);
        }
    }
}

// Only IAC is doubled in the payload, and a CR gets no NUL: 01 FF becomes 01 FF FF between the
// opening and closing marks. Without the doubling, a payload byte equal to IAC would be read as
// the start of a command.
void TelnetSession::EncodeSubNegotiation(std::uint8_t option, const TelnetBytes& payload,
                                         TelnetBytes& out) {
    out.insert(out.end(), {kTelnetIac, kTelnetSb, option});
    for (const std::uint8_t b : payload) {
        out.push_back(b);
        if (b == kTelnetIac) {
            out.push_back(kTelnetIac);
        }
    }
    out.insert(out.end(), {kTelnetIac, kTelnetSe});
}

} // namespace talisk::io
