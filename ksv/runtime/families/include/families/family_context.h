// What a family read routine asks of the run while it polls one device.
#pragma once

#include <QString>

#include <vector>

namespace ksv::families {

// The family painters of the device overlays; each takes the device index.
class DevicePainter {
public:
    virtual ~DevicePainter() = default;
    virtual void PaintGL_66(int device, const QString& text) = 0;
    virtual void Paint50(int device, const QString& text) = 0;
    virtual void PaintWF3(int device, const QString& text) = 0;
    virtual void PaintJE5(int device, const QString& text) = 0;
    virtual void PaintNK(int device, const std::vector<float>& values) = 0;
    // marker "X": busy port; any other: the device does not answer.
    virtual void PaintGL_66_Off(int device, const QString& marker) = 0;
};

class FamilyContext : public DevicePainter {
public:
    // The run flags (pumping events first where the caller runs on the UI thread);
    // false makes a multi-channel routine return at once. May be asked from the
    // polling thread while another thread sets the flags.
    virtual bool KeepPolling() = 0;
    virtual QString StatusText() = 0;
    virtual void SetStatusText(const QString& text) = 0;
    // The post-poll handler: text as stored in LastValues, raw readings before the
    // correction factor (0 for values not read).
    virtual void Sbros_66(int device, const QString& text, const std::vector<float>& raw) = 0;
    // The device's new LastValues.
    virtual void StoreLastValues(int device, const QString& text) = 0;
    // Whether the device's port (COM number) opened; when not, the library's reason (the
    // device path from the port map and the system's cause, one finding per line; "" when
    // the library cannot tell). Called after every open attempt, before the markers.
    virtual void PortOpenResult(int port, bool opened, const QString& diagnosis) = 0;
};

} // namespace ksv::families
