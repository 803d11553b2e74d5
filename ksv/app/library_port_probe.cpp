/*
 * Answers port questions by handing them to the device library's wrapper, keeping no state.
 */
#include "library_port_probe.h"

#include "device_access/taliskio.h"

namespace ksv {

bool LibraryPortProbe::canOpen(int portNumber) {
    return TaliskIO::CanOpenPort(portNumber);
}

QString LibraryPortProbe::Unavailable() {
    return TaliskLibrary::Default().LoadError();
}

} // namespace ksv
