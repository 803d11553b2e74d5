/*
 * Builds a throwaway PostgreSQL cluster under /tmp and runs SQL on it through libpq. The
 * constructor runs initdb, writes the access rules and settings, forks the watchdog and then calls
 * start(), in that order, since the server reads the files at start and the watchdog must be there
 * to be told the pid. Whenever pid_ changes it is written to the watchdog's pipe, so the watchdog
 * knows which process to end, or that there is none. Each query() opens and closes a connection of
 * its own.
 */
#include "postgres_server.h"

#include <libpq-fe.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace talisk::test {

namespace {

constexpr const char* kBinDir = TALISK_POSTGRES_BINDIR;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Signal 0 only asks whether the process exists; EPERM means it does but belongs to another user.
// pid must be positive because kill() takes -1 as every process it may signal.
bool alive(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

} // namespace

PostgresServer::PostgresServer() : PostgresServer(Options{}) {}

PostgresServer::PostgresServer(const Options& options) {
    // Under /tmp, not $TMPDIR: the folder must be reachable for the user "postgres" and its
    // socket path short.
    char pattern[] = "/tmp/talisk-pg-XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    dir_ = pattern;
    data_ = dir_ + "/data";
    log_ = dir_ + "/server.log";
    if (::geteuid() == 0) {
        const passwd* user = ::getpwnam("postgres");
        if (user == nullptr || ::chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0)
            throw std::runtime_error("no user postgres to run the test server as");
    }
    runTool({"initdb", "-D", data_, "-U", "postgres", "--auth=trust", "-E", "UTF8",
             "--locale=C.UTF-8", "--no-sync"});
    std::string hba;
    // PostgreSQL uses the first line that matches, so "local all pw_user scram-sha-256" must stand
    // before "local all all trust", which would let that role in without a password.
    for (const std::string& role : options.passwordRoles)
        hba += "local all " + role + " scram-sha-256\n";
    hba += "local all all trust\n";
    {
        std::ofstream out(data_ + "/pg_hba.conf", std::ios::trunc);
        out << hba;
    }
    {
        std::ofstream out(data_ + "/postgresql.conf", std::ios::app);
        out << "listen_addresses = ''\nunix_socket_directories = '" << dir_ << "'\n"
            << "port = " << port_ << "\nfsync = off\nmax_connections = 50\n";
    }
    // The watchdog ends the server when this program dies before its destructor runs: it
    // waits for the end of the pipe, which the kernel closes with this process.
    int fds[2];
    // O_CLOEXEC keeps the write end out of the server and the tools. A copy held by the server
    // would keep the pipe open after this program's death, and the watchdog would never see its
    // end.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[1]);
        pid_t server = -1;
        pid_t got = 0;
        // The last pid received counts; a -1, sent after a stop, leaves nothing to kill.
        while (::read(fds[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got))
            server = got;
        if (server > 0)
            ::kill(server, SIGQUIT);
        ::_exit(0);
    }
    ::close(fds[0]);
    watchdog_ = fds[1];
    start();
}

PostgresServer::~PostgresServer() {
    if (running()) {
        ::kill(pid_, SIGINT); // fast shutdown
        // pg_ctl started the server, so it is not this process's child and waitpid() cannot wait
        // for it. Polls 200 times 50 ms, about 10 s, before the harder SIGQUIT.
        for (int i = 0; i < 200 && alive(pid_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (alive(pid_))
            ::kill(pid_, SIGQUIT);
    }
    // Told to the watchdog before the pipe closes, or it would signal a pid that is no longer the
    // server's.
    pid_ = -1;
    tellWatchdog();
    if (watchdog_ >= 0)
        ::close(watchdog_);
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
}

PostgresServer& PostgresServer::shared() {
    static PostgresServer server(Options{{"pw_user"}});
    return server;
}

bool PostgresServer::running() const {
    return alive(pid_);
}

void PostgresServer::runTool(const std::vector<std::string>& args) const {
    std::vector<std::string> argv;
    // initdb and pg_ctl refuse to run as root.
    if (::geteuid() == 0)
        argv = {"/usr/sbin/runuser", "-u", "postgres", "--"};
    argv.push_back(std::string(kBinDir) + "/" + args[0]);
    argv.insert(argv.end(), args.begin() + 1, args.end());
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open((dir_ + "/tool.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        std::vector<char*> raw;
        for (const std::string& a : argv)
            raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed:\n" + readFile(dir_ + "/tool.log") +
                                 readFile(log_));
}

void PostgresServer::tellWatchdog() {
    if (watchdog_ >= 0)
        (void)!::write(watchdog_, &pid_, sizeof pid_);
}

void PostgresServer::start() {
    runTool({"pg_ctl", "-D", data_, "-l", log_, "-w", "-t", "30", "start"});
    std::istringstream pidFile(readFile(data_ + "/postmaster.pid"));
    // The first line of postmaster.pid is the server's pid; pg_ctl -w has already waited for the
    // server to be ready.
    pidFile >> pid_;
    tellWatchdog();
}

void PostgresServer::stopImmediate() {
    runTool({"pg_ctl", "-D", data_, "-m", "immediate", "-w", "stop"});
    pid_ = -1;
    tellWatchdog();
}

std::string PostgresServer::conninfo(const std::string& database, const std::string& user) const {
    // A host that begins with a slash is a socket folder, and the port is only part of the
    // socket's file name, so servers in different folders can share one number.
    return "host=" + dir_ + " port=" + std::to_string(port_) + " dbname=" + database +
           " user=" + user;
}

std::string PostgresServer::createDatabase() {
    const std::string name =
        "test_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
    // Sent alone, because PQexec runs several statements as one transaction and CREATE DATABASE is
    // refused inside one. In process 4321 the first name is test_4321_1, the next test_4321_2.
    query("postgres", "CREATE DATABASE " + name);
    return name;
}

std::vector<std::vector<std::string>> PostgresServer::query(const std::string& database,
                                                            const std::string& sql) const {
    PGconn* conn = PQconnectdb(conninfo(database).c_str());
    std::vector<std::vector<std::string>> rows;
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string error = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("test server: " + error);
    }
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    // A command without rows passes and returns an empty list; an empty `sql` has another status
    // and throws.
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const std::string error = PQresultErrorMessage(result);
        PQclear(result);
        PQfinish(conn);
        throw std::runtime_error("test server: " + error + " in: " + sql);
    }
    for (int r = 0; r < PQntuples(result); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < PQnfields(result); ++c)
            row.emplace_back(PQgetvalue(result, r, c));
        rows.push_back(std::move(row));
    }
    PQclear(result);
    PQfinish(conn);
    return rows;
}

std::string PostgresServer::value(const std::string& database, const std::string& sql) const {
    const auto rows = query(database, sql);
    // No rows, a null and an empty text all give "".
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

} // namespace talisk::test
