#pragma once

// The floor a client of the simulator pays for one exchange: the simulator's
// pseudo-terminal opened in raw mode, the request written in one go and the answer read
// as it arrives until its CR, with nothing else around it (no retries, no time-out
// handling beyond a bound, no port bookkeeping). The benchmarks set the library against
// it on the same simulator in the same run.
//
//   BarePtyClient bare(sim.ptyPath(1));
//   std::string answer;
//   bool ok = bare.Exchange("#HGHGONOKVKHN\r", answer);

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

class BarePtyClient {
public:
    explicit BarePtyClient(const std::string& path)
        : fd_(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        termios raw{};
        if (fd_ < 0 || ::tcgetattr(fd_, &raw) != 0) {
            Close();
            return;
        }
        ::cfmakeraw(&raw);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        if (::tcsetattr(fd_, TCSANOW, &raw) != 0) {
            Close();
        }
    }
    ~BarePtyClient() { Close(); }
    BarePtyClient(const BarePtyClient&) = delete;
    BarePtyClient& operator=(const BarePtyClient&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    // Sends the request and collects the answer up to and including its CR; false when the
    // line fails or no CR comes within the bound.
    bool Exchange(std::string_view request, std::string& answer, int boundMs = 1000) const {
        answer.clear();
        if (::write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
            return false;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
        char buffer[64];
        while (answer.empty() || answer.back() != '\r') {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) < 0) {
                return false;
            }
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0) {
                answer.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return true;
    }

private:
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

    int fd_ = -1;
};
