/*
 * Polls one device and turns its answer into display text, raw readings and a painter call.
 * Families read channel by channel describe themselves in a PerChannelPlan that RunPerChannel
 * carries out; the others make one bulk read and pass the result to Finish. Both forms report the
 * port opening first and replace the values with a marker when the port stays closed or the device
 * is silent. The shared state is the DevicePoll, which the lambdas capture by reference, so plans
 * are used only while the routine is running.
 */
#include "family_routines.h"

#include "families/connect_device.h"
#include "families/value_text.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace ksv::families {

namespace {

// Joined puts this only between values, while RunPerChannel, ConnectLN7 and ConnectNK put it after
// every value, so texts differ in whether they end with a CR.
const QChar kCr(u'\r');

// Value above which a reading of the LN7B HD-70 shows as not fitting: the
// single-precision number nearest 1e17.
constexpr double kHd70Overflow = 99999998430674940.0;

// Invalid reading of the LN7 converter.
constexpr float kConverterInvalid = -300.0F;

QString Text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

// The read status only tells that a read failed; the wording of the library's error description
// tells silence from other failures. Callers ask directly after the failed read, before any
// further call on Io.
bool DeviceIsSilent(TaliskIO& io) {
    return io.GetErrorDescription().contains(QString::fromUtf16(kDeviceNotAnsweringText));
}

QString Joined(const QStringList& texts) {
    return texts.join(kCr);
}

// With count 3, crAfterEach false gives "----\r----\r----" and true adds a final CR. The choice
// has to match the layout the family uses for good values.
QString Repeated(const char* text, int count, bool crAfterEach) {
    QString result;
    for (int i = 0; i < count; ++i) {
        result += Text(text);
        if (crAfterEach || i + 1 < count) {
            result += kCr;
        }
    }
    return result;
}

// A port that cannot be opened: the busy mark instead of values.
void StorePortBusy(DevicePoll& poll) {
    poll.Context.PaintGL_66_Off(poll.Index, Text(kPortBusyMarker));
    poll.Context.StoreLastValues(poll.Index, Text(kPortBusyMarker));
}

// After a failed read: true (and the "not found" mark stored) when the device
// does not answer at all.
bool StoredAsSilent(DevicePoll& poll) {
    // On false nothing has been painted or stored, and the caller goes on with unread marks and a
    // normal Finish.
    if (!DeviceIsSilent(poll.Io)) {
        return false;
    }
    poll.Context.PaintGL_66_Off(poll.Index, Text(kSilentDeviceMarker));
    poll.Context.StoreLastValues(poll.Index, Text(kSilentDeviceMarker));
    return true;
}

// Tells the run whether the device's port opened, and if not, why (asked at once: the
// library keeps the reason per thread until the next open).
bool ReportPortOpen(DevicePoll& poll, bool opened) {
    // Returns its argument so that callers can test the opening and report it in one expression.
    // The diagnosis is fetched only after a failure.
    poll.Context.PortOpenResult(poll.Device.NumPort, opened,
                                opened ? QString() : poll.Io.GetPortDiagnosis());
    return opened;
}

// Sets the interface's time-out and opens the port with the device's settings.
bool OpenSerial(DevicePoll& poll) {
    poll.Io.SetTimeout(poll.Timeout);
    // A negative result is a failed opening; zero and above count as open.
    return ReportPortOpen(poll,
                          poll.Io.OpenPortWithSettings(poll.Device.NumPort, poll.Device.Settings,
                                                       poll.InterfaceMode) >= 0);
}

// Common ending of the bulk families. The new text is stored last, so Sbros_66 and the painter run
// before the previous LastValues are replaced. The painter callback runs before this returns,
// which is why callers may capture their locals by reference.
void Finish(DevicePoll& poll, const QString& text, const std::vector<float>& raw,
            const std::function<void()>& paint) {
    poll.Context.Sbros_66(poll.Index, text, raw);
    paint();
    poll.Context.StoreLastValues(poll.Index, text);
}

// ---- per-channel skeleton ----

struct ChannelReading {
    // Set for every kind of failed read; RunPerChannel then finds out whether the device is silent
    // or just this channel is unreadable. Value is used only when this is false.
    bool Failed = false;
    float Value = 0.0F;
};

// What a per-channel family supplies to RunPerChannel. Read and Paint have no default and must be
// set, since calling an empty std::function throws.
struct PerChannelPlan {
    int ValueCount = 0;
    // Must be at least ValueCount, because reading i is written to raw[i] without a bounds check.
    int RawSize = 0;
    // Channel number shown in the status text for value i.
    std::function<int(int)> ShownChannel = [](int i) { return i + 1; };
    // Called once per value in ascending order. The library read that decides Failed must be its
    // last call, as the error description is examined right afterwards.
    std::function<ChannelReading(int)> Read;
    // With one value the text is that value's text without a CR.
    bool SingleValueWithoutCr = false;
    // Draws the device: the whole text, the last channel's text.
    std::function<void(const QString&, const QString&)> Paint;
};

// Reads the plan's values in turn and builds one text from them. Three endings share the tail
// below: the port is busy, the device is silent, or all values have been handled; a pause or stop
// leaves before it.
void RunPerChannel(DevicePoll& poll, const PerChannelPlan& plan) {
    FamilyContext& context = poll.Context;
    // Kept as the base for each channel's status and restored at the end. Building from this copy,
    // not from the current text, keeps the channel suffixes from piling up.
    const QString remembered = context.StatusText();
    QString text;
    // The lambda's result says whether the poll came to an end: true restores the status and
    // stores text, false returns without doing either.
    const bool completed = [&] {
        if (!OpenSerial(poll)) {
            text = Text(kPortBusyMarker);
            context.PaintGL_66_Off(poll.Index, text);
            return true;
        }
        // Starts at zero, so channels that fail keep 0; a negative RawSize is treated as an empty
        // vector.
        std::vector<float> raw(static_cast<std::size_t>(std::max(plan.RawSize, 0)), 0.0F);
        QString channelText;
        for (int i = 0; i < plan.ValueCount; ++i) {
            const QString status = remembered + QStringLiteral(" (канал ") +
                                   QString::number(plan.ShownChannel(i)) + QLatin1Char(')');
            if (context.StatusText() != status) {
                context.SetStatusText(status);
            }
            // Asked after the status has been set, so on a pause or stop the status names the
            // channel that was about to be read.
            if (!context.KeepPolling()) {
                return false;
            }
            const ChannelReading reading = plan.Read(i);
            if (reading.Failed) {
                // Silence at any channel drops the texts gathered so far: the marker replaces
                // them, the remaining channels are skipped, and Sbros_66 is not called.
                if (DeviceIsSilent(poll.Io)) {
                    text = Text(kSilentDeviceMarker);
                    context.PaintGL_66_Off(poll.Index, text);
                    return true;
                }
                // Only this channel is marked unread; the loop carries on with the next one.
                channelText = Text(kUnreadText);
            } else {
                channelText = BytToString(reading.Value, poll.Corrector);
                // Raw values stay uncorrected: a reading of 12 with a correction factor of 2 shows
                // "24.0 " but is passed on as 12.
                raw[static_cast<std::size_t>(i)] = reading.Value;
            }
            text += channelText + kCr;
        }
        // A single LN7B channel is thus stored as "12.0 " rather than "12.0 \r".
        if (plan.SingleValueWithoutCr && plan.ValueCount == 1) {
            text = channelText;
        }
        context.Sbros_66(poll.Index, text, raw);
        plan.Paint(text, channelText);
        return true;
    }();
    if (!completed) {
        return; // paused or stopped: nothing stored, status left as it is
    }
    if (context.StatusText() != remembered) {
        context.SetStatusText(remembered);
    }
    // Holds the busy marker, the silent marker or the channel texts, depending on how the lambda
    // ended.
    context.StoreLastValues(poll.Index, text);
}

std::function<void(const QString&, const QString&)> PaintMultiValue(DevicePoll& poll) {
    return
        [&poll](const QString& text, const QString&) { poll.Context.PaintGL_66(poll.Index, text); };
}

// Hands over the last channel's text without a CR. If the device has several channels, the full
// text is still stored but only the last value is drawn.
std::function<void(const QString&, const QString&)> PaintSingleValue(DevicePoll& poll) {
    return [&poll](const QString&, const QString& lastChannelText) {
        poll.Context.Paint50(poll.Index, lastChannelText);
    };
}

// IEEE32 read of one channel; with testTimeMark, an answer without a time mark fails too.
ChannelReading ReadIeee32Channel(DevicePoll& poll, std::int32_t address, const QString& name,
                                 bool testTimeMark) {
    ChannelReading reading;
    std::int32_t timeMark = 0;
    const std::int32_t status =
        poll.Io.ReadIEEE32(address, poll.AddressType, name, -1, reading.Value, timeMark);
    // A time mark of -1 stands for a missing one. It counts as a failure only for families that
    // ask for the test, even when the read status is good.
    reading.Failed = status < 0 || (testTimeMark && timeMark == -1);
    return reading;
}

// Plan for families with one value per channel, where the same Command is read everywhere and only
// the address changes.
PerChannelPlan Ieee32ChannelPlan(DevicePoll& poll, bool testTimeMark,
                                 std::function<std::int32_t(int)> address) {
    PerChannelPlan plan;
    plan.ValueCount = poll.Device.MaxChannel;
    plan.RawSize = poll.Device.MaxChannel;
    // The address function is copied into the lambda because the parameter is gone once the plan
    // is returned; poll is a reference the caller keeps alive.
    plan.Read = [&poll, testTimeMark, address](int i) {
        return ReadIeee32Channel(poll, address(i), poll.Device.Command, testTimeMark);
    };
    plan.Paint = PaintMultiValue(poll);
    return plan;
}

// Consecutive addresses: with Addr 16, channel index 3 is read at 19.
std::int32_t ChannelAddress(const DevicePoll& poll, int i) {
    return poll.Device.Addr + i;
}

// Several parameters per address: value i reads parameter i mod P at Addr + i div P.
void ConnectIEEE32(DevicePoll& poll, const QStringList& parameters) {
    // With the 7 parameters of QJ3M and 21 values, value 9 reads parameter 2 (In.S1) at Addr + 1.
    // The parameter list must not be empty, since its size is a divisor.
    const int valueCount = poll.Device.MaxChannel;
    const auto parameterCount = static_cast<int>(parameters.size());
    // Channels shown in the status text repeat every N / P values (at least one).
    const int channelsShown = std::max(
        1, static_cast<int>(std::nearbyint(static_cast<double>(valueCount) / parameterCount)));
    const bool storedDotTail = poll.Device.Typ == QLatin1String("BD2");
    PerChannelPlan plan;
    plan.ValueCount = valueCount;
    // One entry more than there are values; the last stays 0 when it reaches Sbros_66.
    plan.RawSize = valueCount + 1;
    plan.ShownChannel = [channelsShown](int i) { return i % channelsShown + 1; };
    plan.Read = [&poll, parameters, parameterCount, storedDotTail](int i) {
        const QString& name = parameters[i % parameterCount];
        const std::int32_t address = poll.Device.Addr + i / parameterCount;
        // Values 7 to 9 of a BD2 are EVA, EWt and EVAr, which are read as stored-dot numbers
        // instead of IEEE32.
        if (storedDotTail && i >= 7) {
            ChannelReading reading;
            reading.Failed =
                poll.Io.ReadStoredDot(address, poll.AddressType, name, -1, reading.Value) < 0;
            return reading;
        }
        return ReadIeee32Channel(poll, address, name, false);
    };
    plan.Paint = PaintMultiValue(poll);
    RunPerChannel(poll, plan);
}

} // namespace

