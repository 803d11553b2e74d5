/*
 * Builds a small project in memory and drives a real ProtocolWriter over it, with a clock that
 * moves only when a test says so. The calls that log events pass the writer's error text to one
 * check, which throws, so a failed write ends the test at its cause. Call start() before logging
 * and stop() at the end; the destructor also closes the writer but ignores its error.
 */
#include "protocol_fixture.h"

#include <QDir>

#include <stdexcept>

namespace talisk::test {

namespace {

class ManualClock final : public ksv::runtime::Clock {
public:
    QDateTime now() const override { return now_; }
    QDateTime now_;
};

// The writer reports failure as text, and an empty text means success.
void check(const QString& error) {
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}

} // namespace

// The order of the members matters: the writer is built from the model and the clock, so they have
// to be declared before it, and they are then destroyed after it.
struct ProtocolFixture::State {
    ksv::ProjectModel model;
    ManualClock clock;
    ksv::runtime::ProtocolWriter writer{model, clock};
};

ProtocolFixture::ProtocolFixture(const QString& folder, const QDateTime& start)
    : state_(std::make_unique<State>()) {
    state_->clock.now_ = start;
    state_->model.ProjectFileName = QDir(folder).filePath(QStringLiteral("plant.ksv"));
    ksv::ObjectRecord interface;
    interface.Num = -1;
    state_->model.Objects.append(interface);
    ksv::ObjectRecord device;
    device.Num = 1;
    state_->model.Objects.append(device);
}

ProtocolFixture::~ProtocolFixture() {
    (void)state_->writer.Close(); // a test that wanted the file whole has stopped the run
}

int ProtocolFixture::addReference(const QString& description) {
    ksv::ReferenceRecord reference;
    reference.Description = description;
    reference.Visible = true;
    reference.Num = 2;
    reference.Frame = 1;
    state_->model.References.append(reference);
    // The count after appending is the new reference's 1-based number: the first call gives 1.
    return state_->model.References.count();
}

void ProtocolFixture::setTime(const QDateTime& time) {
    state_->clock.now_ = time;
}

// Moves only the clock: no event is logged and no day change is checked here.
void ProtocolFixture::advance(int seconds) {
    state_->clock.now_ = state_->clock.now_.addSecs(seconds);
}

// The result refers to the live clock and follows later changes; copy it to keep a moment.
const QDateTime& ProtocolFixture::now() const {
    return state_->clock.now_;
}

void ProtocolFixture::start() {
    // If preparing the file fails, the exception leaves before the start event is logged.
    check(state_->writer.AnalSbrosFile());
    check(state_->writer.MkSbros(ksv::runtime::kEventProcessStarted, 0, 0, 0, 0.0F));
}

void ProtocolFixture::value(int reference, float value) {
    check(state_->writer.MkSbros(ksv::runtime::kEventValueSaved, 1, 2, reference, value));
}

void ProtocolFixture::pause() {
    check(state_->writer.MkSbros(ksv::runtime::kEventProcessPaused, 0, 0, 0, 0.0F));
}

void ProtocolFixture::stop() {
    check(state_->writer.MkSbros(ksv::runtime::kEventProcessStopped, 0, 0, 0, 0.0F));
    // Closing follows the last event. If logging that event throws, the destructor does the
    // closing.
    check(state_->writer.Close());
}

void ProtocolFixture::closeMessages() {
    check(state_->writer.MkSbros(ksv::runtime::kEventMessageWindowClosed, 0, 0, 0, 0.0F));
}

void ProtocolFixture::checkDayChange() {
    check(state_->writer.CheckDayChange());
}

QString ProtocolFixture::projectPath() const {
    return state_->model.ProjectFileName;
}

QString ProtocolFixture::protocolPath() const {
    return state_->writer.currentProtocolPath();
}

ksv::ProjectModel& ProtocolFixture::model() {
    return state_->model;
}

ksv::runtime::ProtocolWriter& ProtocolFixture::writer() {
    return state_->writer;
}

} // namespace talisk::test
