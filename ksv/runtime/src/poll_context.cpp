/*
 * Hands out the device families' connect routine as the function that polls one device.
 */
#include "runtime/poll_context.h"

#include <families/connect_device.h>

namespace ksv::runtime {

DevicePollFunction FamilyPoll() {
    return [](const ProjectModel& model, int device, PollContext& context) {
        return families::ConnectDevice(model, device, context);
    };
}

} // namespace ksv::runtime
