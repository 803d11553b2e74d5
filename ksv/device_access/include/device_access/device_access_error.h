// The error a device-access or dispatch routine raises: a number, the routine
// that raised it and a description for the operator.
#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace ksv {

// Application-defined errors are numbered from this base.
inline constexpr std::uint32_t kApplicationErrorBase = 0x80040000U;

// A second open on an instance that already has a port open.
inline constexpr std::uint32_t kErrorPortAlreadyOpen = kApplicationErrorBase + 777U;
// The device library file could not be loaded.
inline constexpr std::uint32_t kErrorLibraryNotLoaded = 48U;
// The device library lacks a function the program calls.
inline constexpr std::uint32_t kErrorLibraryFunctionMissing = 453U;

class DeviceAccessError : public std::runtime_error {
public:
    DeviceAccessError(std::uint32_t number, QString source, QString description);

    std::uint32_t Number() const { return number_; }
    const QString& Source() const { return source_; }
    const QString& Description() const { return description_; }

private:
    std::uint32_t number_;
    QString source_;
    QString description_;
};

} // namespace ksv
