// Known answers of the text-side protocol helpers and the code page table.
#include "device_access/cp1251.h"
#include "device_access/protocol_helpers.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ksv {
namespace {

// Takes ints because codes above 127 would be a narrowing error in a braced list where char is
// signed. The cast keeps the bit pattern.
QByteArray Bytes(std::initializer_list<int> codes) {
    QByteArray bytes;
    for (const int code : codes) {
        bytes.append(static_cast<char>(code));
    }
    return bytes;
}

// Bytes keep their order and each gives eight digits, leading zeros included: 0x01 0x80 becomes
// 00000001 followed by 10000000.
TEST(ProtocolHelpersTest, BytesToBitsWritesBit7First) {
    EXPECT_EQ(BytesToBits(Bytes({0xC0})), QStringLiteral("11000000"));
    EXPECT_EQ(BytesToBits(Bytes({0x01, 0x80})), QStringLiteral("0000000110000000"));
    EXPECT_EQ(BytesToBits({}), QString());
}

// Twelve digits give an empty result and not one and a half bytes. In the last case the eight
// characters read as 10101001, which is 0xA9.
TEST(ProtocolHelpersTest, BitsToBytesNeedsWholeBytes) {
    EXPECT_EQ(BitsToBytes(QStringLiteral("1100000000000001")), Bytes({0xC0, 0x01}));
    EXPECT_EQ(BitsToBytes(QStringLiteral("110000000000")), QByteArray());
    // Anything but "1" counts as 0.
    EXPECT_EQ(BitsToBytes(QStringLiteral("1x1.1 01")), Bytes({0xA9}));
}

// With seven bits per character four codes make 28 bits, so the CRC does not run over whole bytes.
// The hash of "rEAd", 87 84, is also the end of the first case's frame bytes. Empty input gives an
// empty result and not a start value.
TEST(ProtocolHelpersTest, BitStringCrcKnownAnswers) {
    struct Case {
        QByteArray input;
        int bitsPerCharacter;
        QByteArray crc;
    };
    const Case cases[] = {
        // CRC of the first example frame's bytes.
        {Bytes({0x10, 0x10, 0x87, 0x84}), 8, Bytes({0xF4, 0x17})},
        // Name hashes from the stored codes (seven bits each): "rEAd", "PV".
        {Bytes({54, 28, 20, 26}), 7, Bytes({0x87, 0x84})},
        {Bytes({50, 62, 78, 78}), 7, Bytes({0xB8, 0xDF})},
        {QByteArray("123456789"), 8, Bytes({0xB5, 0x81})},
        {QByteArray(), 8, QByteArray()},
        {QByteArray(), 7, QByteArray()},
    };
    // Hex texts are compared so that a failure prints readable bytes.
    for (const Case& c : cases) {
        EXPECT_EQ(BitStringCrc(c.input, c.bitsPerCharacter).toHex(), c.crc.toHex())
            << c.input.toHex().constData() << " n=" << c.bitsPerCharacter;
    }
    // Any n other than 7 takes all eight bits.
    EXPECT_EQ(BitStringCrc(Bytes({0x10, 0x10, 0x87, 0x84}), 0), Bytes({0xF4, 0x17}));
}

// Covers a name outside ASCII, a missing file in an existing folder and the empty path, which
// counts as not existing.
TEST(ProtocolHelpersTest, FileExistsForFilesAndFolders) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_TRUE(FileExists(folder.path()));
    QFile file(QDir(folder.path()).filePath(QStringLiteral("файл.ksv")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(FileExists(file.fileName()));
    EXPECT_FALSE(FileExists(QDir(folder.path()).filePath(QStringLiteral("нет.ksv"))));
    EXPECT_FALSE(FileExists(QString()));
}

// The round trip covers codes 1 to 255, even 0x98, to which Windows-1251 assigns no character. In
// the other direction the euro sign has the code 0x88, and a character without a code becomes a
// question mark.
TEST(Cp1251Test, KnownTextsAndEveryByteRoundTrips) {
    EXPECT_EQ(StringToCp1251(QStringLiteral("Устройство не отвечает")).toHex(' '),
              QByteArray("d3 f1 f2 f0 ee e9 f1 f2 e2 ee 20 ed e5 20 ee f2 e2 e5 f7 e0 e5 f2"));
    EXPECT_EQ(Cp1251ToString(Bytes({0xA8, 0xB8, 0xB9, 0xAB, 0xBB})), QStringLiteral("Ёё№«»"));
    QByteArray all;
    for (int code = 1; code < 256; ++code) {
        all.append(static_cast<char>(code));
    }
    EXPECT_EQ(StringToCp1251(Cp1251ToString(all)), all);
    EXPECT_EQ(StringToCp1251(QStringLiteral("a€中")), QByteArray("a\x88?"));
}

} // namespace
} // namespace ksv
