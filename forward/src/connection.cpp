#include "historian/connection.h"

#include <poll.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace historian {

namespace {

// The SQLSTATE libpq writes after the severity in verbose messages ("FATAL:  28P01: ..."),
// and the line it stands in.
struct FoundState {
    std::string sqlState;
    std::string line;
};

bool isStateChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

FoundState findSqlState(const std::string& text) {
    for (std::size_t at = text.find(":  "); at != std::string::npos;
         at = text.find(":  ", at + 1)) {
        const std::size_t start = at + 3;
        if (start + 6 > text.size() || text[start + 5] != ':')
            continue;
        bool code = true;
        for (std::size_t i = 0; i < 5; ++i)
            code = code && isStateChar(text[start + i]);
        if (!code)
            continue;
        const std::size_t lineStart = text.rfind('\n', at);
        const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
        std::string line = text.substr(from, text.find('\n', at) - from);
        // "FATAL:  28P01: text" reads as "FATAL:  text".
        line.erase(start - from, 7);
        return {text.substr(start, 5), line};
    }
    return {};
}

std::string firstLine(const std::string& text) {
    std::size_t from = 0;
    while (from < text.size() && (text[from] == '\n' || text[from] == ' '))
        ++from;
    std::string line = text.substr(from, text.find('\n', from) - from);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

// How long one step of connecting may take: the connection's own connect_timeout (from the
// string or PGCONNECT_TIMEOUT), else the caller's default.
int stepTimeoutSeconds(PGconn* conn, int fallback) {
    int seconds = 0;
    PQconninfoOption* options = PQconninfo(conn);
    for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
        if (std::string_view(o->keyword) == "connect_timeout" && o->val != nullptr)
            seconds = std::atoi(o->val);
    }
    PQconninfoFree(options);
    return seconds > 0 ? seconds : fallback;
}

} // namespace

int exitStatus(Failure failure) {
    switch (failure) {
    case Failure::Authentication:
        return 4;
    case Failure::NoDatabase:
        return 5;
    case Failure::Rights:
        return 6;
    case Failure::NewerSchema:
        return 7;
    case Failure::Unreachable:
    case Failure::Other:
        break;
    }
    return 3;
}

std::string ServerError::describe() const {
    const char* what = "";
    switch (failure) {
    case Failure::Unreachable:
        what = "сервер недоступен";
        break;
    case Failure::Authentication:
        what = "вход на сервер отклонён";
        break;
    case Failure::NoDatabase:
        what = "нет такой базы данных";
        break;
    case Failure::Rights:
        what = "недостаточно прав";
        break;
    case Failure::NewerSchema:
        what = "схема на сервере новее, чем знает программа";
        break;
    case Failure::Other:
        what = "сервер отказал";
        break;
    }
    return std::string(what) + ": " + message;
}

Failure classifySqlState(std::string_view s) {
    if (s.size() != 5)
        return Failure::Other;
    const std::string_view cls = s.substr(0, 2);
    if (cls == "28")
        return Failure::Authentication;
    if (s == "3D000")
        return Failure::NoDatabase;
    if (s == "42501")
        return Failure::Rights;
    if (cls == "08" || cls == "53" || cls == "57" || cls == "58")
        return Failure::Unreachable;
    return Failure::Other;
}

bool blankPasswordInArgument(char* conninfo) {
    bool hasPassword = false;
    if (PQconninfoOption* options = PQconninfoParse(conninfo, nullptr)) {
        for (PQconninfoOption* o = options; o->keyword != nullptr; ++o)
            hasPassword =
                hasPassword || (std::string_view(o->keyword) == "password" && o->val != nullptr);
        PQconninfoFree(options);
    }
    if (hasPassword)
        std::memset(conninfo, '*', std::strlen(conninfo));
    return hasPassword;
}

int blankPasswordsInArguments(int argc, char** argv) {
    int blanked = 0;
    for (int i = 1; i < argc; ++i) {
        char* value = nullptr;
        if (std::strcmp(argv[i], "--db") == 0 && i + 1 < argc)
            value = argv[i + 1];
        else if (std::strncmp(argv[i], "--db=", 5) == 0)
            value = argv[i] + 5;
        if (value != nullptr && blankPasswordInArgument(value))
            ++blanked;
    }
    return blanked;
}

std::string withoutPassword(const std::string& conninfo) {
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr);
    if (options == nullptr)
        return {}; // unreadable: kept nowhere, since it may hold a password
    std::string out;
    for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        if (o->val == nullptr || std::string_view(o->keyword) == "password")
            continue;
        // A value in single quotes, with its quotes and backslashes escaped.
        std::string value;
        for (const char* c = o->val; *c != '\0'; ++c) {
            if (*c == '\'' || *c == '\\')
                value.push_back('\\');
            value.push_back(*c);
        }
        if (!out.empty())
            out.push_back(' ');
        out += std::string(o->keyword) + "='" + value + "'";
    }
    PQconninfoFree(options);
    return out;
}

