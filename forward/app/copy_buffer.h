#pragma once

// Rows in PostgreSQL's binary COPY format, gathered in one buffer that the caller sends in
// pieces (PQputCopyData) and empties: memory stays at one piece however many rows go.

#include <QByteArrayView>

#include <cstdint>
#include <string>

namespace forward {

class CopyBuffer {
public:
    // Starts with the format's signature and header.
    CopyBuffer();

    void beginRow(int fields);
    void addNull();
    void addInt16(std::int16_t value);
    void addInt64(std::int64_t value);
    void addBool(bool value);
    void addFloat(float value);
    // UTF-8 text; bytes that are no valid UTF-8, and zero bytes, which the server refuses, are
    // replaced so one damaged text cannot stop a day's rows.
    void addText(QByteArrayView utf8);
    // A day as a Julian day number.
    void addDate(std::int64_t julianDay);
    void addTimeOfDay(int seconds);
    // The end of the data.
    void finish();

    const std::string& data() const { return data_; }
    std::size_t size() const { return data_.size(); }
    void clear() { data_.clear(); }

private:
    void addLength(std::int32_t length);
    std::string data_;
};

} // namespace forward
