#pragma once

// Real protocol databases for the viewer's tests, written by the process manager's own
// protocol writer on a clock the test sets.
//
//   talisk::test::ProtocolFixture p(dir.path(), QDateTime({2009, 2, 14}, {10, 0}));
//   p.addReference("Температура");           // reference 1
//   p.start();                               // "Создание файла протокола", "Запуск процесса"
//   p.advance(60); p.value(1, 25.5F);        // "Сохранение значения" of reference 1
//   p.stop();                                // "Завершение процесса", file closed
//   QString file = p.protocolPath();         // <dir>/plant/02142009.ksl

#include <runtime/clock.h>
#include <runtime/protocol_writer.h>

#include <project/project_model.h>

#include <QDateTime>
#include <QString>

#include <memory>

namespace talisk::test {

class ProtocolFixture {
public:
    // A project "plant.ksv" in `folder` with one interface and one device.
    ProtocolFixture(const QString& folder, const QDateTime& start);
    ~ProtocolFixture();
    ProtocolFixture(const ProtocolFixture&) = delete;
    ProtocolFixture& operator=(const ProtocolFixture&) = delete;

    // Appends a reference to the project (its number is the count so far).
    int addReference(const QString& description);

    void setTime(const QDateTime& time);
    void advance(int seconds);
    const QDateTime& now() const;

    // Prepares the day's file as a run does and logs "Запуск процесса".
    void start();
    // One value event of reference `reference` (1-based).
    void value(int reference, float value);
    void pause();         // "Приостановка процесса"
    void stop();          // "Завершение процесса", closes the file
    void closeMessages(); // "Закрытие окна сообщений"
    // Switches to the new day's file when the date has turned, as after each pass.
    void checkDayChange();

    QString projectPath() const;
    QString protocolPath() const;
    ksv::ProjectModel& model();
    ksv::runtime::ProtocolWriter& writer();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace talisk::test
