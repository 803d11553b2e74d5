/*
 * Drives an Ln7Converter with raw request bytes and checks what comes back. Without a fault each
 * byte is echoed; 0x71 also gets the handshake 0x55, after which a size code and a command fetch a
 * data block closed by a checksum. send() passes bytes and collects the answer, readBlock() runs
 * the whole transaction on top of it, and the converter keeps its place in that sequence between
 * calls. load() must come first.
 */
#include "ln7_converter.h"
#include "sim_test_helpers.h"
#include "value_codec.h"

#include <gtest/gtest.h>

#include <memory>

namespace talisk::sim {
namespace {

using testing_support::Bytes;
using testing_support::CapturingSink;
using testing_support::FakeClock;
using testing_support::ParseOrFail;

class Ln7ConverterTest : public testing::Test {
protected:
    void load(const std::string& text) {
        config_ = ParseOrFail("[converter]\nport = COM3\n" + text);
        converter_ =
            std::make_unique<Ln7Converter>(config_.converters.at(0), clock_, TraceFunction{});
    }

    // Sends bytes as the library does and returns all that came back (echo included).
    std::vector<std::uint8_t> send(const std::vector<std::uint8_t>& bytes) {
        // The sink is new for each call while the converter is not, so a transaction can be split
        // over several sends.
        CapturingSink sink;
        for (const auto byte : bytes)
            converter_->onByte(byte, sink);
        return Bytes(sink.sent);
    }

    // A whole block transaction; returns the block's data bytes after checking the echo,
    // the handshake and the checksum.
    std::vector<std::uint8_t> readBlock(std::uint8_t sizeCode, std::uint8_t command) {
        EXPECT_EQ(send({0x71}), (std::vector<std::uint8_t>{0x71, 0x55}));
        const auto answer = send({sizeCode, command});
        const std::size_t size = sizeCode == 3 ? 16 : 32;
        EXPECT_EQ(answer.size(), 2 + size + 1);
        // Repeats the size check because EXPECT does not stop and an ASSERT cannot return from a
        // non-void function. Size code 3 gives 2 echoed bytes, 16 of data and 1 checksum, 19 in
        // all.
        if (answer.size() != 2 + size + 1)
            return {};
        EXPECT_EQ(answer[0], sizeCode);
        EXPECT_EQ(answer[1], command);
        const std::vector<std::uint8_t> data(answer.begin() + 2, answer.end() - 1);
        EXPECT_EQ(answer.back(), io::ln7Checksum(data));
        return data;
    }

