#pragma once

// A private PostgreSQL server for tests: initdb into a fresh temporary folder, started with
// pg_ctl on a Unix socket in that folder and no TCP listener, as the user "postgres" when the
// tests run as root. Stopped by its process id when the object ends, and by a small watchdog
// process when the test program dies without ending it.
//
//   auto& pg = talisk::test::PostgresServer::shared();     // one per test program
//   const std::string db = pg.createDatabase();           // a fresh database per test
//   pg.query(db, "CREATE TABLE t (x int)");
//   std::string conninfo = pg.conninfo(db);               // host=<socket folder> port=...
//   dbname=... pg.stopImmediate(); pg.start();                       // a crash and a restart
//
// The superuser is "postgres" and logs in without a password over the socket; logins of the
// roles named in Options::passwordRoles need their password (scram-sha-256). Failures throw
// std::runtime_error with the server's log.

#include <string>
#include <sys/types.h>
#include <vector>

namespace talisk::test {

class PostgresServer {
public:
    struct Options {
        std::vector<std::string> passwordRoles;
    };

    PostgresServer();
    explicit PostgresServer(const Options& options);
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // The server of this test program, started at the first call, with the password role
    // "pw_user" (see passwordRoles).
    static PostgresServer& shared();

    const std::string& socketDir() const { return dir_; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    bool running() const;

    // A libpq connection string for `database` as `user`.
    std::string conninfo(const std::string& database, const std::string& user = "postgres") const;
    // A new empty database with a name of its own.
    std::string createDatabase();
    // Runs `sql` (several statements allowed) on `database` as the superuser and returns the
    // rows of the last one, each column as text ("" for null); throws on an error.
    std::vector<std::vector<std::string>> query(const std::string& database,
                                                const std::string& sql) const;
    // The first column of the first row of query().
    std::string value(const std::string& database, const std::string& sql) const;

    void start();
    // pg_ctl stop -m immediate: the server ends at once, as at a crash; start() recovers it.
    void stopImmediate();

private:
    void runTool(const std::vector<std::string>& args) const;
    void tellWatchdog();

    std::string dir_;
    std::string data_;
    std::string log_;
    int port_ = 5432;
    pid_t pid_ = -1;
    int watchdog_ = -1; // write end of the pipe the watchdog reads
    int databases_ = 0;
};

} // namespace talisk::test
