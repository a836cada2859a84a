#pragma once

// Two pieces of work, each on a thread and a connection of its own, interleaved at a statement
// (BeforeSqlStatement): work A stops before its n-th statement, work B runs until it ends or
// waits for what A holds, then A goes on. Tests of races between two workstations use it.

#include "booking/buchungcontext.h"
#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/statementhook.h"
#include "foundation/messages/workcontext.h"

#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

inline int RaceScalar(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q = SqlRun(db, sql);
    return q.next() ? q.value(0).toInt() : -1;
}

inline bool StartsWith(const QString &sql, const char *word)
{
    return sql.trimmed().startsWith(QLatin1StringView(word), Qt::CaseInsensitive);
}

// What a worker thread's save said: its messages go to the log.
class TWorkerMessages
{
public:
    TWorkerMessages()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(&Handle);
    }
    ~TWorkerMessages()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    QStringList Of(QThread *thread) const
    {
        QMutexLocker lock(&m_mutex);
        return m_texts.value(thread);
    }
    void Clear()
    {
        QMutexLocker lock(&m_mutex);
        m_texts.clear();
    }

private:
    static void Handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (qstrcmp(context.category, "gastrion.message") == 0) {
            QMutexLocker lock(&s_self->m_mutex);
            s_self->m_texts[QThread::currentThread()] << text;
            return;
        }
        s_self->m_previous(type, context, text);
    }

    static inline TWorkerMessages *s_self = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QHash<QThread *, QStringList> m_texts;
};

// Two saves, each on a thread and connection of its own, interleaved at a statement: save A
// stops before its n-th statement; save B runs until it ends or waits for A (for a lock on
// PostgreSQL; at its BEGIN on the embedded database, which has one writer at a time); then A
// goes on. Whether B waited is read from the database, not from the clock.
class TInterleaving
{
public:
    explicit TInterleaving(const QSqlDatabase &observer) : m_observer(observer) { }

    // False when A ended before its n-th statement: every point has been tried.
    bool Run(int n, const std::function<bool()> &a, const std::function<bool()> &b)
    {
        m_count = 0;
        m_stopAt = n;
        m_aInTransaction = false;
        m_bDone = false;
        m_aDone = false;
        BWaited = false;
        // Each save is handed a context made here, on the main thread.
        auto contextA = TBuchungContext::ForWorker();
        auto contextB = TBuchungContext::ForWorker();
        std::unique_ptr<QThread> ta(QThread::create([&] {
            TUseWorkContext use(contextA);
            SavedA = a();
            m_aDone = true;
            if (m_count < m_stopAt)
                m_aPaused.release(); // it ended before the point
        }));
        std::unique_ptr<QThread> tb(QThread::create([&] {
            TUseWorkContext use(contextB);
            SavedB = b();
            m_bDone = true;
        }));
        m_threadA = ta.get();
        m_threadB = tb.get();
        BeforeSqlStatement = [this](const QString &sql) { Statement(sql); };
        ta->start();
        m_aPaused.acquire();
        const bool reached = !m_aDone;
        if (reached) {
            tb->start();
            WaitForB(m_aInTransaction, m_observer);
            m_aResume.release();
        }
        const bool joined = ta->wait(60000) && (!reached || tb->wait(60000));
        BeforeSqlStatement = nullptr;
        MessagesA = m_messages.Of(ta.get());
        MessagesB = m_messages.Of(tb.get());
        m_messages.Clear();
        m_bAtBegin.tryAcquire(m_bAtBegin.available());
        if (!joined)
            qFatal("The interleaved saves did not end.");
        return reached;
    }

