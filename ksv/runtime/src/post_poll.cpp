/*
 * Turns the value text of one polled device into graph points, protocol rows and alarm changes for
 * the references that point at it. Sbros_66 splits the text once, walks the reference table and
 * takes each matching visible reference's item through the graph, the alarm filter and the
 * protocol, in that order. The rows form one batch, which EndValueBatch must close. The class a
 * reference holds is its AlarmState; the filter and the message text both read it, so it changes
 * only after the message is composed.
 */
#include "runtime/post_poll.h"

#include "runtime/graph_ring.h"
#include "runtime/schedule.h"

#include <utility>

namespace ksv::runtime {

RangeSettings RangeOf(const ReferenceRecord& reference) {
    RangeSettings range;
    range.checkOn = reference.Diapason1;
    range.allowedRangeOn = reference.Diapason2;
    range.warningsOn = reference.Diapason3;
    range.low = reference.Value1;
    range.high = reference.Value2;
    range.warnLow = reference.Value3;
    range.warnHigh = reference.Value4;
    return range;
}

AlarmHold HoldOf(const ReferenceRecord& reference) {
    return AlarmHold{reference.Deadband, reference.AlarmDelay};
}

// A reference's Num is the index of its device, and the device's Num the index of the object it
// hangs on. A zero or an index out of range leaves those fields at their defaults, so a message
// can still be composed.
AlarmSubject SubjectOf(const ProjectModel& model, int referenceIndex) {
    const ReferenceRecord& reference = model.References[referenceIndex];
    AlarmSubject subject;
    subject.referenceText = reference.Text;
    subject.low = reference.Value1;
    subject.high = reference.Value2;
    if (model.Objects.isValidIndex(reference.Num) && reference.Num > 0) {
        const ObjectRecord& device = model.Objects[reference.Num];
        subject.deviceComment = device.Comment;
        subject.portNumber = device.NumPort;
        subject.converterChannel = device.Channel;
        subject.address = device.Addr;
        if (device.Num > 0 && model.Objects.isValidIndex(device.Num)) {
            subject.interfaceName = model.Objects[device.Num].Name;
        }
    }
    return subject;
}

PostPollHandler::PostPollHandler(ProjectModel& model, const Clock& clock, EventLog& log,
                                 MessageCentre& messages, ErrorReport reportError,
                                 KeepGoing keepGoing)
    : model_(model), clock_(clock), log_(log), messages_(messages),
      reportError_(std::move(reportError)), keepGoing_(std::move(keepGoing)) {}

void PostPollHandler::Sbros_66(int device, const QString& text, const std::vector<float>& raw) {
    const QDateTime now = clock_.now();
    const int timeOfDay = SecondsOfDay(now.time());
    const QStringList items = SplitValueItems(text);
    log_.BeginValueBatch();
    for (int r = 1; r <= model_.References.count(); ++r) {
        // Leaving by this break still reaches EndValueBatch, so the rows already added are
        // committed.
        if (r % kReferencesBetweenFlagChecks == 0 && keepGoing_ && !keepGoing_()) {
            break;
        }
        ReferenceRecord& reference = model_.References[r];
        if (reference.Num != device || !reference.Visible) {
            continue;
        }
        const QString item = ChannelItem(items, reference.Channel);
        const bool hasValue = item != kNoValueText;
        if (hasValue) {
            AddPoint(reference, item, now);
        }
        const bool loggingDue =
            IsLoggingDue(timeOfDay, reference.LastProtocolTime, reference.Interval);
        // Without a value the class is kNoClass, so a missing reading neither changes AlarmState
        // nor raises a message.
        const int newClass = hasValue
                                 ? filter_.Take(r, RangeOf(reference), HoldOf(reference),
                                                reference.AlarmState, ReadLeadingNumber(item), now)
                                 : kNoClass;
        if (loggingDue) {
            if (hasValue) {
                // Channels count from 1 and raw from 0: channel 3 takes raw[2]. Channel 0 would
                // wrap to a huge index, hence the separate test below.
                const auto rawIndex = static_cast<std::size_t>(reference.Channel - 1);
                const float value =
                    reference.Channel >= 1 && rawIndex < raw.size() ? raw[rawIndex] : 0.0F;
                const QString error =
                    log_.MkSbros(kEventValueSaved, reference.Frame, device, r, value);
                if (!error.isEmpty() && reportError_) {
                    reportError_(error);
                }
            }
            // Moves on even without a value, so a silent channel waits out its interval instead of
            // being due again at once.
            reference.LastProtocolTime = timeOfDay;
        }
        if (newClass > kNoClass && newClass != reference.AlarmState && hasValue) {
            // A first reading that is inside is recorded without a message; a return to kInside
            // from another class does give one.
            if (newClass != kInside || reference.AlarmState != kNoClass) {
                MkAlarm(newClass, r, item, now);
            }
            const int previous = reference.AlarmState;
            // MkAlarm has just read the old class from this field, so the new one must not be
            // stored earlier.
            reference.AlarmState = static_cast<std::int16_t>(newClass);
            if (alarms_ != nullptr) {
                alarms_->ClassTaken(r, previous, newClass, item, now);
            }
        } else if (hasValue && alarms_ != nullptr) {
            alarms_->ValueRead(r, item);
        }
    }
    if (const QString error = log_.EndValueBatch(); !error.isEmpty() && reportError_) {
        reportError_(QStringLiteral("Значения прибора %1 не записаны в протокол: %2")
                         .arg(device)
                         .arg(error));
    }
}

void PostPollHandler::MkAlarm(int state, int referenceIndex, const QString& valueText,
                              const QDateTime& now) {
    const ReferenceRecord& reference = model_.References[referenceIndex];
    messages_.Show(ComposeAlarmMessage(now, SubjectOf(model_, referenceIndex), state,
                                       reference.AlarmState, valueText));
}

} // namespace ksv::runtime
