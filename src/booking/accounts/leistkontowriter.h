#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>

class TLeistKonto;
class TLeistKontoPos;

// Writes single positions of an account to LEISTKONTO, each statement prepared once per save on
// its first use.
// A stored row is updated or deleted only while its invoice, cancel and soft-delete columns hold
// what this workstation last read; otherwise the save is refused with a message. A row read as
// invoiced, cancelled or counter-position changes only in its invoice mark and cancellation, and
// is never deleted. Every refusal throws ESilentAbort, every database error EDatabaseError.
// The statements are bound directly, each value already in the form the databases take (moments
// as text, flags as 0 or 1): the save of a booking writes up to thousands of rows, and a
// parameter set per statement or a general conversion per value would cost as much again.
class TLeistKontoWriter
{
public:
    explicit TLeistKontoWriter(const QSqlDatabase &db);

    void Insert(const TLeistKonto &konto, const TLeistKontoPos &pos);
    void Update(const TLeistKonto &konto, const TLeistKontoPos &pos);
    void Delete(const TLeistKontoPos &pos);

private:
    // A statement and whether it is prepared yet.
    struct TStatement
    {
        QSqlQuery Query;
        bool Prepared = false;
    };
    static QSqlQuery &Ready(TStatement &s, QString (*sql)());
    void BindGuard(QSqlQuery &q, const TLeistKontoPos &pos);
    void Run(QSqlQuery &q, const TLeistKontoPos &pos, bool guarded);

    TStatement m_insert;
    TStatement m_update;
    TStatement m_closedUpdate;
    TStatement m_delete;
};
