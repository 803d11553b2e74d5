#pragma once

// A connection to the historian's PostgreSQL server through libpq, and the few ways it can
// fail that a caller tells apart (each with its exit status):
//
//   auto conn = historian::Connection::open("host=db.example dbname=talisk sslmode=verify-full");
//   if (!conn) { report(conn.error().describe()); return exitStatus(conn.error().failure); }
//   auto rows = conn->exec("SELECT site FROM talisk.sites WHERE site = $1", {site});
//
// The connection string is a libpq one (key=value words or a URI); what it leaves out comes
// from libpq's defaults (PG* variables, the password file, the service file) as for psql.
// Messages are the server's or libpq's own first line; a password is never part of one.

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace historian {

enum class Failure {
    Unreachable,    // no connection, or it broke (also a server going down or overloaded)
    Authentication, // the login was refused
    NoDatabase,     // no database of that name
    Rights,         // the role may not do what was asked
    NewerSchema,    // the schema is of a newer version than this program knows
    Other,          // anything else the server refused
};

// 3 unreachable, 4 authentication, 5 no database, 6 rights, 7 newer schema; Other is 3.
int exitStatus(Failure failure);

struct ServerError {
    Failure failure = Failure::Other;
    std::string sqlState; // five characters, empty when libpq failed on its own
    std::string message;  // one line

    // "<what the failure means>: <message>"
    std::string describe() const;
};

// The failure an SQLSTATE code stands for.
Failure classifySqlState(std::string_view sqlState);

template <typename T> class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(ServerError error) : state_(std::in_place_index<1>, std::move(error)) {}
    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    T& operator*() & { return value(); }
    const ServerError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, ServerError> state_;
};

struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// Overwrites a password inside the connection string `conninfo` (an argument of the program)
// with '*', so that the process list does not show it; true when there was one.
bool blankPasswordInArgument(char* conninfo);
// The same for the value of each --db option of a command line (--db VALUE or --db=VALUE);
// the number of passwords blanked.
int blankPasswordsInArguments(int argc, char** argv);

// The connection string without a password, as key=value words (a URI is rewritten so), for
// keeping in settings; empty when libpq cannot read it, as it may hold a password.
std::string withoutPassword(const std::string& conninfo);

// A statement parameter: text form, or null.
using Param = std::optional<std::string>;

class Connection {
public:
    // Connects, giving up after `timeoutSeconds` unless the connection string or
    // PGCONNECT_TIMEOUT says otherwise. Texts go as UTF-8.
    static Expected<Connection> open(const std::string& conninfo, int timeoutSeconds = 10);

    // What a caller adds to the connection string: a password typed for this connection only
    // (empty: the string's or libpq's own), passed to libpq as a value of its own and never
    // part of the string, and the name the server shows for the program.
    struct Extra {
        std::string password;
        const char* applicationName = "talisk-forward";
        int timeoutSeconds = 10;
    };
    static Expected<Connection> open(const std::string& conninfo, const Extra& extra);

    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&&) noexcept = default;
    ~Connection() = default;

    PGconn* handle() const { return conn_.get(); }
    bool isBroken() const;

    // One statement with its values bound as parameters; the result when the server
    // answered with rows or a command status.
    Expected<ResultPtr> exec(const char* sql, const std::vector<Param>& params = {});
    // Runs a statement whose result is only checked.
    Expected<bool> run(const char* sql, const std::vector<Param>& params = {});

    // The failure of a result, or of the connection when `result` is null.
    ServerError errorOf(const PGresult* result) const;

    // An identifier or a literal quoted by libpq for this connection.
    std::string quoteIdentifier(std::string_view name) const;
    std::string quoteLiteral(std::string_view text) const;

private:
    struct Closer {
        void operator()(PGconn* conn) const { PQfinish(conn); }
    };
    explicit Connection(PGconn* conn) : conn_(conn) {}
    std::unique_ptr<PGconn, Closer> conn_;
};

// A transaction: rolled back when it ends without commit() (nothing to do on a broken
// connection, whose server already dropped it).
class Transaction {
public:
    static Expected<Transaction> begin(Connection& connection);
    Transaction(Transaction&& other) noexcept
        : connection_(std::exchange(other.connection_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();
    Expected<bool> commit();

private:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    Connection* connection_;
};

} // namespace historian
