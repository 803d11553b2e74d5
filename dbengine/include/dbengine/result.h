#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace dbengine {

// What went wrong, coarse enough for a caller to decide what to ignore.
enum class ErrorCode {
    AlreadyExists,     // create: a file is already at the path
    NotFound,          // open: no file at the path
    NotADatabase,      // the file is empty or is not a database file
    NewerLayout,       // the file was written by a newer layout version
    Corrupt,           // the database file is damaged
    Busy,              // another connection held a lock longer than the busy time-out
    ReadOnly,          // a write on a read-only connection or file
    Io,                // the operating system refused a read or write
    Closed,            // the database was closed
    InvalidName,       // a table or field name that the engine does not accept
    InvalidDefinition, // a table definition with a bad type, size or duplicate field
    UnknownTable,      // no table of that name
    UnknownField,      // no field of that name
    QuerySyntax,       // a SELECT text or criterion outside the query dialect
    TypeMismatch,      // a value of the wrong kind for the field
    OutOfRange,        // a number that does not fit the field
    TextTooLong,       // more characters than the text field's size
    ZeroLength,        // "" in a field that does not accept zero-length strings
    NoCurrentRecord,   // no current record (BOF, EOF, empty, deleted)
    NotEditing,        // update or field write without addNew/edit
    TransactionState,  // begin inside a transaction, commit after the end
    Constraint,        // the engine refused the row
    Engine,            // any other failure of the engine
};

// An error value with a message that can be shown to the operator (Russian).
struct Error {
    ErrorCode code = ErrorCode::Engine;
    QString message;
};

// Either a value or an Error. Errors never travel as exceptions.
template <typename T> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Precondition: ok().
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    // Precondition: !ok().
    const Error& error() const { return std::get<1>(state_); }

    T valueOr(T fallback) const& { return ok() ? value() : std::move(fallback); }
    T valueOr(T fallback) && { return ok() ? std::move(value()) : std::move(fallback); }

private:
    std::variant<T, Error> state_;
};

template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }

    // Precondition: !ok().
    const Error& error() const { return *error_; }

private:
    std::optional<Error> error_;
};

using Status = Result<void>;

inline Error makeError(ErrorCode code, QString message) {
    return Error{code, std::move(message)};
}

} // namespace dbengine
