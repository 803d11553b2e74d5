#pragma once

// The QVariant kinds the engine takes as numbers when a field is written, so that
// callers preparing values can tell them apart the same way.

namespace dbengine {

// int, unsigned, short, long, long long (signed or unsigned) and the char kinds;
// bool is not one.
bool isIntegerKind(int typeId);
// float or double.
bool isFloatingKind(int typeId);

} // namespace dbengine
