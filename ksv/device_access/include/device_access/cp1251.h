// Code page 1251 at the device library's boundary: parameter names go out and
// error texts come back in it.
#pragma once

#include <QByteArray>
#include <QString>

namespace ksv {

// Decodes code page 1251 bytes (stops at nothing; pass the bytes before a terminator).
QString Cp1251ToString(const QByteArray& bytes);

// Encodes text as code page 1251; a character the code page lacks becomes "?".
QByteArray StringToCp1251(const QString& text);

} // namespace ksv