// ---- per-channel families ----

void ConnectGL_66New(DevicePoll& poll) {
    // An answer without a time mark counts as unread here.
    RunPerChannel(
        poll, Ieee32ChannelPlan(poll, true, [&poll](int i) { return ChannelAddress(poll, i); }));
}

// Same consecutive addressing as ConnectGL_66New, but the time mark is not examined.
void ConnectXQ_6(DevicePoll& poll) {
    RunPerChannel(
        poll, Ieee32ChannelPlan(poll, false, [&poll](int i) { return ChannelAddress(poll, i); }));
}

void ConnectGL61(DevicePoll& poll) {
    // The sixth channel sits at Addr + 6; the address Addr + 5 is not a channel.
    RunPerChannel(poll, Ieee32ChannelPlan(poll, true, [&poll](int i) {
                      // With Addr 16, indexes 0 to 4 read 16 to 20 and index 5 reads 22.
                      return i == 5 ? poll.Device.Addr + 6 : ChannelAddress(poll, i);
                  }));
}

void ConnectLN7B(DevicePoll& poll) {
    PerChannelPlan plan =
        Ieee32ChannelPlan(poll, false, [&poll](int i) { return ChannelAddress(poll, i); });
    // Takes effect only when MaxChannel is 1; with more channels each text keeps its CR.
    plan.SingleValueWithoutCr = true;
    if (poll.Device.MaxChannel == 1) {
        // Replaces the multi-value painter set by Ieee32ChannelPlan; the condition matches the one
        // in ValuePainterOf.
        plan.Paint = PaintSingleValue(poll);
    }
    RunPerChannel(poll, plan);
}

