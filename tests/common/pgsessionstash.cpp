#include "pgsessionstash.h"

#include <dlfcn.h>
#include <strings.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// libpq's types and the few constants used, as its interface defines them; the test programs
// do not build against libpq's headers.
extern "C" {
typedef struct pg_conn PGconn;
typedef struct pg_result PGresult;
}

namespace {

constexpr int kConnectionOk = 0;     // CONNECTION_OK
constexpr int kTransactionIdle = 0;  // PQTRANS_IDLE
constexpr int kCommandOk = 1;        // PGRES_COMMAND_OK
constexpr int kTuplesOk = 2;         // PGRES_TUPLES_OK
constexpr int kEmptyQuery = 0;       // PGRES_EMPTY_QUERY
// Enough for the connections a test program holds at once on one database.
constexpr std::size_t kKeptPerConnection = 4;

// libpq's own functions, found in the library Qt's driver loaded.
struct TLibpq
{
    PGconn *(*connectdb)(const char *) = nullptr;
    void (*finish)(PGconn *) = nullptr;
    PGresult *(*exec)(PGconn *, const char *) = nullptr;
    int (*sendQuery)(PGconn *, const char *) = nullptr;
    int (*status)(const PGconn *) = nullptr;
    int (*transactionStatus)(const PGconn *) = nullptr;
    int (*resultStatus)(const PGresult *) = nullptr;
    void (*clear)(PGresult *) = nullptr;
    int (*backendPID)(const PGconn *) = nullptr;
    int (*isBusy)(PGconn *) = nullptr;
    char *(*getvalue)(const PGresult *, int, int) = nullptr;
    int (*ntuples)(const PGresult *) = nullptr;
};

const TLibpq &Libpq()
{
    static const TLibpq lib = [] {
        TLibpq l;
        void *handle = dlopen("libpq.so.5", RTLD_NOW | RTLD_NOLOAD);
        if (!handle)
            handle = dlopen("libpq.so.5", RTLD_NOW);
        if (!handle)
            std::abort(); // only Qt's driver calls here, and it was loaded with libpq
        auto find = [handle](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
            if (!fn)
                std::abort();
        };
        find(l.connectdb, "PQconnectdb");
        find(l.finish, "PQfinish");
        find(l.exec, "PQexec");
        find(l.sendQuery, "PQsendQuery");
        find(l.status, "PQstatus");
        find(l.transactionStatus, "PQtransactionStatus");
        find(l.resultStatus, "PQresultStatus");
        find(l.clear, "PQclear");
        find(l.backendPID, "PQbackendPID");
        find(l.isBusy, "PQisBusy");
        find(l.getvalue, "PQgetvalue");
        find(l.ntuples, "PQntuples");
        return l;
    }();
    return lib;
}

// Runs a statement on the session's own libpq; true when it gave the expected status.
bool RunOn(PGconn *conn, const char *sql, int expected)
{
    const TLibpq &pq = Libpq();
    PGresult *r = pq.exec(conn, sql);
    const bool ok = r && pq.resultStatus(r) == expected;
    pq.clear(r);
    return ok;
}

// A session this program ended: its server process and when it was ended (seconds since the
// epoch), so that a later process with the same id is not taken for it.
struct TEnded
{
    int Pid = 0;
    double At = 0;
};

class TStash
{
public:
    static TStash &Instance()
    {
        static TStash *stash = new TStash; // outlives the statics that close connections
        return *stash;
    }

    PGconn *Connect(const char *conninfo)
    {
        const std::string key(conninfo ? conninfo : "");
        for (;;) {
            PGconn *kept = Take(key);
            if (!kept)
                break;
            // A kept session may have been ended meanwhile (a database dropped by force).
            if (Libpq().status(kept) == kConnectionOk && RunOn(kept, "", kEmptyQuery)) {
                Remember(kept, key);
                return kept;
            }
            Libpq().finish(kept);
        }
        PGconn *conn = Libpq().connectdb(conninfo);
        if (conn)
            Remember(conn, key);
        return conn;
    }

    void Finish(PGconn *conn)
    {
        if (!conn)
            return;
        std::string key;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_open.find(conn);
            if (it != m_open.end()) {
                key = it->second;
                m_open.erase(it);
            }
        }
        const TLibpq &pq = Libpq();
        if (key.empty() || pq.status(conn) != kConnectionOk
            || pq.transactionStatus(conn) != kTransactionIdle
            || !RunOn(conn, "DISCARD ALL", kCommandOk) || !Keep(conn, key))
            End(conn);
    }

    // Ends every kept session.
    void Flush()
    {
        std::vector<PGconn *> ending;
        {
            std::lock_guard lock(m_mutex);
            for (auto &[key, list] : m_kept)
                ending.insert(ending.end(), list.begin(), list.end());
            m_kept.clear();
        }
        for (PGconn *conn : ending)
            End(conn);
    }

