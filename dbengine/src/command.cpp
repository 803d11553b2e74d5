/*
 * Runs one prepared writing statement again and again with new values. The bind calls fill the
 * statement's parameters, and run() executes it through the connection, then clears it for the
 * next row. Bind calls return nothing: the first failure is kept in bindingRc_ and reported by the
 * next run().
 */
#include "dbengine/command.h"

#include "connection.h"

#include <sqlite3.h>

#include <utility>

namespace dbengine {

using detail::Connection;
using detail::Statement;

Command::Command(std::shared_ptr<Connection> connection, std::shared_ptr<Statement> statement,
                 QString doing)
    : connection_(std::move(connection)), statement_(std::move(statement)),
      doing_(std::move(doing)) {}

Command::Command(Command&&) noexcept = default;
Command& Command::operator=(Command&&) noexcept = default;
Command::~Command() = default;

void Command::noteBinding(int rc) {
    if (rc != SQLITE_OK && bindingRc_ == SQLITE_OK)
        bindingRc_ = rc;
}

void Command::bindNull(int index) {
    noteBinding(sqlite3_bind_null(statement_->handle(), index));
}

void Command::bindInteger(int index, qint64 value) {
    noteBinding(sqlite3_bind_int64(statement_->handle(), index, value));
}

void Command::bindReal(int index, double value) {
    noteBinding(sqlite3_bind_double(statement_->handle(), index, value));
}

// SQLITE_STATIC makes no copy, so the caller's bytes must stay alive and unchanged until run() has
// returned.
void Command::bindText(int index, QByteArrayView utf8) {
    const auto* data = static_cast<const char*>(detail::bindableData(utf8.data(), utf8.size()));
    noteBinding(sqlite3_bind_text64(statement_->handle(), index, data,
                                    static_cast<sqlite3_uint64>(utf8.size()), SQLITE_STATIC,
                                    SQLITE_UTF8));
}

Result<qint64> Command::run() {
    if (auto st = connection_->checkOpen(); !st) {
        bindingRc_ = SQLITE_OK;
        return st.error();
    }
    // The exchange also clears the code, so one bad value fails this run only and not the next
    // row.
    if (const int rc = std::exchange(bindingRc_, SQLITE_OK); rc != SQLITE_OK) {
        statement_->reset();
        // The engine's text for the code: later calls have changed its last message.
        return detail::engineError(nullptr, rc, doing_);
    }
    auto changes = connection_->runWriting(*statement_, doing_);
    // Clears the bindings as well: a parameter left unbound for the next row is written as null,
    // not as this row's value.
    statement_->reset();
    return changes;
}

} // namespace dbengine
