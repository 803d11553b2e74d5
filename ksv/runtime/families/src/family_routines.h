// The family read routines behind ConnectDevice. Each polls one device through
// its own TaliskIO instance and reports through the context only.
#pragma once

#include "families/family_context.h"

#include <device_access/taliskio.h>
#include <project/project_model.h>

#include <QString>

#include <cstdint>

namespace ksv::families {

// One poll of one device: its record, its interface's settings and the tools.
struct DevicePoll {
    const ObjectRecord& Device;
    int Index = 0;                  // in the object list
    std::int32_t Timeout = 0;       // the interface's extra time-out
    std::int32_t InterfaceMode = 0; // the interface's converter mode
    double Corrector = 1.0;         // Corrector read as a number
    std::int32_t AddressType = 0;   // AddrType(AddrLen)
    FamilyContext& Context;
    TaliskIO& Io;
};

void ConnectGL_66New(DevicePoll& poll);
void ConnectXQ_6(DevicePoll& poll);
void ConnectGL61(DevicePoll& poll);
void ConnectLN7B(DevicePoll& poll);
void ConnectGL_80(DevicePoll& poll);
void ConnectGL_50(DevicePoll& poll);
void ConnectLN7(DevicePoll& poll);
void ConnectHD70_LN7B(DevicePoll& poll);
void ConnectJE_5(DevicePoll& poll);
void ConnectJE5New(DevicePoll& poll);
void ConnectWF_3(DevicePoll& poll);
void ConnectWF9(DevicePoll& poll);
void ConnectNK(DevicePoll& poll);
void ConnectQJ3M(DevicePoll& poll);
void ConnectQJ3T(DevicePoll& poll);
void ConnectQJ3H(DevicePoll& poll);
void ConnectBD2(DevicePoll& poll);
void ConnectQJ39(DevicePoll& poll);
void ConnectFL4x(DevicePoll& poll);

} // namespace ksv::families
