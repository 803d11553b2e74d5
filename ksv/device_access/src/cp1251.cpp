#include "device_access/cp1251.h"

#include "cp1251.h"

namespace ksv {

// The one code page table lives with the library's protocol code; these adapt it to Qt.

QString Cp1251ToString(const QByteArray& bytes) {
    return QString::fromStdString(talisk::io::Cp1251ToUtf8(bytes.toStdString()));
}

QByteArray StringToCp1251(const QString& text) {
    return QByteArray::fromStdString(talisk::io::Utf8ToCp1251(text.toStdString()));
}

} // namespace ksv