void ConnectGL_80(DevicePoll& poll) {
    const QString& typ = poll.Device.Typ;
    // Taken from ValuePainterOf so that stored values are redrawn in the same way as this poll
    // draws them.
    const bool singleDisplay =
        ValuePainterOf(typ, poll.Device.MaxChannel) == ValuePainter::SingleValue;
    // The firmware version is asked before every channel; a failed answer keeps the
    // last good one of this poll (empty before the first).
    QString version;
    PerChannelPlan plan;
    plan.ValueCount = poll.Device.MaxChannel;
    plan.RawSize = poll.Device.MaxChannel;
    // Captures version by reference so that it lasts from channel to channel; the plan therefore
    // must not outlive this function.
    plan.Read = [&poll, &version, &typ](int i) {
        poll.Io.ReadParameter(poll.Device.Addr, poll.AddressType, QStringLiteral("VER "), version);
        // Firmware up to V01.0013 indexes the channels of one address.
        const bool indexedChannels = !version.isEmpty() && !(version > QStringLiteral("V01.0013"));
        // With V01.0010, channel 2 is read at Addr with index 2; with a later or unknown version
        // it is read at Addr + 2 with index -1. The text comparison orders versions properly
        // because their digits are zero-padded.
        std::int32_t address = indexedChannels ? poll.Device.Addr : poll.Device.Addr + i;
        std::int32_t index = indexedChannels ? i : -1;
        QString name = poll.Device.Command;
        // On this one firmware the first GL-81 value comes from LuPV instead of the configured
        // Command, overriding both address and index chosen above.
        if (typ == QLatin1String("GL-81") && version == QLatin1String("V01.0018") && i == 0) {
            name = QStringLiteral("LuPV");
            address = poll.Device.Addr;
            index = -1;
        }
        ChannelReading reading;
        reading.Failed =
            poll.Io.ReadFloat24(address, poll.AddressType, name, index, reading.Value) < 0;
        return reading;
    };
    plan.Paint = singleDisplay ? PaintSingleValue(poll) : PaintMultiValue(poll);
    RunPerChannel(poll, plan);
}

