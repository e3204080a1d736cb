// A throwaway PostgreSQL cluster for the tests: initdb and pg_ctl in a temporary folder, listening on
// a free loopback port, stopped and removed at exit. PostgreSQL refuses to run as root, so under root
// the cluster runs as the "postgres" system user (else "nobody").
//
// One cluster serves the whole test process; each test takes a fresh database of its own.
#pragma once

#include <string>

namespace servertest {

class PgCluster {
public:
    // The process's cluster, started on first use. When PostgreSQL is absent or cannot start,
    // Available() is false and Why() says what is missing.
    static PgCluster& Shared();

    bool Available() const { return port_ != 0; }
    const std::string& Why() const { return why_; }

    // A new empty database; returns its address (postgresql://herdhop@127.0.0.1:PORT/NAME).
    std::string CreateDatabase();
    // Runs one SQL statement (no result) on a database by address; returns the error text, empty on
    // success.
    static std::string Exec(const std::string& address, const std::string& sql);
    // The first column of the first row of a query, or "?" when it fails.
    static std::string Scalar(const std::string& address, const std::string& sql);

    // Stops the cluster (fast shutdown: open connections are cut) and starts it again on the same port.
    bool Restart();
    bool Stop();
    bool Start();

    ~PgCluster();

private:
    PgCluster();
    std::string Shell(const std::string& command) const;  // as the cluster's user; returns "" or the failure
    std::string bin_, dir_, user_;
    int port_ = 0;
    int wantedPort_ = 0;
    int next_ = 0;
    std::string why_;
};

}  // namespace servertest