    FakeClock clock_;
    SimConfig config_;
    std::unique_ptr<Ln7Converter> converter_;
};

TEST_F(Ln7ConverterTest, EchoesEveryByte) {
    load("family = gl41\n");
    EXPECT_EQ(send({0x01, 0xFE, 0x33}), (std::vector<std::uint8_t>{0x01, 0xFE, 0x33}));
}

TEST_F(Ln7ConverterTest, Gl41MeasurementBlock) {
    load("family = gl41\nvalue = 1 value=25\nvalue = 2 value=-200\nvalue = 3 invalid\n"
         "value = 8 value=1234\n");
    const auto block = readBlock(3, 0xA0);
    ASSERT_EQ(block.size(), 16u);
    // 25 is held in tenths, 250 or 0x00FA. Output n is word n - 1 in this block, and output 8 is a
    // plain number without the scaling.
    EXPECT_EQ(io::ln7Word(block, 0), 0x00FA);
    EXPECT_FLOAT_EQ(io::Tenths13(io::ln7Word(block, 1)), -200.0f);
    EXPECT_FLOAT_EQ(io::Tenths13(io::ln7Word(block, 2)), io::kLn7Invalid);
    EXPECT_FLOAT_EQ(io::Tenths13(io::ln7Word(block, 3)), 0.0f); // not configured
    EXPECT_EQ(io::ln7Word(block, 7), 1234);
}

TEST_F(Ln7ConverterTest, FamiliesPutTheirOutputsWhereTheReaderLooks) {
    struct Case {
        const char* family;
        int output;
        int word;
    };
    // Output n is not always word n - 1: gl42 skips word 11 before output 12, and gl43 puts
    // outputs 5 and 12 at word n + 3.
    for (const Case c : {Case{"gl42", 11, 10}, Case{"gl42", 12, 12}, Case{"gl43", 4, 3},
                         Case{"gl43", 5, 8}, Case{"gl43", 12, 15}}) {
        load(std::string("family = ") + c.family + "\nvalue = " + std::to_string(c.output) +
             " value=12.3\n");
        const auto block = readBlock(4, 0xA0);
        ASSERT_EQ(block.size(), 32u);
        EXPECT_FLOAT_EQ(io::Tenths13(io::ln7Word(block, static_cast<std::size_t>(c.word))), 12.3f)
            << c.family << " output " << c.output;
    }
    load("family = gl44\nvalue = 16 value=-1\n");
    EXPECT_FLOAT_EQ(io::Scaled16(io::ln7Word(readBlock(4, 0xA0), 15), 10.0f), -1.0f);
}

TEST_F(Ln7ConverterTest, Zn20SettingBlockCarriesValuesAndDivisorCodes) {
    load("family = zn20-iu\ndecimals = 2\nvalue = 1 value=1.25\nvalue = 17 value=-3.5\n");
    const auto setting = readBlock(4, 0xC0);
    ASSERT_EQ(setting.size(), 32u);
    for (int channel = 0; channel < 8; ++channel) {
        // The codes start at byte 16, and channel ^ 1 swaps the two bytes of each word: channel 0
        // is at byte 17, channel 1 at byte 16.
        const int code = setting[static_cast<std::size_t>(16 + (channel ^ 1))];
        EXPECT_EQ(code, 3); // divisor 10^(5 - 3) = 100
    }
    // Output 17 is word 0 of the 0xC0 block and, for zn20-res below, output 20 its word 3. With
    // divisor 100, -3.5 is held as -350.
    EXPECT_FLOAT_EQ(io::Scaled16(io::ln7Word(setting, 0), 100.0f), -3.5f);
    EXPECT_FLOAT_EQ(io::Scaled16(io::ln7Word(readBlock(4, 0xA0), 0), 100.0f), 1.25f);

    load("family = zn20-trp\ndecimals = 1\n");
    EXPECT_EQ(readBlock(4, 0xC0)[16], 4); // divisor 10
    load("family = zn20-res\nvalue = 20 value=7.5\n");
    EXPECT_FLOAT_EQ(io::Scaled16(io::ln7Word(readBlock(3, 0xC0), 3), 10.0f), 7.5f);
}

TEST_F(Ln7ConverterTest, Hd70ReadAnswersFourValues) {
    load("family = hd70\nvalue = 1 value=100\nvalue = 2 value=-100\nvalue = 3 invalid\n"
         "value = 4 value=21.5\n");
    const auto answer = send({0x55});
    ASSERT_EQ(answer.size(), 13u);
    EXPECT_EQ(answer[0], 0x55);
    const auto value = [&](int i) {
        // One echo byte, then three bytes a value: value(3) starts at byte 10 and ends the 13-byte
        // answer.
        const std::size_t at = 1 + 3 * static_cast<std::size_t>(i);
        return io::Hd70Float(answer[at], answer[at + 1], answer[at + 2]);
    };
    EXPECT_FLOAT_EQ(value(0), 100.0f);
    EXPECT_FLOAT_EQ(value(1), -100.0f);
    EXPECT_FLOAT_EQ(value(2), io::kLn7Invalid);
    EXPECT_FLOAT_EQ(value(3), 21.5f);
}

TEST_F(Ln7ConverterTest, OtherFamiliesOnlyEchoTheHd70Read) {
    load("family = gl41\n");
    EXPECT_EQ(send({0x55}), std::vector<std::uint8_t>{0x55});
}

TEST_F(Ln7ConverterTest, AnAbandonedRequestDoesNotSwallowTheNextHandshake) {
    load("family = gl41\nvalue = 1 value=25\n");
    // The converter now waits for a size code, but readBlock() starts with another 0x71, which has
    // to count as a new handshake.
    EXPECT_EQ(send({0x71}), (std::vector<std::uint8_t>{0x71, 0x55}));
    EXPECT_EQ(io::ln7Word(readBlock(3, 0xA0), 0), 0x00FA);
}

TEST_F(Ln7ConverterTest, UnknownBlockRequestsGetOnlyTheirEcho) {
    load("family = gl41\n");
    send({0x71});
    EXPECT_EQ(send({0x05, 0xA0}), (std::vector<std::uint8_t>{0x05, 0xA0}));
}

TEST_F(Ln7ConverterTest, InjectedFaults) {
    load("family = gl41\nfault = bad-echo\n");
    // The echo has all its bits inverted, 0x71 to 0x8E, while the handshake stays right.
    EXPECT_EQ(send({0x71}), (std::vector<std::uint8_t>{0x8E, 0x55}));

    load("family = gl41\nfault = bad-handshake\n");
    EXPECT_EQ(send({0x71}), (std::vector<std::uint8_t>{0x71, 0x00}));

    load("family = gl41\nfault = silent\n");
    EXPECT_TRUE(send({0x71, 0x03, 0xA0}).empty());

    // times=1 is used up by the block and not by the handshake before it, which has no checksum.
    load("family = gl41\nfault = bad-checksum times=1\n");
    send({0x71});
    const auto bad = send({0x03, 0xA0});
    ASSERT_EQ(bad.size(), 19u);
    EXPECT_NE(bad.back(),
              io::ln7Checksum(std::vector<std::uint8_t>(bad.begin() + 2, bad.end() - 1)));
    readBlock(3, 0xA0); // the second transaction is sound again
}

TEST_F(Ln7ConverterTest, DelayHoldsTheAnswerButNotTheEcho) {
    load("family = gl41\ndelay = 300\n");
    CapturingSink sink;
    converter_->onByte(0x71, sink);
    // One entry per send: the echo at once, the handshake after 300.
    EXPECT_EQ(sink.delays, (std::vector<int>{0, 300}));
}

} // namespace
} // namespace talisk::sim