// The list order is the order of the values in the text and in raw, so reordering it changes what
// each position means.
void ConnectQJ3M(DevicePoll& poll) {
    ConnectIEEE32(poll, {QStringLiteral("in.u1"), QStringLiteral("in.i1"), QStringLiteral("In.S1"),
                         QStringLiteral("In.P1"), QStringLiteral("In.Q1"), QStringLiteral("cos.1"),
                         QStringLiteral("in.F")});
}

// Two parameters per address: values 0 and 1 come from Addr, values 2 and 3 from Addr + 1.
void ConnectQJ3T(DevicePoll& poll) {
    ConnectIEEE32(poll, {QStringLiteral("in.i1"), QStringLiteral("in.F")});
}

void ConnectQJ3H(DevicePoll& poll) {
    ConnectIEEE32(poll, {QStringLiteral("in.u1"), QStringLiteral("in.F")});
}

// EVA has to stay at position 7, because ConnectIEEE32 switches to stored-dot reads from that
// value on. A parameter inserted ahead of it would be read in the wrong format.
void ConnectBD2(DevicePoll& poll) {
    ConnectIEEE32(poll, {QStringLiteral("in.u1"), QStringLiteral("in.i1"), QStringLiteral("In.S1"),
                         QStringLiteral("In.P1"), QStringLiteral("In.Q1"), QStringLiteral("cos.1"),
                         QStringLiteral("in.F"), QStringLiteral("EVA"), QStringLiteral("EWt"),
                         QStringLiteral("EVAr")});
}

