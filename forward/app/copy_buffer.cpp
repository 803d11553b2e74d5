/*
 * Encodes values as PostgreSQL binary COPY fields at the end of one byte string. The constructor
 * writes the header, then each row is a beginRow followed by exactly as many add calls as it
 * announced, and finish closes the stream. Fields carry a length before their bytes, and nothing
 * here checks the count, so callers must keep to it.
 */
#include "copy_buffer.h"

#include <QString>

#include <bit>
#include <cstring>

namespace forward {

namespace {

// Days from the Julian day number to PostgreSQL's epoch, 2000-01-01.
constexpr std::int64_t kPostgresEpochJulianDay = 2451545;

template <typename T> void appendBigEndian(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::little) {
        for (std::size_t i = 0; i < sizeof(T); ++i)
            out.push_back(bytes[sizeof(T) - 1 - i]);
    } else {
        out.append(bytes, sizeof(T));
    }
}

} // namespace

CopyBuffer::CopyBuffer() {
    // The length is given because the signature ends in a zero byte, which a plain C string append
    // would drop.
    data_.append("PGCOPY\n\377\r\n\0", 11);
    appendBigEndian<std::int32_t>(data_, 0); // flags
    appendBigEndian<std::int32_t>(data_, 0); // no header extension
}

void CopyBuffer::beginRow(int fields) {
    appendBigEndian<std::int16_t>(data_, static_cast<std::int16_t>(fields));
}

void CopyBuffer::addLength(std::int32_t length) {
    appendBigEndian<std::int32_t>(data_, length);
}

void CopyBuffer::addNull() {
    // Length -1 marks a null, with no bytes after it; an empty text has length 0.
    addLength(-1);
}

void CopyBuffer::addInt16(std::int16_t value) {
    addLength(2);
    appendBigEndian(data_, value);
}

void CopyBuffer::addInt64(std::int64_t value) {
    addLength(8);
    appendBigEndian(data_, value);
}

void CopyBuffer::addBool(bool value) {
    addLength(1);
    data_.push_back(value ? '\1' : '\0');
}

void CopyBuffer::addFloat(float value) {
    addLength(4);
    appendBigEndian(data_, std::bit_cast<std::uint32_t>(value));
}

void CopyBuffer::addText(QByteArrayView utf8) {
    // Text that is already acceptable is copied without a round trip through QString.
    if (utf8.isValidUtf8() &&
        std::memchr(utf8.data(), 0, static_cast<std::size_t>(utf8.size())) == nullptr) {
        addLength(static_cast<std::int32_t>(utf8.size()));
        data_.append(utf8.data(), static_cast<std::size_t>(utf8.size()));
        return;
    }
    QString text = QString::fromUtf8(utf8);
    text.remove(QChar(0));
    const QByteArray clean = text.toUtf8();
    addLength(static_cast<std::int32_t>(clean.size()));
    data_.append(clean.constData(), static_cast<std::size_t>(clean.size()));
}

void CopyBuffer::addDate(std::int64_t julianDay) {
    addLength(4);
    // Days since the epoch: Julian day 2451546, 2000-01-02, becomes 1.
    appendBigEndian<std::int32_t>(data_,
                                  static_cast<std::int32_t>(julianDay - kPostgresEpochJulianDay));
}

void CopyBuffer::addTimeOfDay(int seconds) {
    addLength(8);
    // Microseconds, widened before multiplying: 3600 seconds give 3600000000, too large for 32
    // bits.
    appendBigEndian<std::int64_t>(data_, static_cast<std::int64_t>(seconds) * 1000000);
}

void CopyBuffer::finish() {
    appendBigEndian<std::int16_t>(data_, -1);
}

} // namespace forward
