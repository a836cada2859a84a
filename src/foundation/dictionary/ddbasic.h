#pragma once

#include "foundation/core/namemap.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/fieldtype.h"
#include "foundation/messages/msgdlg.h"

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The description of one column, as one row of DD holds it.
class TDDFieldDesc
{
public:
    QString TblName;
    QString FieldName;
    TFieldType FieldType = TFieldType::ftUnknown;
    QString Caption;
    qint32 MaxLength = 0;
    QVariant IniValue;
    QVariant MinValue;
    QVariant MaxValue;
    bool Visible = false;
    bool Search = false;
    bool Mandatory = false;
    bool Readonly = false;
    bool AutoInc = false;
    qint32 AutoIncValue = 0; // the counter when the dictionary was loaded; not kept up to date
    QString luTable;
    QString luTableField;
    QString luTableIndexField;
};

// Column descriptions in the order they were added; names are found without regard to case.
class TDDTblDescList
{
public:
    void Add(const QString &name, std::shared_ptr<const TDDFieldDesc> desc);
    const TDDFieldDesc *FieldDescByName(const QString &fieldName) const;
    // Throws EGastrionError for a position outside the list.
    const TDDFieldDesc *FieldDescByIndex(int i) const;
    std::shared_ptr<const TDDFieldDesc> SharedAt(int i) const { return m_entries.at(i).second; }
    int Count() const { return int(m_entries.size()); }
    void Clear()
    {
        m_entries.clear();
        m_index.clear();
    }

private:
    QList<QPair<QString, std::shared_ptr<const TDDFieldDesc>>> m_entries;
    // Upper-case name -> the first entry of that name: an import looks up every column of
    // every row it stores.
    TNameMap<qsizetype> m_index;
};

struct TDDThreadState;
struct TKeptTransaction;
class TNumberBlocks;

// How a record number drawn inside a save belongs to it.
enum class TNumberDraw {
    // The counter's row stays locked until the save ends: a second save drawing from it waits,
    // and a rolled-back save gives its numbers back. For numbers that must have no gaps.
    Gapless,
    // Drawn and committed at once, so that no save waits for another's end to draw; a
    // rolled-back save leaves a gap. For booking, reservation and position numbers.
    MayHaveGaps,
};

// The data dictionary: every column description of table DD, lookup datasets, record
// numbers, queries and the transaction calls.
//
// Each thread works on a connection of its own: the thread that creates the dictionary (the
// main thread) on BasisDB, every other thread on a connection that is opened with the same
// settings on its first use and closed when the thread ends. Queries, transactions and record
// numbers always run on the calling thread's connection, so that a save on a worker thread and
// a save of the reception never share a transaction.
class TDDBasic
{
public:
    explicit TDDBasic(const QSqlDatabase &BasisDB);
    ~TDDBasic();
    TDDBasic(const TDDBasic &) = delete;
    TDDBasic &operator=(const TDDBasic &) = delete;

    // The calling thread's connection.
    QSqlDatabase Connection() const;
    // Whether the caller runs on the thread that made the dictionary.
    bool OnMainThread() const;

    // Replaces an absent value by the neutral value of the type's class.
    static void SetNull(TFieldType fieldType, QVariant &value);
    // True when the value is absent or equals the neutral value of its type's class.
    static bool IsNull(TFieldType fieldType, const QVariant &value);

    void LoadDD();
    // Replaces every row of DD with a tab-separated import file's rows in one transaction and
    // then deletes the file; a bad file (see ddimport.h) or failed write leaves both as they were
    // and says why. A missing file does nothing. The rows take effect at the next LoadDD.
    [[nodiscard]] bool UpdateDD(const QString &fn);
    void GetTableDesc(const QString &tblName, TDDTblDescList &tblDescList) const;
    const TDDFieldDesc *GetFieldDesc(const QString &tblName, const QString &fieldName) const;
    // A new open query over every row of a described table, ordered by its first column.
    std::unique_ptr<TQuery> GetLookupSetA(const QString &tblname) const;

