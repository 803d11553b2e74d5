/*
 * Checks the wire format from both ends: parameter names are packed and hashed, frames are built
 * and spelled as letters, and that text is scanned back into fields. A FrameBuffers object carries
 * the state of one exchange, so BuildFrame reads its data and records the request hash, and
 * FrameScanner compares an answer with that hash. The scanner also keeps its progress there, which
 * lets text arrive in pieces but means a second answer needs ResetAnswer or a new object first.
 * Most round trips feed the builder's own text to the scanner, while literal bytes pin the format
 * itself.
 */
#include "codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talisk::io {
namespace {

// Copies just the first frameByteCount bytes, so the unused tail of the buffer cannot affect a
// comparison.
std::vector<std::uint8_t> Bytes(const FrameBuffers& b) {
    return {b.frame.begin(), b.frame.begin() + b.frameByteCount};
}

std::string TextOut(const FrameBuffers& b) {
    return {b.textOut.data(), static_cast<std::size_t>(b.textOutLength)};
}

RxStatus Scan(FrameBuffers& b, const std::string& text) {
    return FrameScanner(b, text.data(), text.size());
}

struct HashCase {
    const char* name;
    std::uint16_t hash;
};

// Case is folded before hashing: "dprc" and "Dprc" share 0x6815. A dot does count, as the next
// tests on stored bytes show.
TEST(NameHash, KnownValues) {
    const HashCase cases[] = {
        {"rEAd", 0x8784}, {"PV", 0xB8DF},   {"r.Cn", 0x2D26}, {"DTMR", 0xE69C},  {"CSET", 0x5E09},
        {"RTC", 0xFA30},  {"dprc", 0x6815}, {"Dprc", 0x6815}, {"N.err", 0x0233},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameHash(c.name), c.hash) << c.name;
    }
}

// Short names are padded to four characters with spaces, so "PV" and "PV  " must hash alike.
TEST(NameHash, PaddingAndLongNames) {
    EXPECT_EQ(NameHash("PV"), NameHash("PV  "));
    EXPECT_EQ(NameHash("READ"), NameHash("rEAd"));
    // Every character enters the hash, not only the first four.
    EXPECT_NE(NameHash("rEAdX"), NameHash("rEAdY"));
    EXPECT_NE(NameHash("rEAdX"), NameHash("rEAd"));
}

// Zero doubles as the result for a name that cannot be encoded: a leading or doubled dot, a space
// inside the name, a character outside the alphabet, or more than 32 characters. Trailing spaces
// are accepted because they equal the padding.
TEST(NameHash, NamesThatDoNotEncodeHashToZero) {
    for (const char* bad : {".PV", "P..V", "P V", "P*V", "\xD0\xBF"}) {
        EXPECT_EQ(NameHash(bad), 0) << bad;
    }
    EXPECT_EQ(NameHash(std::string(33, 'A')), 0);
    EXPECT_NE(NameHash(std::string(32, 'A')), 0);
    EXPECT_NE(NameHash("PV  "), 0);
}

// A stored byte is twice the character's index, plus one when a dot follows, so a dot takes no
// byte of its own. In "r.Cn", r has index 27 and gives 27*2+1 = 55, C gives 12*2 = 24, n gives
// 23*2 = 46, and the missing fourth place is filled with a space, 39*2 = 78.
TEST(EncodeName, StoredBytes) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"rEAd", {54, 28, 20, 26}}, {"r.Cn", {55, 24, 46, 78}},  {"in.u1", {36, 47, 60, 2}},
        {"PV", {50, 62, 78, 78}},   {"PV.Pr", {50, 63, 50, 54}}, {"-_/9", {72, 74, 76, 18}},
    };
    for (const auto& c : cases) {
        const auto encoded = EncodeName(c.name);
        // Stops here on a name that fails to encode, since the next statement dereferences the
        // result.
        ASSERT_TRUE(encoded) << c.name;
        EXPECT_EQ(std::vector<std::uint8_t>(encoded->bytes.begin(),
                                            encoded->bytes.begin() + encoded->count),
                  c.bytes)
            << c.name;
    }
}

// Covers presence and length alone, with the same limit of 32 characters that NameHash applies. A
// name accepted here can still hash to zero.
TEST(IsAcceptableName, LengthAndPresence) {
    EXPECT_FALSE(IsAcceptableName(nullptr));
    EXPECT_FALSE(IsAcceptableName(""));
    EXPECT_TRUE(IsAcceptableName("A"));
    EXPECT_TRUE(IsAcceptableName(std::string(32, 'A').c_str()));
    EXPECT_FALSE(IsAcceptableName(std::string(33, 'A').c_str()));
    EXPECT_TRUE(IsAcceptableName("*bad*")); // the alphabet is not checked here
}

