/*
 * Holds an error's number, source and description; the base class copies the text before the
 * member takes it.
 */
#include "device_access/device_access_error.h"

#include <utility>

namespace ksv {

DeviceAccessError::DeviceAccessError(std::uint32_t number, QString source, QString description)
    : std::runtime_error(description.toStdString()), number_(number), source_(std::move(source)),
      description_(std::move(description)) {}

} // namespace ksv
