#pragma once

#include "project/project_model.h"

#include <QString>

namespace ksv {

// Port detection through the device library: a COM port exists when the
// library can open it (the port map decides which device each COM number is).
class LibraryPortProbe : public PortProbe {
public:
    bool canOpen(int portNumber) override;

    // Why no port can be detected at all (the library did not load), or "".
    static QString Unavailable();
};

} // namespace ksv
