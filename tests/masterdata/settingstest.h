#pragma once

// What the settings tests share: the company row, statements read back as text and a shown
// window.

#include "common/testdb.h"
#include "common/widgettest.h"
#include "foundation/dictionary/ddaccess.h"
#include "masterdata/stammtest.h"

#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QVariant>

namespace SettingsTest {

using StammTest::S;

inline const QString kNullGuid = S("{00000000-0000-0000-0000-000000000000}");

// The first value of a statement; "<none>" without a row.
inline QString Value(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q = SqlRun(db, sql);
    return q.next() ? q.value(0).toString() : S("<none>");
}

inline QString Value(const TTestDataModule &m, const QString &sql)
{
    return Value(m.Conn(), sql);
}

// The rows of a statement, each row's cells joined by "|".
inline QStringList Rows(const TTestDataModule &m, const QString &sql)
{
    QSqlQuery q = SqlRun(m.Conn(), sql);
    QStringList rows;
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << q.value(i).toString();
        rows << cols.join(u'|');
    }
    return rows;
}

// The company row "Hotel Am See" in euros and francs, with the given columns besides.
inline void StoreMandant(const QList<QPair<QString, QVariant>> &values = {})
{
    TDDAccess rec(S("MANDANT"), {S("M_NR")});
    rec.InitData();
    rec.FieldValues.SetValue(S("M_NR"), 1);
    rec.FieldValues.SetValue(S("M_NAME1"), S("Hotel Am See"));
    rec.FieldValues.SetValue(S("M_LEITWAEHRUNG"), S("EUR"));
    rec.FieldValues.SetValue(S("M_ZWEITWAEHRUNG"), S("CHF"));
    for (const auto &[column, value] : values)
        rec.FieldValues.SetValue(column, value);
    QVERIFY(rec.Insert());
}

inline void Show(QWidget *window)
{
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

} // namespace SettingsTest