// Three parameters per address, so 6 values cover Addr and Addr + 1 and the status alternates
// between channels 1 and 2.
void ConnectFL4x(DevicePoll& poll) {
    ConnectIEEE32(poll,
                  {QStringLiteral("Rd.fV"), QStringLiteral("Rd.fF"), QStringLiteral("Rd.pF")});
}

// 29 parameters at one address. A smaller MaxChannel reads just the beginning of the list; value
// 29 would start again with in.u1 at Addr + 1.
void ConnectQJ39(DevicePoll& poll) {
    ConnectIEEE32(poll, {QStringLiteral("in.u1"), QStringLiteral("in.u2"), QStringLiteral("in.u3"),
                         QStringLiteral("in.i1"), QStringLiteral("in.i2"), QStringLiteral("in.i3"),
                         QStringLiteral("In.S1"), QStringLiteral("In.S2"), QStringLiteral("In.S3"),
                         QStringLiteral("In.P1"), QStringLiteral("In.P2"), QStringLiteral("In.P3"),
                         QStringLiteral("In.Q1"), QStringLiteral("In.Q2"), QStringLiteral("In.Q3"),
                         QStringLiteral("cos.1"), QStringLiteral("cos.2"), QStringLiteral("cos.3"),
                         QStringLiteral("in.F"),  QStringLiteral("vB.12"), QStringLiteral("vB.23"),
                         QStringLiteral("vB.31"), QStringLiteral("vRM.1"), QStringLiteral("vRM.2"),
                         QStringLiteral("vRM.3"), QStringLiteral("Uk.hi"), QStringLiteral("Uk.lo"),
                         QStringLiteral("Ik.hi"), QStringLiteral("Ik.lo")});
}

// ---- single-value and bulk families ----

void ConnectGL_50(DevicePoll& poll) {
    if (!OpenSerial(poll)) {
        StorePortBusy(poll);
        return;
    }
    QString version;
    poll.Io.ReadParameter(poll.Device.Addr, poll.AddressType, QStringLiteral("VER "), version);
    // The version decides the index: V01.0017 gives -1, V01.0016 gives 0. An empty version sorts
    // below both and also gives 0.
    const std::int32_t index = version > QStringLiteral("V01.0016") ? -1 : 0;
    std::vector<float> raw(1, 0.0F);
    QString text;
    if (poll.Io.ReadFloat24(poll.Device.Addr, poll.AddressType, poll.Device.Command, index,
                            raw[0]) < 0) {
        if (StoredAsSilent(poll)) {
            return;
        }
        // Clears whatever the failed read may have left, so an unread value is passed on as 0.
        raw[0] = 0.0F;
        text = Text(kUnreadText);
    } else {
        text = BytToString(raw[0], poll.Corrector);
    }
    Finish(poll, text, raw, [&] { poll.Context.Paint50(poll.Index, text); });
}

