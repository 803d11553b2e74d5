// The longest texts the project file's text fields hold. The file refuses a
// longer text when it is saved, so whatever edits the model keeps within them.
#pragma once

#include <QString>

namespace ksv {

inline constexpr int kNameFieldLength = 255;     // Typ, Firm, Name, Text, Description, FontName
inline constexpr int kSettingsFieldLength = 24;  // Settings
inline constexpr int kCommandFieldLength = 8;    // Command
inline constexpr int kCorrectorFieldLength = 18; // Corrector
inline constexpr int kDeviceNumFieldLength = 20; // DeviceNum

// Characters of a text as the file counts them (a character beyond the basic
// plane counts once).
inline bool FitsField(const QString& text, int length) {
    return text.toUcs4().size() <= length;
}

} // namespace ksv
