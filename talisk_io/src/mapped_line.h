#pragma once

// The line behind a port map entry: a TermiosLine for a device path, a NetworkLine for a
// serial device server ("tcp:..." or "rfc2217:...", network_address.h). The kind is
// chosen at each Open; every other call goes to the line opened.

#include "line.h"

#include <memory>

namespace talisk::io {

class MappedLine final : public Line {
public:
    bool Open(const std::string& entry) override;
    void Close() override;
    bool IsOpen() const override { return line_ && line_->IsOpen(); }
    bool Configure(const LineSettings& settings) override { return Use().Configure(settings); }
    bool Write(const std::uint8_t* bytes, std::size_t count) override {
        return Use().Write(bytes, count);
    }
    int Read(std::uint8_t* buffer, std::size_t want, const ReadTimeouts& timeouts) override {
        return Use().Read(buffer, want, timeouts);
    }
    bool Purge() override { return Use().Purge(); }
    bool Drain() override { return Use().Drain(); }
    bool SetRts(bool raised) override { return Use().SetRts(raised); }
    bool SetDtr(bool raised) override { return Use().SetDtr(raised); }
    bool EnableDriverRtsKeying(std::uint32_t leadMicros) override {
        return Use().EnableDriverRtsKeying(leadMicros);
    }
    int LastError() const override { return line_ ? line_->LastError() : 0; }
    std::string FailureText() const override { return line_ ? line_->FailureText() : ""; }
    std::int64_t NowMicros() override { return Use().NowMicros(); }
    void Sleep(std::int64_t micros) override { Use().Sleep(micros); }
    void Wait(std::int64_t micros) override { Use().Wait(micros); }

private:
    // The line of the last Open; a device line before any (its calls fail with EBADF).
    Line& Use();

    std::unique_ptr<Line> line_;
    bool network_ = false;
};

} // namespace talisk::io
