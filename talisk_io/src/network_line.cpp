#include "network_line.h"

#include "connection_pool.h"
#include "deadline.h"
#include "port_diagnosis.h"
#include "trace.h"

#include <algorithm>
#include <cerrno>
#include <variant>

namespace talisk::io {

namespace {

// Every use but the last Close comes while the library is loaded and the pool alive.
ConnectionPool& Pool() {
    return *ConnectionPool::Instance();
}

} // namespace

NetworkLine::~NetworkLine() {
    Close();
}

bool NetworkLine::Fail(int error) {
    lastError_ = error;
    return false;
}

std::int64_t NetworkLine::ExtraMicros() const {
    return endpoint_ ? static_cast<std::int64_t>(endpoint_->extraTimeoutMs) * kMicrosPerMs : 0;
}

bool NetworkLine::Open(const std::string& entry) {
    if (holding_) {
        return Fail(EBUSY);
    }
    failureText_.clear();
    auto parsed = ParseNetworkEndpoint(entry);
    if (auto* fault = std::get_if<std::string>(&parsed)) {
        failureText_ = *fault;
        return Fail(EINVAL);
    }
    endpoint_ = std::get<NetworkEndpoint>(std::move(parsed));
    settings_.reset();
    rts_.reset();
    dtr_.reset();
    auto checkout = Pool().Take(*endpoint_, MonotonicMs());
    switch (checkout.verdict) {
    case ConnectionPool::Verdict::Busy:
        failureText_ = "порт уже открыт этой программой";
        return Fail(EBUSY);
    case ConnectionPool::Verdict::Pausing:
        // The same words as the attempt that failed: a program that reports each change of
        // a port's condition says it once, not at every poll of the pause.
        failureText_ = NetworkFailureReason(*endpoint_, checkout.lastError);
        Trace("%s: next connection attempt in %lld ms", endpoint_->HostPort().c_str(),
              static_cast<long long>(checkout.pauseLeftMs));
        return Fail(checkout.lastError);
    case ConnectionPool::Verdict::Reuse:
        connection_ = std::move(checkout.connection);
        holding_ = true;
        Trace("%s: kept connection taken", endpoint_->HostPort().c_str());
        break;
    case ConnectionPool::Verdict::Connect:
        holding_ = true;
        if (!Connect()) {
            Pool().Give(*endpoint_, nullptr, MonotonicMs());
            holding_ = false;
            return false;
        }
        break;
    }
    lastError_ = 0;
    return true;
}

bool NetworkLine::Connect() {
    NetworkConnection::Failure failure;
    const std::int64_t deadline = MonotonicMicros() + kConnectTimeoutMs * kMicrosPerMs;
    connection_ = NetworkConnection::Connect(*endpoint_, deadline, failure);
    if (!connection_) {
        Pool().NoteFailure(*endpoint_, failure.error, MonotonicMs());
        failureText_ = failure.unknownHost.empty() ? NetworkFailureReason(*endpoint_, failure.error)
                                                   : "узел " + failure.unknownHost + " не найден";
        return Fail(failure.error != 0 ? failure.error : EHOSTUNREACH);
    }
    Trace("%s: connected", endpoint_->HostPort().c_str());
    NegotiateComPort();
    if (connection_->Broken()) {
        const int error = connection_->BrokenError();
        Pool().NoteFailure(*endpoint_, error, MonotonicMs());
        failureText_ = NetworkFailureReason(*endpoint_, error);
        connection_.reset();
        return Fail(error);
    }
    Pool().NoteSuccess(*endpoint_);
    return true;
}

void NetworkLine::NegotiateComPort() {
    TelnetSession* telnet = connection_->Telnet();
    if (telnet == nullptr) {
        return;
    }
    const std::int64_t until =
        MonotonicMicros() + kNegotiationTimeoutMs * kMicrosPerMs + ExtraMicros();
    while (telnet->State(OptionSide::Local, kOptionComPort) == OptionState::Asked &&
           connection_->Pump(until) == NetworkConnection::Pumped::Something) {
    }
    if (connection_->Broken()) {
        return;
    }
    if (telnet->State(OptionSide::Local, kOptionComPort) != OptionState::On) {
        ReportOnce("сервер " + endpoint_->HostPort() +
                   " не принял управление портом по RFC 2217: скорость, формат символа, DTR и "
                   "RTS остаются такими, как настроены на сервере");
    }
    telnet->TakeRefusals(); // the only refusal that matters is told above
}

bool NetworkLine::ComPortOn() const {
    TelnetSession* telnet = connection_ ? connection_->Telnet() : nullptr;
    return telnet != nullptr && telnet->State(OptionSide::Local, kOptionComPort) == OptionState::On;
}

void NetworkLine::ReportOnce(const std::string& text) {
    if (connection_ && !connection_->refusalReported) {
        connection_->refusalReported = true;
        NotePortFinding(text);
    }
}

void NetworkLine::DropBroken() {
    if (connection_ && connection_->Broken()) {
        const int error = connection_->BrokenError();
        Pool().NoteFailure(*endpoint_, error, MonotonicMs());
        lastError_ = error;
        connection_.reset();
    }
}

bool NetworkLine::EnsureConnected() {
    if (!holding_) {
        return Fail(EBADF);
    }
    DropBroken();
    if (connection_) {
        return true;
    }
    if (!Pool().MayRetry(*endpoint_, MonotonicMs())) {
        return Fail(lastError_ != 0 ? lastError_ : ECONNRESET);
    }
    if (!Connect()) {
        return false;
    }
    // A new connection knows nothing of what the old one was told.
    if (settings_ && !ApplySettings()) {
        return false;
    }
    const std::optional<bool> rts = rts_;
    const std::optional<bool> dtr = dtr_;
    return (!rts || SetRts(*rts)) && (!dtr || SetDtr(*dtr));
}

bool NetworkLine::Configure(const LineSettings& settings) {
    if (!holding_) {
        return Fail(EBADF);
    }
    settings_ = settings;
    return EnsureConnected() && ApplySettings();
}

bool NetworkLine::ApplySettings() {
    if (!ComPortOn() || connection_->appliedSettings == settings_) {
        return true; // raw TCP and refusing servers keep their own settings
    }
    const LineSettings& s = *settings_;
    TelnetBytes commands;
    EncodeComPortCommand(ComPortCommand::SetBaudRate, s.baud, commands);
    EncodeComPortCommand(ComPortCommand::SetDataSize, s.dataBits, commands);
    EncodeComPortCommand(ComPortCommand::SetParity, ParityCode(s.parity), commands);
    EncodeComPortCommand(ComPortCommand::SetStopSize, StopSizeCode(s.stopBits), commands);
    EncodeComPortCommand(ComPortCommand::SetControl, kControlNoFlowControl, commands);
    ComPortAcknowledged& acknowledged = connection_->Acknowledged();
    acknowledged = {};
    const std::int64_t until =
        MonotonicMicros() + kNegotiationTimeoutMs * kMicrosPerMs + ExtraMicros();
    if (!connection_->SendRaw(commands, until)) {
        return Fail(connection_->BrokenError());
    }
    // The settings must be in force before the first request goes out.
    while (!acknowledged.HasAll() &&
           connection_->Pump(until) == NetworkConnection::Pumped::Something) {
    }
    if (connection_->Broken()) {
        return Fail(connection_->BrokenError());
    }
    if (!acknowledged.HasAll()) {
        ReportOnce("сервер " + endpoint_->HostPort() +
                   " не подтвердил настройки линии (RFC 2217); линия используется как есть");
    } else if (*acknowledged.baud != s.baud) {
        Trace("%s: server runs at %u baud instead of %u", endpoint_->HostPort().c_str(),
              *acknowledged.baud, s.baud);
        return Fail(EINVAL);
    }
    connection_->appliedSettings = settings_;
    return true;
}

bool NetworkLine::Write(const std::uint8_t* bytes, std::size_t count) {
    if (!EnsureConnected()) {
        return false;
    }
    const std::int64_t deadline = MonotonicMicros() + kWriteLimitMs * kMicrosPerMs;
    if (!connection_->SendData(bytes, count, deadline)) {
        const int error = connection_->BrokenError();
        DropBroken();
        return Fail(error);
    }
    return true;
}

int NetworkLine::Read(std::uint8_t* buffer, std::size_t want, const ReadTimeouts& timeouts) {
    if (!holding_ || !connection_) {
        Fail(holding_ ? lastError_ : EBADF);
        return -1;
    }
    const std::int64_t start = MonotonicMicros();
    const std::int64_t extra = ExtraMicros();
    const Deadline total = Deadline::After(
        start, (static_cast<std::int64_t>(want) * timeouts.perCharacterMs + timeouts.constantMs) *
                       kMicrosPerMs +
                   extra);
    const std::int64_t gap = static_cast<std::int64_t>(timeouts.intervalMs) * kMicrosPerMs + extra;
    std::size_t got = connection_->TakeInput(buffer, want);
    std::int64_t lastArrival = start;
    while (got < want) {
        Deadline until = total;
        if (got > 0) {
            until = until.Earlier(Deadline::After(lastArrival, gap));
        }
        if (until.Expired(MonotonicMicros())) {
            break;
        }
        if (connection_->Pump(until.AtMicros()) == NetworkConnection::Pumped::Failed) {
            const int error = connection_->BrokenError();
            DropBroken();
            if (got == 0) {
                Fail(error);
                return -1;
            }
            break;
        }
        const std::size_t more = connection_->TakeInput(buffer + got, want - got);
        if (more > 0) {
            got += more;
            lastArrival = MonotonicMicros();
        }
    }
    return static_cast<int>(got);
}

bool NetworkLine::Purge() {
    if (!EnsureConnected()) {
        return false;
    }
    if (ComPortOn()) {
        TelnetBytes purge;
        EncodeComPortCommand(ComPortCommand::PurgeData, kPurgeBoth, purge);
        connection_->SendRaw(purge, MonotonicMicros() + kWriteLimitMs * kMicrosPerMs);
    }
    if (!connection_->DiscardInput()) {
        const int error = connection_->BrokenError();
        DropBroken();
        return Fail(error);
    }
    return true;
}

bool NetworkLine::Drain() {
    if (!holding_ || !connection_) {
        return Fail(EBADF);
    }
    // What the server's own transmitter still holds cannot be seen from here; what is
    // seen is the data leaving this host.
    const std::int64_t until = MonotonicMicros() + kWriteLimitMs * kMicrosPerMs;
    while (connection_->UnsentBytes() > 0 && MonotonicMicros() < until) {
        SleepUntilMonotonic(MonotonicMicros() + 200);
    }
    return true;
}

bool NetworkLine::SetControl(bool raised, std::optional<bool> NetworkConnection::*sent,
                             std::uint8_t on, std::uint8_t off) {
    if (!EnsureConnected()) {
        return false;
    }
    if (!ComPortOn()) {
        return Fail(ENOTSUP); // raw TCP carries no modem lines
    }
    // Told per connection: a kept connection's server still has what it was told.
    std::optional<bool>& told = (*connection_).*sent;
    if (told == raised) {
        return true;
    }
    TelnetBytes command;
    EncodeComPortCommand(ComPortCommand::SetControl, raised ? on : off, command);
    if (!connection_->SendRaw(command, MonotonicMicros() + kWriteLimitMs * kMicrosPerMs)) {
        const int error = connection_->BrokenError();
        DropBroken();
        return Fail(error);
    }
    told = raised;
    return true;
}

bool NetworkLine::SetRts(bool raised) {
    rts_ = raised;
    return SetControl(raised, &NetworkConnection::rtsRaised, kControlRtsOn, kControlRtsOff);
}

bool NetworkLine::SetDtr(bool raised) {
    dtr_ = raised;
    return SetControl(raised, &NetworkConnection::dtrRaised, kControlDtrOn, kControlDtrOff);
}

bool NetworkLine::EnableDriverRtsKeying(std::uint32_t /*leadMicros*/) {
    return Fail(ENOTSUP); // keying at the server is the server's own setting
}

void NetworkLine::Close() {
    if (!holding_) {
        return;
    }
    if (ConnectionPool* pool = ConnectionPool::Instance()) {
        pool->Give(*endpoint_, std::move(connection_), MonotonicMs());
    }
    connection_.reset(); // at unload, after the pool: closed here
    holding_ = false;
    Trace("%s: released", endpoint_->HostPort().c_str());
}

std::int64_t NetworkLine::NowMicros() {
    return MonotonicMicros();
}

void NetworkLine::Sleep(std::int64_t micros) {
    if (micros > 0) {
        SleepUntilMonotonic(MonotonicMicros() + micros);
    }
}

void NetworkLine::Wait(std::int64_t micros) {
    WaitPrecise(micros);
}

} // namespace talisk::io