void ConnectLN7(DevicePoll& poll) {
    // Set here because this family opens the port with LN_OpenPort and so does not go through
    // OpenSerial.
    poll.Io.SetTimeout(poll.Timeout);
    if (!ReportPortOpen(poll, poll.Io.LN_OpenPort(poll.Device.NumPort) >= 0)) {
        StorePortBusy(poll);
        return;
    }
    const QString& typ = poll.Device.Typ;
    // These devices are read by Channel, not by Addr as in the other families.
    const int channel = poll.Device.Channel;
    std::vector<float> raw(static_cast<std::size_t>(std::max<int>(poll.Device.MaxChannel, 0)),
                           0.0F);
    std::int32_t status = 0;
    // The type key selects the read call and its numeric argument; GL44 and ZN20 share one. A key
    // added to the dispatch table for this routine needs a branch here too, otherwise status stays
    // 0 and the zeros in raw pass as readings.
    if (typ == QLatin1String("GL44") || typ == QLatin1String("ZN20")) {
        status = poll.Io.ReadGL4x(channel, 3, raw);
    } else if (typ == QLatin1String("GL41")) {
        status = poll.Io.ReadGL4x(channel, 0, raw);
    } else if (typ == QLatin1String("GL42")) {
        status = poll.Io.ReadGL4x(channel, 1, raw);
    } else if (typ == QLatin1String("GL43")) {
        status = poll.Io.ReadGL4x(channel, 2, raw);
    } else if (typ == QLatin1String("ZN20A")) {
        status = poll.Io.ReadZN20SH4(channel, 0, raw);
    } else if (typ == QLatin1String("ZN20B")) {
        status = poll.Io.ReadZN20SH4(channel, 1, raw);
    } else if (typ == QLatin1String("ZN20C")) {
        status = poll.Io.ReadZN20SH4(channel, 2, raw);
    } else if (typ == QLatin1String("HD-70")) {
        std::array<float, 4> values{};
        status = poll.Io.ReadHD70(channel, values);
        if (status == 0) {
            // The read fills four values while raw has MaxChannel entries, so only as many as both
            // can hold are copied: MaxChannel 2 keeps the first two.
            std::copy_n(values.begin(), std::min(values.size(), raw.size()), raw.begin());
        }
    }
    // Only a negative status is checked for silence; a positive one goes on and marks the values
    // unread.
    if (status < 0 && StoredAsSilent(poll)) {
        return;
    }
    QString text;
    for (float& entry : raw) {
        // A nonzero status marks every channel unread, while the invalid reading marks just its
        // own. The entry is zeroed so that -300 does not reach Sbros_66 as a measurement.
        if (status != 0 || entry == kConverterInvalid) {
            entry = 0.0F;
            text += Text(kUnreadText);
        } else {
            text += BytToString(entry, poll.Corrector);
        }
        text += kCr;
    }
    Finish(poll, text, raw, [&] { poll.Context.PaintGL_66(poll.Index, text); });
}

void ConnectHD70_LN7B(DevicePoll& poll) {
    if (!OpenSerial(poll)) {
        StorePortBusy(poll);
        return;
    }
    std::array<float, 4> values{};
    QString text;
    if (poll.Io.ReadHD70_LN7B(poll.Device.Addr, poll.AddressType, values) != 0) {
        if (StoredAsSilent(poll)) {
            return;
        }
        text = Repeated(kUnreadText, 4, false);
    } else {
        QStringList texts;
        for (const float value : values) {
            // Checked per value, so one overflow mark can stand beside ordinary readings. The
            // float is widened because the limit is a double.
            texts.append(static_cast<double>(value) > kHd70Overflow
                             ? Text(kOverflowText)
                             : BytToString(value, poll.Corrector));
        }
        // No CR after the last value, unlike the HD-70 text built by ConnectLN7.
        text = Joined(texts);
    }
    Finish(poll, text, {values.begin(), values.end()},
           [&] { poll.Context.PaintGL_66(poll.Index, text); });
}

void ConnectJE_5(DevicePoll& poll) {
    if (!OpenSerial(poll)) {
        StorePortBusy(poll);
        return;
    }
    std::array<float, 3> values{};
    QString text;
    // Any nonzero status is a failure here, whereas the per-channel reads fail only on a negative
    // one.
    if (poll.Io.ReadJE5(poll.Device.Addr, poll.AddressType, values) != 0) {
        if (StoredAsSilent(poll)) {
            return;
        }
        text = Repeated(kUnreadText, 3, false);
    } else {
        // Position and current are corrected, the running time is not.
        text = Joined({GeneralNumberText(static_cast<double>(values[0]) * poll.Corrector),
                       GeneralNumberText(static_cast<double>(values[1]) * poll.Corrector),
                       GeneralNumberText(static_cast<double>(values[2]))});
    }
    Finish(poll, text, {values.begin(), values.end()},
           [&] { poll.Context.PaintJE5(poll.Index, text); });
}

void ConnectJE5New(DevicePoll& poll) {
    if (!OpenSerial(poll)) {
        StorePortBusy(poll);
        return;
    }
    std::array<float, 3> values{};
    // The dispatch table sends only JE-5B and JE-5A here, so the second read serves JE-5A.
    const std::int32_t status = poll.Device.Typ == QLatin1String("JE-5B")
                                    ? poll.Io.ReadJE5B(poll.Device.Addr, poll.AddressType, values)
                                    : poll.Io.ReadJE5A(poll.Device.Addr, poll.AddressType, values);
    QString text;
    if (status != 0) {
        if (StoredAsSilent(poll)) {
            return;
        }
        text = Repeated(kUnreadText, 3, false);
    } else {
        // All three values are corrected and use the four-digit form, whereas ConnectJE_5 leaves
        // the third uncorrected and uses the general number form.
        text =
            Joined({BytToString(values[0], poll.Corrector), BytToString(values[1], poll.Corrector),
                    BytToString(values[2], poll.Corrector)});
    }
    Finish(poll, text, {values.begin(), values.end()},
           [&] { poll.Context.PaintJE5(poll.Index, text); });
}