    // Record numbers: draws a block of Count numbers and returns its first; -1 when the
    // column has no counter. With blocks drawn ahead (a run of saves), takes them from there
    // as numbers that may have gaps, while the blocks serve or are to be drawn anew.
    int GetAutoIncValue(const QString &tblName, const QString &fieldName, int count = 1,
                        TNumberDraw draw = TNumberDraw::Gapless, TNumberBlocks *ahead = nullptr);
    // Numbers that may have gaps for several counters of one save, drawn ahead into blocks that
    // the save's draws then take: on PostgreSQL inside a save one statement beside the save
    // draws them all, taking the counters in one order; elsewhere nothing is drawn ahead, and
    // each draw stays with its save.
    struct TNumberRequest
    {
        QString Table, Field;
        int Count = 0;
    };
    void DrawAhead(const QList<TNumberRequest> &requests, TNumberBlocks &ahead);
    // Raises the counter to the largest number in use, never lowers it. waitMs bounds the wait
    // for a lock (-1: the connection's own); busy tells whether it gave up because another
    // workstation held it.
    bool RepairAutoIncValue(const QString &tblName, const QString &fieldName, int waitMs = -1,
                            bool *busy = nullptr);
    // Repairs every counter at start-up within a few seconds; counters that stay held by
    // another workstation's open save are skipped and named in a warning.
    void RepairAutoIncValues();

    // On the calling thread's connection, or on the one given.
    void BeginTrans();
    bool InTransaction() const;
    void CommitTrans();
    void RollbackTrans();
    void BeginTrans(const QSqlDatabase &cn);
    bool InTransaction(const QSqlDatabase &cn) const;
    void CommitTrans(const QSqlDatabase &cn);
    void RollbackTrans(const QSqlDatabase &cn);

    std::unique_ptr<TQuery> NewQuery(const QString &sql) const;
    std::unique_ptr<TQuery> NewCommand(const QString &sql) const;
    // A statement of the calling thread, prepared on its first use and kept for the thread's
    // life: for lookups that run the same statement often. The caller closes it after reading,
    // so that no read stays open on the connection, and runs nothing else through it meanwhile.
    TQuery &KeptQuery(const QString &sql) const;
    // The calling thread's connection now works on another database (a restore replaced it):
    // the statements, record-number draws and transaction statements kept for the one before
    // are dropped, and the side connection of the draws is closed (it still works on the old
    // database, and the restore waits for every other session to end). Each is made anew on
    // its next use. Call it outside a transaction, before the replacement and after it.
    void ForgetConnectionState();

    // The rows of DD that were refused while loading (names that are no identifiers).
    const QStringList &RefusedRows() const { return m_refused; }

    QString CurrencyFormat = QStringLiteral("0.00;0.00;#.");
    TDDTblDescList DescList;
    QSqlDatabase cnBasis; // the main thread's connection
    QString RegKey;
    bool EnableTrans = true;

private:
    TDDThreadState &ThreadState() const;
    // The calling thread's kept transaction statements when cn is its own connection.
    TKeptTransaction *KeptTransaction(const QSqlDatabase &cn) const;

    // Built with DescList by LoadDD, so that a description is found without a pass over every
    // row: per table its rows' positions in DescList and its columns by name (of two rows of
    // one name the later one, as a pass always found it).
    struct TTableIndex
    {
        QList<int> Rows;
        TNoCaseNameMap<const TDDFieldDesc *> Fields;
    };
    TNoCaseNameMap<TTableIndex> m_tables;
    QStringList m_refused;
    const quint64 m_serial; // tells the dictionaries of one run apart in the threads' tables
    Qt::HANDLE m_mainThread;
    std::unique_ptr<TDDThreadState> m_main;
};

// The one dictionary object of the program.
extern TDDBasic *DDBasic;

// The transaction protocol of every save: notes whether a transaction is open, begins one
// when none is, and commits or rolls back only when it began it. It works on the calling
// thread's connection unless it is given one.
//
// Memory follows the outermost level, as an edit level does: a save registers what it changes
// in memory (AfterRollback puts the original back) and what memory may say only once the rows
// are stored (AfterCommit). Nested levels hand their callbacks to the outermost one, which runs
// the commit callbacks after its commit, in the order given, or the rollback callbacks after
// its rollback, the last given first. Callbacks change memory only and do not throw; a rollback
// callback may read what other saves committed (a refusal's text), as it runs outside the
// transaction, before the held messages are shown.
//
// No box is shown while the locks are held: the outermost level holds back the main thread's
// messages (TMsgHold) and shows them after its commit or rollback and its callbacks, so a
// refusal's message comes after the rollback and a save that goes on shows its notices once
// it is stored. A rollback drops the notices of stored results (ShowStoredNotice).
class TTransaction
{
public:
    explicit TTransaction(TDDBasic *dd = DDBasic);
    explicit TTransaction(const QSqlDatabase &cn, TDDBasic *dd = DDBasic);
    ~TTransaction();
    TTransaction(const TTransaction &) = delete;
    TTransaction &operator=(const TTransaction &) = delete;

