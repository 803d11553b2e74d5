#pragma once

#include "runtime/alarm_filter.h"
#include "runtime/alarm_list.h"
#include "runtime/clock.h"
#include "runtime/event_log.h"
#include "runtime/message_centre.h"
#include "runtime/range_check.h"

#include <project/project_model.h>

#include <QString>

#include <functional>
#include <vector>

namespace ksv::runtime {

// Range settings of a reference as the classifier reads them.
RangeSettings RangeOf(const ReferenceRecord& reference);
// Deadband and delay of a reference.
AlarmHold HoldOf(const ReferenceRecord& reference);

// What a message says about a reference and its device.
AlarmSubject SubjectOf(const ProjectModel& model, int referenceIndex);

// The post-poll handler: hands each reference on a polled device its channel's reading
// (graph point, due protocol write, range class and alarm message).
class PostPollHandler {
public:
    using ErrorReport = std::function<void(const QString&)>;
    // The run flags' answer (KeepPolling); empty: always go on.
    using KeepGoing = std::function<bool()>;

    // A device with very many references asks `keepGoing` every this many references, so a
    // stop or pause is honoured within one device.
    static constexpr int kReferencesBetweenFlagChecks = 256;

    PostPollHandler(ProjectModel& model, const Clock& clock, EventLog& log, MessageCentre& messages,
                    ErrorReport reportError, KeepGoing keepGoing = {});

    // `Sbros_66`: `text` is the device's value text, `raw` the readings before correction. The
    // due value events are saved together (one transaction). When `keepGoing` answers false
    // the remaining references get nothing from this poll.
    void Sbros_66(int device, const QString& text, const std::vector<float>& raw);

    // `MkAlarm`: composes the message for `state` of reference `referenceIndex` with the
    // reading `valueText` and shows it.
    void MkAlarm(int state, int referenceIndex, const QString& valueText, const QDateTime& now);

    // The alarm list fed with every class taken and every reading; none: no list.
    void setAlarmList(AlarmList* alarms) { alarms_ = alarms; }
    // A stop or pause: changes waiting for their delay start anew.
    void ResetAlarmHolds() { filter_.Reset(); }

private:
    ProjectModel& model_;
    const Clock& clock_;
    EventLog& log_;
    MessageCentre& messages_;
    ErrorReport reportError_;
    KeepGoing keepGoing_;
    AlarmFilter filter_;
    AlarmList* alarms_ = nullptr;
};

} // namespace ksv::runtime
