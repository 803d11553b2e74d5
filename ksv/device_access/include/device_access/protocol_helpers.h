// The program's own protocol arithmetic on texts (used by the device dialog
// without calling the library) and two small general routines.
//
// A bit string is a text of "0" and "1", most significant bit first, eight
// characters per byte; bytes are code page 1251 codes (StringToCp1251 turns
// a text into them).
#pragma once

#include <QByteArray>
#include <QString>

namespace ksv {

// Eight bits per byte, bit 7 first; "" for no bytes.
QString BytesToBits(const QByteArray& bytes);

// Groups of eight bits back to bytes ("1" counts 1, anything else 0);
// "" when the length is not a multiple of 8.
QByteArray BitsToBytes(const QString& bits);

// The protocol's 16-bit CRC (polynomial 0x8F57, register starting at 0) over the
// bits of the bytes: all eight bits when bitsPerCharacter is not 7, bits 6..0 when
// it is 7. Two bytes, high byte first; "" for no bytes. With 8 bits it is the frame
// CRC, with 7 bits over a name's stored codes it is the name hash.
QByteArray BitStringCrc(const QByteArray& bytes, int bitsPerCharacter);

// True when the path names an existing file or folder.
bool FileExists(const QString& path);

// The notice shown by commands that are not finished yet (Test, Print, the
// Paste items): a beep and a modal box with these texts and the critical icon.
inline constexpr char16_t kUnfinishedNoticeText[] =
    u"Данная подсистема находится в стадии отладки.";
inline constexpr char16_t kNoticeTitle[] = u"ВНИМАНИЕ!";

// The window side implements this; headless code only asks for the notice.
class UnfinishedNotifier {
public:
    virtual ~UnfinishedNotifier() = default;
    virtual void ShowUnfinishedNotice() = 0;
};

} // namespace ksv