    // The same with B on the calling thread, for work that needs the main thread's objects (the
    // program's VAT, the message box): a referee thread watches B, on a connection of its own
    // to Database, and lets A go on. B's messages go to the calling thread's presenter.
    bool RunHere(int n, const std::function<bool()> &a, const std::function<bool()> &b)
    {
        m_count = 0;
        m_stopAt = n;
        m_aInTransaction = false;
        m_bDone = false;
        m_aDone = false;
        BWaited = false;
        auto contextA = TBuchungContext::ForWorker();
        std::unique_ptr<QThread> ta(QThread::create([&] {
            TUseWorkContext use(contextA);
            SavedA = a();
            m_aDone = true;
            if (m_count < m_stopAt)
                m_aPaused.release(); // it ended before the point
        }));
        m_threadA = ta.get();
        m_threadB = QThread::currentThread();
        BeforeSqlStatement = [this](const QString &sql) { Statement(sql); };
        ta->start();
        m_aPaused.acquire();
        const bool reached = !m_aDone;
        if (reached) {
            const bool aInTransaction = m_aInTransaction;
            std::unique_ptr<QThread> referee(QThread::create([&] {
                const QString name = QStringLiteral("referee");
                {
                    QSqlDatabase own = DbKindOf(m_observer) == TDbKind::Sqlite || !Database
                        ? QSqlDatabase()
                        : Database->OpenConnection(name);
                    WaitForB(aInTransaction, own.isValid() ? own : m_observer);
                }
                if (QSqlDatabase::contains(name))
                    CloseDatabase(name);
                m_aResume.release();
            }));
            referee->start();
            SavedB = b();
            m_bDone = true;
            if (!referee->wait(60000))
                qFatal("The referee did not end.");
        }
        const bool joined = ta->wait(60000);
        BeforeSqlStatement = nullptr;
        MessagesA = m_messages.Of(ta.get());
        MessagesB.clear();
        m_messages.Clear();
        m_bAtBegin.tryAcquire(m_bAtBegin.available());
        if (!joined)
            qFatal("The interleaved saves did not end.");
        return reached;
    }

    // The database RunHere's referee connects to (PostgreSQL).
    const TTestDatabase *Database = nullptr;

    bool SavedA = false;
    bool SavedB = false;
    bool BWaited = false; // B waited for what A held instead of running to its end
    QStringList MessagesA, MessagesB;

    // The messages of the save that stored nothing.
    QStringList LosersMessages() const { return SavedA ? MessagesB : MessagesA; }
    QStringList WinnersMessages() const { return SavedA ? MessagesA : MessagesB; }

private:
    void Statement(const QString &sql)
    {
        QThread *t = QThread::currentThread();
        if (t == m_threadA) {
            if (++m_count == m_stopAt) {
                m_aPaused.release();
                m_aResume.acquire();
            }
            if (StartsWith(sql, "BEGIN"))
                m_aInTransaction = true;
            else if (StartsWith(sql, "COMMIT") || StartsWith(sql, "ROLLBACK"))
                m_aInTransaction = false;
        } else if (t == m_threadB) {
            if (StartsWith(sql, "BEGIN"))
                m_bAtBegin.release();
            if (BeforeStatementB)
                BeforeStatementB(sql);
        }
    }

public:
    // Called on save B's thread before each of its statements.
    std::function<void(const QString &sql)> BeforeStatementB;

private:

    // Until B ended, or B waits for what A holds.
    void WaitForB(bool aInTransaction, const QSqlDatabase &observer)
    {
        const bool embedded = DbKindOf(m_observer) == TDbKind::Sqlite;
        for (;;) {
            if (m_bDone)
                return;
            if (embedded) {
                // A writer waits for the other's transaction at its BEGIN.
                if (aInTransaction && m_bAtBegin.tryAcquire(1, 10)) {
                    BWaited = true;
                    return;
                }
                if (!aInTransaction)
                    QThread::msleep(10);
            } else {
                if (RaceScalar(observer,
                               QStringLiteral("select count(*) from pg_stat_activity where "
                                              "wait_event_type = 'Lock' and datname = "
                                              "current_database()"))
                    > 0) {
                    BWaited = true;
                    return;
                }
                QThread::msleep(10);
            }
        }
    }

    QSqlDatabase m_observer;
    TWorkerMessages m_messages;
    QThread *m_threadA = nullptr;
    QThread *m_threadB = nullptr;
    std::atomic<int> m_count {0};
    int m_stopAt = 0;
    std::atomic<bool> m_aInTransaction {false};
    std::atomic<bool> m_aDone {false};
    std::atomic<bool> m_bDone {false};
    QSemaphore m_aPaused, m_aResume, m_bAtBegin;
};

