/*
 * Puts VAT rates and currencies into the database of the connection the caller passes, one
 * prepared insert per call with its values bound by name. Nothing here opens a transaction or
 * looks for an existing row first, so both are up to the caller.
 */
#pragma once

// Rows of the money tables written straight into a test database.

#include "foundation/core/datetime.h"
#include "foundation/db/dbconnection.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

// Month and day count from 1, as in QDate: Day(2024, 3, 1) is the first of March.
inline TDateTime Day(int y, int m, int d)
{
    return TDateTime::fromDate(QDate(y, m, d));
}

// One VAT rate of code kz from the day on; imHundert 1 "im Hundert", 0 "von Hundert".
inline void InsertRate(const QSqlDatabase &db, int kz, const TDateTime &from, double satz,
                       int imHundert, const QString &text = QString(),
                       const QString &extKz = QString())
{
    // Without db the query would run on Qt's default connection.
    QSqlQuery q(db);
    SqlPrepare(
        q,
        QStringLiteral("insert into MWST (MWST_STKZ, MWST_GUELTIGAB, MWST_STSATZ, MWST_IMHUNDERT, "
                       "MWST_TEXT, MWST_EXTKZ) values (:KZ, :AB, :SATZ, :IH, :TEXT, :EXT)"));
    BindValue(q, QStringLiteral(":KZ"), kz);
    BindValue(q, QStringLiteral(":AB"), QVariant::fromValue(from));
    BindValue(q, QStringLiteral(":SATZ"), satz);
    BindValue(q, QStringLiteral(":IH"), imHundert);
    // When the caller leaves them out, text and extKz arrive here as null strings.
    BindValue(q, QStringLiteral(":TEXT"), text);
    BindValue(q, QStringLiteral(":EXT"), extKz);
    SqlExec(q);
}

inline void InsertCurrency(const QSqlDatabase &db, const QString &code, const QString &anzeige,
                           const QString &bez, double kurs)
{
    QSqlQuery q(db);
    SqlPrepare(q,
               QStringLiteral("insert into WAEHRUNG (WR_KUERZEL, WR_ANZEIGE, WR_BEZ, WR_KURS) "
                              "values (:K, :A, :B, :KURS)"));
    BindValue(q, QStringLiteral(":K"), code);
    BindValue(q, QStringLiteral(":A"), anzeige);
    BindValue(q, QStringLiteral(":B"), bez);
    BindValue(q, QStringLiteral(":KURS"), kurs);
    SqlExec(q);
}

// A currency shown and named by its code.
inline void InsertCurrency(const QSqlDatabase &db, const QString &code, double kurs)
{
    // Five arguments pick the overload above, so this does not call itself; "USD" with 1.1 stores
    // USD in three columns and 1.1 in WR_KURS.
    InsertCurrency(db, code, code, code, kurs);
}