Expected<Connection> Connection::open(const std::string& conninfo, int timeoutSeconds) {
    Extra extra;
    extra.timeoutSeconds = timeoutSeconds;
    return open(conninfo, extra);
}

Expected<Connection> Connection::open(const std::string& conninfo, const Extra& extra) {
    const int timeoutSeconds = extra.timeoutSeconds;
    // The caller's string is expanded in place of dbname; what follows it is fixed: texts
    // travel as UTF-8 whatever the string says, and a typed password wins over the string's.
    std::vector<const char*> keys;
    std::vector<const char*> values;
    if (!conninfo.empty()) {
        keys.push_back("dbname");
        values.push_back(conninfo.c_str());
    }
    if (!extra.password.empty()) {
        keys.push_back("password");
        values.push_back(extra.password.c_str());
    }
    keys.push_back("client_encoding");
    values.push_back("UTF8");
    keys.push_back("fallback_application_name");
    values.push_back(extra.applicationName);
    keys.push_back(nullptr);
    values.push_back(nullptr);
    Connection connection(PQconnectStartParams(keys.data(), values.data(), 1));
    PGconn* conn = connection.handle();
    if (conn == nullptr)
        return ServerError{Failure::Unreachable, {}, "нет памяти для соединения"};
    // Verbose messages carry the SQLSTATE of a refused login, which is all that tells a
    // wrong password from a missing database in any server language.
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    const int stepSeconds = stepTimeoutSeconds(conn, timeoutSeconds);
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (PQstatus(conn) != CONNECTION_BAD && polling != PGRES_POLLING_OK &&
           polling != PGRES_POLLING_FAILED) {
        pollfd fd{PQsocket(conn),
                  static_cast<short>(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (fd.fd >= 0) {
            int ready = 0;
            do {
                ready = ::poll(&fd, 1, stepSeconds * 1000);
            } while (ready < 0 && errno == EINTR);
            if (ready == 0)
                return ServerError{Failure::Unreachable,
                                   {},
                                   "нет ответа за " + std::to_string(stepSeconds) + " с"};
        }
        polling = PQconnectPoll(conn);
    }
    if (PQstatus(conn) == CONNECTION_OK) {
        PQsetErrorVerbosity(conn, PQERRORS_DEFAULT);
        // The server's notices ("terminating connection due to ...") come before the failure
        // that a caller reports in its one line; libpq would print them as lines of their own.
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        return connection;
    }
    ServerError error = connection.errorOf(nullptr);
    if (error.sqlState.empty() && PQconnectionNeedsPassword(conn))
        error.failure = Failure::Authentication;
    return error;
}

bool Connection::isBroken() const {
    return !conn_ || PQstatus(conn_.get()) != CONNECTION_OK;
}

ServerError Connection::errorOf(const PGresult* result) const {
    ServerError error;
    if (result != nullptr) {
        if (const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE))
            error.sqlState = state;
        if (const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY))
            error.message = primary;
    }
    if (error.message.empty()) {
        const std::string text = conn_ ? PQerrorMessage(conn_.get()) : "";
        const FoundState found = findSqlState(text);
        error.message = found.line.empty() ? firstLine(text) : found.line;
        if (error.sqlState.empty())
            error.sqlState = found.sqlState;
    }
    if (error.message.empty())
        error.message = "нет соединения";
    // Without an SQLSTATE the failure is libpq's own: the connection could not be made or
    // broke ("server closed the connection unexpectedly").
    error.failure =
        error.sqlState.empty() ? Failure::Unreachable : classifySqlState(error.sqlState);
    return error;
}

Expected<ResultPtr> Connection::exec(const char* sql, const std::vector<Param>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const Param& p : params)
        values.push_back(p ? p->c_str() : nullptr);
    ResultPtr result(PQexecParams(conn_.get(), sql, static_cast<int>(values.size()), nullptr,
                                  values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN)
        return result;
    return errorOf(result.get());
}

Expected<bool> Connection::run(const char* sql, const std::vector<Param>& params) {
    auto result = exec(sql, params);
    if (!result)
        return result.error();
    return true;
}

std::string Connection::quoteIdentifier(std::string_view name) const {
    char* quoted = PQescapeIdentifier(conn_.get(), name.data(), name.size());
    std::string out = quoted != nullptr ? quoted : "";
    PQfreemem(quoted);
    return out;
}

std::string Connection::quoteLiteral(std::string_view text) const {
    char* quoted = PQescapeLiteral(conn_.get(), text.data(), text.size());
    std::string out = quoted != nullptr ? quoted : "";
    PQfreemem(quoted);
    return out;
}

Expected<Transaction> Transaction::begin(Connection& connection) {
    auto begun = connection.run("BEGIN");
    if (!begun)
        return begun.error();
    return Transaction(connection);
}

Transaction::~Transaction() {
    if (connection_ != nullptr && !connection_->isBroken())
        (void)connection_->run("ROLLBACK");
}

Expected<bool> Transaction::commit() {
    Connection* connection = std::exchange(connection_, nullptr);
    return connection->run("COMMIT");
}

} // namespace historian
