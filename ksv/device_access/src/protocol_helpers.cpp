/*
 * Computes a 16-bit CRC on strings of '0' and '1' characters and tests whether a path exists.
 * BitStringCrc expands its input with BytesToBits, keeps the register as a 16-character string and
 * packs it with BitsToBytes. Both conversions put the highest bit first.
 */
#include "device_access/protocol_helpers.h"

#include <QFileInfo>

namespace ksv {

namespace {

constexpr char kPolynomialBits[] = "1000111101010111"; // 0x8F57

} // namespace

QString BytesToBits(const QByteArray& bytes) {
    QString bits;
    bits.reserve(bytes.size() * 8);
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        for (int bit = 7; bit >= 0; --bit) {
            bits.append(((code >> bit) & 1U) != 0 ? QLatin1Char('1') : QLatin1Char('0'));
        }
    }
    return bits;
}

QByteArray BitsToBytes(const QString& bits) {
    // Only whole bytes are packed: 12 characters give an empty array.
    if (bits.size() % 8 != 0) {
        return {};
    }
    QByteArray bytes;
    bytes.reserve(bits.size() / 8);
    for (qsizetype start = 0; start < bits.size(); start += 8) {
        unsigned code = 0;
        for (qsizetype i = 0; i < 8; ++i) {
            code = (code << 1U) | (bits[start + i] == QLatin1Char('1') ? 1U : 0U);
        }
        bytes.append(static_cast<char>(code));
    }
    return bytes;
}

QByteArray BitStringCrc(const QByteArray& bytes, int bitsPerCharacter) {
    if (bytes.isEmpty()) {
        return {};
    }
    const QString polynomial = QLatin1String(kPolynomialBits);
    QString crc(16, QLatin1Char('0'));
    const QString bits = BytesToBits(bytes);
    for (qsizetype start = 0; start < bits.size(); start += 8) {
        // With 7 bits per character the top bit of each byte is left out.
        const qsizetype first = bitsPerCharacter == 7 ? start + 1 : start;
        for (qsizetype i = first; i < start + 8; ++i) {
            const bool feedback = (bits[i] == QLatin1Char('1')) != (crc[0] == QLatin1Char('1'));
            crc = crc.mid(1) + QLatin1Char('0');
            if (feedback) {
                for (qsizetype j = 0; j < crc.size(); ++j) {
                    // An XOR with the polynomial, digit by digit. For the single byte 0x01 only
                    // the last bit feeds back, so the result is 8F 57.
                    crc[j] = crc[j] == polynomial[j] ? QLatin1Char('0') : QLatin1Char('1');
                }
            }
        }
    }
    return BitsToBytes(crc);
}

bool FileExists(const QString& path) {
    return !path.isEmpty() && QFileInfo::exists(path);
}

} // namespace ksv
