#pragma once

#include "dbengine/result.h"

#include <QByteArrayView>

#include <memory>

namespace dbengine {

namespace detail {
class Connection;
class Statement;
} // namespace detail

// A statement of the program's own SQL (never text from outside), prepared once and run
// many times, each time with new values bound by position: the repeated INSERT of an
// export costs what the engine costs, without building a text, a QVariant or a copy per
// value. Texts are UTF-8 and bound without a copy: they must stay unchanged until run().
// Values are stored as bound; the caller makes the checks a recordset would (text sizes,
// zero-length texts).
//
//   auto insert = db->prepareCommand(u"INSERT INTO Events (Event, Reference) VALUES (?, ?)");
//   insert->bindText(1, utf8);
//   insert->bindNull(2);
//   Result<qint64> changed = insert->run(); // the bindings are cleared for the next run
class Command {
public:
    Command(Command&&) noexcept;
    Command& operator=(Command&&) noexcept;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    ~Command();

    // Parameters count from 1. A binding the engine refuses (no such parameter, too big) is
    // reported by the next run().
    void bindNull(int index);
    void bindInteger(int index, qint64 value);
    void bindReal(int index, double value);
    void bindText(int index, QByteArrayView utf8);

    // Runs the statement inside the active transaction, else in its own BEGIN IMMEDIATE
    // ... COMMIT; the number of rows changed.
    Result<qint64> run();

private:
    friend class Database;
    Command(std::shared_ptr<detail::Connection> connection,
            std::shared_ptr<detail::Statement> statement, QString doing);
    void noteBinding(int rc);

    std::shared_ptr<detail::Connection> connection_;
    std::shared_ptr<detail::Statement> statement_;
    QString doing_;
    int bindingRc_ = 0; // the first refused binding since the last run (SQLite result code)
};

} // namespace dbengine