void ConnectWF_3(DevicePoll& poll) {
    if (!OpenSerial(poll)) {
        StorePortBusy(poll);
        return;
    }
    // Filled in the order count, rate, hours, minutes, seconds, milliseconds.
    std::array<std::int32_t, 6> counter{};
    std::vector<float> raw(3, 0.0F);
    QString text;
    if (poll.Io.ReadWF3(poll.Device.Addr, poll.AddressType, counter) != 0) {
        if (StoredAsSilent(poll)) {
            return;
        }
        // Counter values are marked with eight dashes instead of the four used for ordinary
        // readings.
        text = Repeated(kUnreadCounterText, 3, false);
    } else {
        const StoredDotReading count = StoredDotToText(counter[0]);
        const StoredDotReading rate = StoredDotToText(counter[1]);
        // The counter reports milliseconds; the display shows hundredths.
        const OperatingTime time =
            MakeTimeTo10(counter[2], counter[3], counter[4], counter[5] / 10);
        text = Joined({count.Text, rate.Text, time.Text});
        // The operating time is passed on as whole seconds, not as the displayed digits. No
        // correction factor is applied to any of the three.
        raw = {count.Value, rate.Value, static_cast<float>(time.Seconds)};
    }
    Finish(poll, text, raw, [&] { poll.Context.PaintWF3(poll.Index, text); });
}

void ConnectWF9(DevicePoll& poll) {
    if (!OpenSerial(poll)) {
        StorePortBusy(poll);
        return;
    }
    std::array<float, 3> values{};
    QString text;
    if (poll.Io.ReadWF9(poll.Device.Addr, poll.AddressType, values) != 0) {
        if (StoredAsSilent(poll)) {
            return;
        }
        text = Repeated(kUnreadText, 3, false);
    } else {
        // The values arrive as floats, so neither stored-dot decoding nor time formatting is
        // needed, and the correction factor is not applied. The painter is still the counter
        // painter of WF-3.
        text = Joined({GeneralNumberText(static_cast<double>(values[0])),
                       GeneralNumberText(static_cast<double>(values[1])),
                       GeneralNumberText(static_cast<double>(values[2]))});
    }
    Finish(poll, text, {values.begin(), values.end()},
           [&] { poll.Context.PaintWF3(poll.Index, text); });
}

void ConnectNK(DevicePoll& poll) {
    if (!OpenSerial(poll)) {
        StorePortBusy(poll);
        return;
    }
    // Fixed by the layout: twelve inputs are reported whatever MaxChannel says.
    constexpr int kInputs = 12;
    std::int32_t inputs = 0;
    std::vector<float> raw(kInputs, 0.0F);
    QString text;
    if (poll.Io.ReadUInt(poll.Device.Addr, poll.AddressType, poll.Device.Command, -1, inputs) !=
        0) {
        if (StoredAsSilent(poll)) {
            return;
        }
        // A CR follows each mark, matching the layout of the digits below.
        text = Repeated(kUnreadText, kInputs, true);
    } else {
        for (int k = 0; k < kInputs; ++k) {
            // Bit 0 is the first input: an answer of 5 gives 1, 0, 1 and then nine zeros. The
            // unsigned cast makes the shift work on the plain bit pattern.
            const bool on = ((static_cast<std::uint32_t>(inputs) >> k) & 1U) != 0;
            raw[static_cast<std::size_t>(k)] = on ? 1.0F : 0.0F;
            text += (on ? QLatin1Char('1') : QLatin1Char('0'));
            text += kCr;
        }
    }
    // The painter takes the 0 and 1 values themselves; the text goes only to Sbros_66 and
    // StoreLastValues.
    Finish(poll, text, raw, [&] { poll.Context.PaintNK(poll.Index, raw); });
}

} // namespace ksv::families
