// Device polls: ConnectDevice and the nineteen family read routines.
//
// API used by the run loop (stable):
//
//   QString ConnectDevice(const ProjectModel& model, int device, FamilyContext& context,
//                         const TaliskLibrary& library = TaliskLibrary::Default());
//
// Inputs: the project (read only: the device's Typ, Num, NumPort, Settings, Addr,
//   AddrLen, Command, MaxChannel, Channel, Corrector and its interface record's
//   Timeout and InterfaceMode) and the device's index in model.Objects.
// Output: "" when the poll ran (whatever the device answered), otherwise the error
//   that ends the run: "ConnectDevice: неизвестный тип прибора." for a type key
//   outside the dispatch table, or the text of an error raised by the device
//   access layer (library missing, second open).
// Effects go only through the context, in this order for a completed poll:
//   SetStatusText (per channel, multi-channel families only), Sbros_66, one painter,
//   SetStatusText (restoring the text it found), StoreLastValues. The model is
//   never written. A busy port gives PaintGL_66_Off("X") and StoreLastValues("X");
//   a silent device PaintGL_66_Off(" ") and StoreLastValues(" "); neither calls
//   Sbros_66.
// KeepPolling is asked before every channel of the multi-channel families
//   (GL-66 group, XQ-6 group, GL-61, LN7B, GL-80 group, the IEEE32 group). When it
//   answers false the routine returns at once: no Sbros_66, no painter, no
//   StoreLastValues, the status text is left as it is. The channel being read when
//   a pause or stop is requested is finished first, so the request takes effect at
//   the next channel. The single and fixed-layout families do not ask.
// Threads: everything runs on the calling thread, including the blocking library
//   calls (up to about 0.7 s per silent read); the library keeps the open port per
//   thread, so one poll must stay on one thread. Call it from the I/O thread and
//   forward the context's calls to the UI thread there.
// The run loop sets LastPollTime itself after ConnectDevice returns.
#pragma once

#include "families/family_context.h"

#include <device_access/talisk_library.h>
#include <project/project_model.h>

#include <QString>

namespace ksv::families {

// Error text of a type key outside the dispatch table (error number 0x80040021).
inline constexpr char16_t kUnknownDeviceTypeText[] = u"ConnectDevice: неизвестный тип прибора.";
inline constexpr std::uint32_t kErrorUnknownDeviceType = 0x80040000U + 33U;

// Polls device `device` of `model` with the routine of its family (see above).
QString ConnectDevice(const ProjectModel& model, int device, FamilyContext& context,
                      const TaliskLibrary& library = TaliskLibrary::Default());

// True when the dispatch table has a routine for the type key.
bool IsPolledDeviceType(const QString& typ);

// The overlay painter a family routine draws a device's values with (so the
// scheme can draw stored values again as the last poll drew them).
enum class ValuePainter {
    None,           // no family polls the type
    MultiValue,     // PaintGL_66
    SingleValue,    // Paint50
    Counter,        // PaintWF3
    ValveMonitor,   // PaintJE5
    DiscreteInputs, // PaintNK
};
ValuePainter ValuePainterOf(const QString& typ, int maxChannel);

} // namespace ksv::families
