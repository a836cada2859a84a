#pragma once

#include "foundation/settings/interfacesettings.h"

#include <QByteArray>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <atomic>
#include <functional>

// One table the web portal shares with the program. Outgoing tables are the hotel's own data:
// their rows waiting to be sent (status 1 before 2) go to the portal, which acknowledges them
// by the id column. Incoming tables are the portal's data, stored by their GUID.
struct TOnvaraEntity
{
    bool In = false;
    QString Table;
    QString IdColumn; // empty: the table has none (deletions)
    QString StatusColumn;
    QString GuidColumn;
    QString Group; // group element of the request
    QString Row;   // row element; empty: the group is always sent empty
    // Incoming rows the program decides on (taken over, refused): the column of that decision,
    // which the portal's copy of the row never overwrites once it is made.
    QString DecisionColumn;
};

inline constexpr int OnvaraEntityCount = 13;
// The thirteen shared tables in the order of the request's groups; the answer's n-th group
// belongs to the n-th entry, whatever it is called.
const std::array<TOnvaraEntity, OnvaraEntityCount> &OnvaraEntities();

// Rows one request carries at most, counted across all groups: a backlog goes over several runs.
inline constexpr int OnvaraMaxRows = 51;

// The portal sends GUIDs without braces and dashes: "{" 8 "-" 4 "-" 4 "-" 4 "-" 12 "}";
// characters beyond the 32nd are dropped.
QString FormatGuidText(const QString &text);

// A GUID in the one form in which the portal's spellings compare: its digits in upper case,
// without braces, dashes and blanks.
QString OnvaraGuidDigits(const QString &guid);

// For `gastrion-admin check`: one German line for each row of the portal's incoming tables
// whose GUID an earlier build stored cut to its column (white space before it, digits lost),
// which the portal's answers no longer find. They stay as they are; each line says what to do.
QStringList OnvaraCutGuids(const QSqlDatabase &cn);

// The portal's address: http, or https when SSL is set, host and path joined as they stand.
QUrl OnvaraUrl(const TOnvaraConfig &config);

// How far a run is, and its cancellation. The run writes it on whichever thread does the work;
// the window that started the run reads it and cancels from its own thread.
class TOnvaraProgress
{
public:
    enum TPhase { Sending, Receiving, Reading, Storing, Stored };

    // Ends the request, the reading or the store, which rolls back; the run then throws
    // ESilentAbort. Once the store is committed the run goes on to its end.
    void Cancel() { m_cancelled = true; }
    bool Cancelled() const { return m_cancelled; }

    // The window lets no input through but to its own "Abbrechen": the run's waits on the
    // window's thread then take what it lets through, without that they take no input at all.
    bool WindowFiltersInput = false;

    TPhase Phase() const { return m_phase; }
    qint64 Received() const { return m_received; }
    qint64 Expected() const { return m_expected; } // -1: the portal did not say
    qint64 Rows() const { return m_rows; }
    qint64 RowsStored() const { return m_stored; }

    // Written by the run. Enter and SetReceived (the first data begin Receiving) only report;
    // Check reports and throws ESilentAbort once cancelled, and so does NextRow, before each
    // row of the store, so that the store rolls back.
    void Enter(TPhase phase);
    void SetReceived(qint64 received, qint64 expected);
    void SetRows(qint64 rows);
    void NextRow();
    void Check() const;

private:
    void Step() const;

    std::atomic<bool> m_cancelled {false};
    std::atomic<TPhase> m_phase {Sending};
    std::atomic<qint64> m_received {0}, m_expected {-1}, m_rows {0}, m_stored {0};
};

// The run's state in one German line, for the window that shows it.
QString OnvaraProgressText(const TOnvaraProgress &progress);

// Called on the working thread at each step a run reports (a phase begun, answer data received,
// a row about to be stored), so that tests can act at a phase. Null switches it off.
void SetOnvaraStepHook(std::function<void(const TOnvaraProgress &)> hook);

// Runs work on a worker while the window's event loop turns and takes no input (but what the
// window lets through, see TOnvaraProgress::WindowFiltersInput); on any other thread in place.
// What work throws is thrown here. A run's windows make their texts of a large exchange so.
void OnvaraOffWindowThread(TOnvaraProgress *progress, const std::function<void()> &work);

// One synchronisation with the portal on the calling thread: sends the waiting rows, stores
// what the portal returns and acknowledges what it accepted. Every failure (no connection, no
// answer within the time, an HTTP error, an answer that is not the portal's document or lies
// beyond the bounds of interfaces/partneranswer.h) throws EGastrionError with a German text and
// leaves the data as it was; so does a cancel through Progress, with ESilentAbort.
class TOnvaraSync
{
public:
    TOnvaraSync(const QSqlDatabase &cn, const TOnvaraConfig &config);

    // The connect and every wait for answer data end after this many seconds.
    int TimeoutSeconds = 30;
    // Where the run reports how far it is and learns that it is cancelled; none: not shown.
    TOnvaraProgress *Progress = nullptr;

    // The request document with the rows waiting now.
    QByteArray BuildRequest();
    // Posts a request and returns the answer's body; called on the window's thread, the answer
    // is received on a worker while the window's event loop turns without input.
    QByteArray Post(const QByteArray &request) const;
    // Stores an answer in one transaction. False, writing nothing, when its type, version, user
    // or password is not this portal's account. Called on the window's thread, the answer is
    // read and stored on a worker, on a connection of its own to the same database, while the
    // window's event loop turns without input; within a transaction open on the connection
    // only the reading runs there.
    bool ApplyAnswer(const QByteArray &answer);

    // The whole run: request, post, answer.
    struct TResult
    {
        QByteArray Request;
        QByteArray Answer;
        bool Accepted = false;
    };
    TResult Run();

    // Element names of the last answer that name no column of their table; they were skipped.
    const QStringList &SkippedElements() const { return m_skipped; }
    // Texts of the last answer cut to their columns, and rows refused for a GUID too long for
    // its column, one German line each.
    const QStringList &Notes() const { return m_notes; }

private:
    QByteArray PostHere(const QByteArray &request) const;

    QSqlDatabase m_cn;
    TOnvaraConfig m_config;
    QStringList m_skipped;
    QStringList m_notes;
    // Incoming rows the last request sent back, as table and GUID digits: the answer's copy of
    // such a row is the portal's receipt.
    QSet<QString> m_sentBack;
};