    bool Outermost() const { return !m_wasOpen; }
    void Commit();
    void Rollback();

    // On the calling thread's open transaction of the connection (the thread's own one unless
    // given). Without an open transaction nothing waits: a commit callback runs at once and a
    // rollback callback is dropped.
    static void AfterCommit(std::function<void()> fn, TDDBasic *dd = DDBasic);
    static void AfterRollback(std::function<void()> fn, TDDBasic *dd = DDBasic);
    static void AfterCommit(const QSqlDatabase &cn, std::function<void()> fn);
    static void AfterRollback(const QSqlDatabase &cn, std::function<void()> fn);
    // Runs inside the outermost level, under its locks, right before its commit, in the order
    // given (a read of what the whole save stored); what it throws rolls the transaction back.
    // Without an open transaction it runs at once.
    static void BeforeCommit(std::function<void()> fn, TDDBasic *dd = DDBasic);
    // Keeps a copy of value and puts it back when the transaction rolls back.
    template<class T> static void KeepForRollback(T &value, TDDBasic *dd = DDBasic)
    {
        AfterRollback([&value, original = value] { value = original; }, dd);
    }

private:
    static TTransaction *OpenOn(const QSqlDatabase &cn);
    void Settle(bool committed);

    TDDBasic *m_dd;
    QSqlDatabase m_cn;
    bool m_wasOpen;
    bool m_done = false;
    TTransaction *m_outer = nullptr; // the level that runs the callbacks; null: this one
    bool m_settled = false;
    std::vector<std::function<void()>> m_beforeCommit;
    std::vector<std::function<void()>> m_onCommit;
    std::vector<std::function<void()>> m_onRollback;
    std::optional<TMsgHold> m_msgHold; // the outermost level's
};

// Runs a save in the transaction protocol. An error inside an outer save passes on unchanged;
// the outermost save rolls back, shows errorMessage followed by the error's text (error type,
// the given buttons) and returns false. A body that returns false rolls back as well.
template<class Body>
[[nodiscard]] bool RunSave(const QString &errorMessage, Body &&body, int buttons = 8 /* Cancel */);

// RunSave for a save that tells its failure in words of its own: the outermost save rolls back
// and hands the error to report (called after the rollback, with the locks given back) instead
// of showing errorMessage; an ESilentAbort, whose message is said, is handed to nobody.
template<class Body, class Report>
[[nodiscard]] bool RunSaveReporting(Body &&body, Report &&report);

#include "foundation/db/dberror.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/core/silentabort.h"

template <class Body>
bool RunSave(const QString &errorMessage, Body &&body, int buttons)
{
    return RunSaveReporting(std::forward<Body>(body), [&](const std::exception &e) {
        ShowMsgDlg(errorMessage + ExceptionText(e), mtError, buttons, 0, QString(),
                   ExceptionDetails(e));
    });
}

template <class Body, class Report>
bool RunSaveReporting(Body &&body, Report &&report)
{
    // The transaction begins inside the protected part: a BEGIN that fails (the database held
    // by another workstation longer than the wait) is a failed save like any other. Only an
    // outermost save begins, so a save without a transaction object failed at its BEGIN.
    std::optional<TTransaction> trans;
    try {
        trans.emplace();
        if (!body()) {
            trans->Rollback();
            return false;
        }
        trans->Commit();
        return true;
    } catch (const ESilentAbort &) {
        // Its message has been shown already.
        if (trans && !trans->Outermost())
            throw;
        if (trans)
            trans->Rollback();
        return false;
    } catch (const std::exception &e) {
        if (trans && !trans->Outermost())
            throw;
        if (trans)
            trans->Rollback();
        report(e);
        return false;
    }
}
