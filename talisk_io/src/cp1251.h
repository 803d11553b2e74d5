#pragma once

// Code page 1251, the encoding of every text that crosses the library's interface
// (parameter names, error texts). The library keeps its own texts in UTF-8 and
// converts them here, in one place.

#include <string>
#include <string_view>

namespace talisk::io {

// Characters without a cp1251 form become '?'; malformed UTF-8 bytes likewise.
std::string Utf8ToCp1251(std::string_view utf8);
std::string Cp1251ToUtf8(std::string_view cp1251);

} // namespace talisk::io