    // The sessions ended since the last call, whose server processes may still be listed.
    std::vector<TEnded> TakeEnded()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_ended, {});
    }

    // Hands back sessions of TakeEnded that could not be waited for.
    void GiveBackEnded(const std::vector<TEnded> &ended)
    {
        std::lock_guard lock(m_mutex);
        m_ended.insert(m_ended.end(), ended.begin(), ended.end());
    }

private:
    // Ends a session and notes its server process, which lingers a moment after the client.
    void End(PGconn *conn)
    {
        const TLibpq &pq = Libpq();
        const int pid = pq.status(conn) == kConnectionOk ? pq.backendPID(conn) : 0;
        pq.finish(conn);
        if (pid <= 0)
            return;
        const double at
            = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
        std::lock_guard lock(m_mutex);
        m_ended.push_back({pid, at});
    }

    PGconn *Take(const std::string &key)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_kept.find(key);
        if (it == m_kept.end() || it->second.empty())
            return nullptr;
        PGconn *conn = it->second.back(); // the one closed last is the warmest
        it->second.pop_back();
        return conn;
    }

    bool Keep(PGconn *conn, const std::string &key)
    {
        std::lock_guard lock(m_mutex);
        std::vector<PGconn *> &list = m_kept[key];
        if (list.size() >= kKeptPerConnection)
            return false;
        list.push_back(conn);
        return true;
    }

    void Remember(PGconn *conn, const std::string &key)
    {
        std::lock_guard lock(m_mutex);
        m_open[conn] = key;
    }

    std::mutex m_mutex;
    std::vector<TEnded> m_ended;
    std::map<PGconn *, std::string> m_open;
    std::map<std::string, std::vector<PGconn *>> m_kept;
};

// Statements that see other sessions or need a database to themselves.
bool NeedsSessionsEnded(const char *sql)
{
    return sql
        && (strcasestr(sql, "pg_stat_activity") || strcasestr(sql, " database ")
            || strcasestr(sql, "pg_terminate_backend"));
}

// The server ends a closed session's process a moment after the client has gone (longer on a
// busy machine); until then pg_stat_activity still lists it. Waits (at most 20 seconds) on
// conn, which must be free for a statement, until none of the ended sessions is listed; false
// when conn cannot look. Inside a transaction the server keeps the sessions it read once, so
// every look clears that first.
bool AwaitEnded(PGconn *conn, const std::vector<TEnded> &ended)
{
    const TLibpq &pq = Libpq();
    if (ended.empty())
        return true;
    if (!conn || pq.status(conn) != kConnectionOk || pq.isBusy(conn))
        return false;
    const int own = pq.backendPID(conn); // a process that took an ended one's id
    std::string which;
    for (const TEnded &e : ended)
        if (e.Pid != own)
            which += std::string(which.empty() ? "" : " OR ") + "(pid = " + std::to_string(e.Pid)
                + " AND backend_start <= to_timestamp(" + std::to_string(e.At + 1) + "))";
    if (which.empty())
        return true;
    const std::string count = "SELECT count(*) FROM pg_stat_activity WHERE " + which;
    for (int i = 0; i < 2000; ++i) {
        if (!RunOn(conn, "SELECT pg_stat_clear_snapshot()", kTuplesOk))
            return false; // a failed transaction: the statement itself will fail
        PGresult *r = pq.exec(conn, count.c_str());
        const bool gone = r && pq.resultStatus(r) == kTuplesOk && pq.ntuples(r) == 1
            && std::strcmp(pq.getvalue(r, 0, 0), "0") == 0;
        pq.clear(r);
        if (gone)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Every session the program ended, kept ones included, is gone from pg_stat_activity before a
// statement that looks at the sessions of a database or needs a database to itself.
void BeforeStatement(PGconn *conn, const char *sql)
{
    if (!PgSessionStashActive() || !NeedsSessionsEnded(sql))
        return;
    TStash &stash = TStash::Instance();
    stash.Flush();
    const std::vector<TEnded> ended = stash.TakeEnded();
    if (!AwaitEnded(conn, ended))
        stash.GiveBackEnded(ended);
}

} // namespace

bool PgSessionStashActive()
{
    static const bool active = [] {
        const char *db = std::getenv("GASTRION_TEST_DB");
        return db && std::strcmp(db, "pg") == 0;
    }();
    return active;
}

void PgSessionStashFlush()
{
    TStash::Instance().Flush();
}

// The test programs export these in place of libpq's (see tests/CMakeLists.txt), so that Qt's
// driver reaches them.
extern "C" {

PGconn *PQconnectdb(const char *conninfo)
{
    if (!PgSessionStashActive())
        return Libpq().connectdb(conninfo);
    return TStash::Instance().Connect(conninfo);
}

void PQfinish(PGconn *conn)
{
    if (!PgSessionStashActive()) {
        Libpq().finish(conn);
        return;
    }
    TStash::Instance().Finish(conn);
}

PGresult *PQexec(PGconn *conn, const char *query)
{
    BeforeStatement(conn, query);
    return Libpq().exec(conn, query);
}

int PQsendQuery(PGconn *conn, const char *query)
{
    BeforeStatement(conn, query);
    return Libpq().sendQuery(conn, query);
}

} // extern "C"