TEST(Crc16, TableAndCheckValue) {
    EXPECT_EQ(CrcTable()[0], 0x0000);
    EXPECT_EQ(CrcTable()[1], 0x8F57);
    EXPECT_EQ(CrcTable()[0x80], 0x943F);
    EXPECT_EQ(CrcTable()[0xFF], 0x182A);
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc16(digits, sizeof digits), 0xB581);
    // With no bytes to process the result is the starting value, 0.
    EXPECT_EQ(Crc16(digits, 0), 0);
}

// Bytes go out as address, flags, hash high byte first, then CRC. In the second byte 0x10 is the
// request bit and the low four bits, 0 here, are the data length. Each byte becomes two letters,
// high half first, with G for 0 up to V for 15: 0x87 is "ON". '#' and a carriage return enclose
// them.
TEST(BuildFrame, ReadRequestWithoutData) {
    FrameBuffers b;
    BuildFrame(b, NameHash("rEAd"), true, 16, 0);
    EXPECT_EQ(Bytes(b), (std::vector<std::uint8_t>{0x10, 0x10, 0x87, 0x84, 0xF4, 0x17}));
    EXPECT_EQ(TextOut(b), "#HGHGONOKVKHN\r");
    EXPECT_EQ(b.requestHash, 0x8784);
}

// The data is placed in the buffers before the call, because BuildFrame takes it and its length
// from there. The second byte is 0x02: request bit clear, two data bytes.
TEST(BuildFrame, WriteRequestWithData) {
    FrameBuffers b;
    b.data[0] = 0x00;
    b.data[1] = 0x01;
    b.dataLength = 2;
    BuildFrame(b, NameHash("r.Cn"), false, 3, 0);
    EXPECT_EQ(Bytes(b),
              (std::vector<std::uint8_t>{0x03, 0x02, 0x2D, 0x26, 0x00, 0x01, 0xB6, 0x97}));
    EXPECT_EQ(TextOut(b), "#GJGIITIMGGGHRMPN\r");
    EXPECT_EQ(EncodeFrameText(NameHash("r.Cn"), false, 3, 0, b.data.data(), 2), TextOut(b));
}

// An 11-bit address puts its upper eight bits in the first byte and its lower three in the top
// bits of the second. 1000 is 125*8+0, giving 125 and 0; 2047 is 255*8+7, giving 0xFF and 0xE0.
TEST(BuildFrame, ElevenBitAddresses) {
    FrameBuffers b;
    BuildFrame(b, 0x1234, true, 1000, 1);
    EXPECT_EQ(b.frame[0], 125);
    EXPECT_EQ(b.frame[1] & 0xE0, 0);
    // Low bits 0: indistinguishable from the 8-bit address 125.
    FrameBuffers answer;
    answer.requestHash = 0x1234;
    ASSERT_EQ(Scan(answer, TextOut(b)), RxOk);
    EXPECT_EQ(answer.address, 125);

    BuildFrame(b, 0x1234, false, 2047, 1);
    EXPECT_EQ(b.frame[0], 0xFF);
    EXPECT_EQ(b.frame[1], 0xE0);
    // Clears the previous answer but keeps requestHash, without which the next scan would not
    // match 0x1234.
    answer.ResetAnswer();
    ASSERT_EQ(Scan(answer, TextOut(b)), RxOk);
    EXPECT_EQ(answer.address, 2047);
    EXPECT_EQ(answer.requestBit, 0);
}

// The length field has four bits, so 15 data bytes are the limit. With two header, two hash and
// two CRC bytes that makes 21 bytes, or 42 letters, and 44 characters with both markers.
TEST(BuildFrame, FullDataFieldGivesLongestText) {
    FrameBuffers b;
    for (int i = 0; i < kMaxDataLength; ++i) {
        b.data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 17);
    }
    b.dataLength = kMaxDataLength;
    BuildFrame(b, 0xABCD, true, 7, 0);
    EXPECT_EQ(b.textOutLength, kMaxFrameText);

    FrameBuffers answer;
    answer.requestHash = 0xABCD;
    EXPECT_EQ(Scan(answer, TextOut(b)), RxOk);
    EXPECT_EQ(answer.dataLength, kMaxDataLength);
    EXPECT_EQ(answer.data, b.data);
}

struct ScanCase {
    const char* label;
    std::string text;
    RxStatus status;
};

std::string Answer(std::uint16_t hash, std::vector<std::uint8_t> data) {
    return EncodeFrameText(hash, false, 16, 0, data.data(), static_cast<int>(data.size()));
}

