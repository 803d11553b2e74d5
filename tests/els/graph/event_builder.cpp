/*
 * Builds event sets in memory through chained calls. at() sets the time that the following events
 * take, value() and event() append records, and build() copies the lists into a new set and
 * summarises it, so the builder can be used again.
 */
#include "event_builder.h"

#include <reader/protocol_reader.h>

// Seconds count from the start, not from the previous call: at(900).at(960) ends 960 seconds after
// it.
EventBuilder& EventBuilder::at(qint64 seconds) {
    now_ = start_.addSecs(seconds);
    return *this;
}

EventBuilder& EventBuilder::value(int reference, float value) {
    event(QStringLiteral("Сохранение значения"));
    events_.back().reference = qint16(reference);
    events_.back().value = value;
    events_.back().frame = 1;
    events_.back().device = 2;
    return *this;
}

// Equal texts share one entry. The index is the list's size before the append, so the insert has
// to come first.
EventBuilder& EventBuilder::event(const QString& text) {
    auto found = textIndex_.find(text);
    if (found == textIndex_.end()) {
        found = textIndex_.insert(text, quint32(texts_.size()));
        texts_.append({text, els::classifyEvent(text)});
    }
    els::EventRecord e;
    e.julianDay = qint32(now_.date().toJulianDay());
    e.secondOfDay = now_.time().msecsSinceStartOfDay() / 1000;
    e.eventText = *found;
    events_.push_back(e);
    return *this;
}

EventBuilder& EventBuilder::reference(int pos, const QString& description) {
    // The third field runs from 1 to 12 and starts again at 1 with the thirteenth reference.
    references_.append({pos, description, int(references_.size() % 12) + 1});
    return *this;
}

std::unique_ptr<els::EventSet> EventBuilder::build() const {
    auto set = std::make_unique<els::EventSet>();
    set->events = events_;
    set->eventTexts = texts_;
    set->references = references_;
    els::summariseEvents(*set);
    return set;
}