TEST(FrameScanner, StatusOfWholeTexts) {
    const std::uint16_t h = NameHash("rEAd");
    std::string badCrc = Answer(h, {1, 2, 3});
    // Alters the last CRC letter, just before the carriage return, to a different valid letter.
    // The text stays well formed and the failure can come from nothing but the checksum.
    badCrc[badCrc.size() - 2] = badCrc[badCrc.size() - 2] == 'G' ? 'H' : 'G';
    std::string badLength = Answer(h, {1, 2, 3});
    // Index 4 is the low half of the second byte. The CRC is left as it was, yet the length
    // mismatch is what gets reported.
    badLength[4] = 'K'; // declares 4 data bytes, carries 3
    const ScanCase cases[] = {
        {"ok", Answer(h, {1, 2, 3}), RxOk},
        {"device error", Answer(kDeviceErrorHash, {40}), RxDeviceError},
        {"other hash", Answer(0x1111, {}), RxHashMismatch},
        {"crc", badCrc, RxBadCrc},
        {"length", badLength, RxBadLength},
        {"no start", "XHGHGONOKVKHN\r", RxNoStart},
        {"bad char", "#HGHGONOKVKHa\r", RxBadChar},
        {"odd count", "#HGHGONOKVKHNG\r", RxBadSize},
        {"too short", "#HGHG\r", RxBadSize},
        {"end at once", "#\r", RxBadSize},
        {"incomplete", "#HGHGONOK", RxIncomplete},
    };
    for (const auto& c : cases) {
        // New buffers per case, because the scanner continues from whatever recvCount it finds.
        FrameBuffers b;
        b.requestHash = h;
        EXPECT_EQ(Scan(b, c.text), c.status) << c.label;
    }
}

TEST(FrameScanner, FortyFourCharactersWithoutEndAreBadSize) {
    FrameBuffers b;
    std::string text = "#" + std::string(43, 'G');
    EXPECT_EQ(Scan(b, text), RxBadSize);
    EXPECT_EQ(b.recvCount, kMaxFrameText);
    // The 45th character, even an end marker, is never looked at.
    FrameBuffers c;
    EXPECT_EQ(Scan(c, text + "\r"), RxBadSize);
    EXPECT_EQ(c.recvCount, kMaxFrameText);
}

TEST(FrameScanner, IncrementalFeedAndBadCharPosition) {
    const std::uint16_t h = NameHash("rEAd");
    const std::string text = Answer(h, {1, 2, 3});
    FrameBuffers b;
    b.requestHash = h;
    // The cut after 14 characters falls inside a byte: '#' and 13 letters are six bytes and a
    // half. The full text is 1 + 9*2 + 1 = 20 characters.
    EXPECT_EQ(Scan(b, text.substr(0, 14)), RxIncomplete);
    EXPECT_EQ(Scan(b, text.substr(14)), RxOk);
    EXPECT_EQ(b.recvCount, 20);
    EXPECT_EQ(b.dataLength, 3);
    EXPECT_EQ(b.data[2], 3);

    FrameBuffers bad;
    EXPECT_EQ(Scan(bad, "#HG"), RxIncomplete);
    EXPECT_EQ(Scan(bad, "H!GG"), RxBadChar);
    EXPECT_EQ(bad.badChar, '!');
    // Positions count from zero at '#' and run on across calls: three characters came first, H is
    // at 3 and '!' at 4. The offending character is not added to recvCount.
    EXPECT_EQ(bad.badCharPosition, 4);
    EXPECT_EQ(bad.recvCount, 4);
}

TEST(ParseFrame, DecodedFieldsOfAnAnswer) {
    const std::uint8_t data[] = {0xDE, 0xAD};
    const std::string text = EncodeFrameText(0x4242, true, 0x5A, 0, data, 2);
    FrameBuffers b;
    b.requestHash = 0x4242;
    ASSERT_EQ(Scan(b, text), RxOk);
    EXPECT_EQ(b.address, 0x5A);
    EXPECT_EQ(b.requestBit, 1);
    EXPECT_EQ(b.hash, 0x4242);
    EXPECT_EQ(b.dataLength, 2);
    EXPECT_EQ(b.declaredCrc, b.computedCrc);
    EXPECT_EQ(b.frameByteCount, 8);
}

TEST(FrameBuffers, ResetClearsRequestAndAnswerFields) {
    FrameBuffers b;
    b.data[0] = 1;
    b.dataLength = 1;
    BuildFrame(b, 0x1111, true, 1, 0);
    // The status is ignored; this scan is here to fill the answer fields so that Reset has
    // something to clear.
    Scan(b, Answer(0x1111, {5}));
    b.Reset(true);
    EXPECT_EQ(b.dataLength, 0);
    EXPECT_EQ(b.requestHash, 0);
    EXPECT_EQ(b.recvCount, 0);
    EXPECT_EQ(b.hash, 0);
    EXPECT_EQ(b.address, 0);
    EXPECT_EQ(b.recvText[0], 0);
}

} // namespace
} // namespace talisk::io
