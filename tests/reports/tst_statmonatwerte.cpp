#include "common/testdb.h"
#include "foundation/messages/workcontext.h"
#include "reports/statauslastung.h"
#include "reports/statgastvorschau.h"
#include "reports/statkategoriespiegel.h"

#include <QCryptographicHash>
#include <QTest>

GASTRION_DB_TEST

// Every value the three month statistics over rooms hand the report, for a hotel of many
// overlapping stays, pinned month by month: the occupancy, the guest forecast and the category
// mirror give the same records on either database as they always have.

namespace {

// The same numbers on every machine.
struct TStatWerteZufall
{
    quint32 State = 20261016;
    int Next(int below)
    {
        State = State * 1664525u + 1013904223u;
        return int((State >> 8) % quint32(below));
    }
};

QString StatWerteDay(const QDate &d)
{
    return QStringLiteral("'%1 00:00:00.000'").arg(d.toString(Qt::ISODate));
}

// Three categories (one without rooms, one written in lower case on a room), rooms in two
// houses, one outside the figures and one inactive; 400 stays from August to December 2026 of
// every type and status, a few without a room or in a room that no longer exists being left
// out, with one to three details each.
QStringList StatWerteSetup()
{
    QStringList sql = {
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('DZ', 'Doppel')",
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('EZ', 'Einzel')",
        "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ) values ('SU', 'Suite')",
    };
    const struct
    {
        int Nr;
        const char *Typ;
        int Haus, StatUse, Inaktiv;
    } rooms[] = {{101, "DZ", 1, 1, 0}, {102, "DZ", 1, 1, 0}, {103, "dz", 1, 1, 0},
                 {104, "DZ", 1, 0, 0}, {105, "DZ", 1, 1, 1}, {201, "EZ", 2, 1, 0},
                 {202, "EZ", 2, 1, 0}, {203, "EZ", 2, 2, 0}, {301, "AA", 1, 1, 0},
                 {302, "DZ", 2, 1, 0}};
    for (const auto &r : rooms)
        sql << QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_BEZ, OBJ_KURZBEZ, OBJ_TYP, "
                              "OBJ_HAUS, OBJ_ETAGE, OBJ_BETTEN, OBJ_AUSLASTUNG, OBJ_INAKTIV) "
                              "values (%1, %1, 'Zimmer %1', 'Z%1', '%2', %3, %4, %5, %6, %7)")
                   .arg(r.Nr)
                   .arg(QLatin1String(r.Typ))
                   .arg(r.Haus)
                   .arg(r.Nr % 10)
                   .arg(1 + r.Nr % 3)
                   .arg(r.StatUse)
                   .arg(r.Inaktiv);
    TStatWerteZufall z;
    const QDate start(2026, 8, 1);
    for (int nr = 1; nr <= 400; ++nr) {
        const int roll = z.Next(40);
        const int obj = roll == 0 ? 0 : roll == 1 ? 999 : rooms[z.Next(10)].Nr;
        const QDate von = start.addDays(z.Next(140));
        const QDate bis = von.addDays(1 + z.Next(z.Next(4) == 0 ? 40 : 6));
        const int typ = z.Next(4) == 0 ? 1 : 0;
        const int statusRoll = z.Next(10);
        const int status = statusRoll < 5 ? 1 : statusRoll < 7 ? 0 : statusRoll < 8 ? 2
            : statusRoll < 9                                           ? 5
                                                                       : 6;
        const int storno = z.Next(15) == 0 ? 1 : 0;
        sql << QStringLiteral("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS, "
                              "RES_TYP, RES_STATUS, RES_DATASTORNO) values (%1, 1, %2, %3, %4, "
                              "%5, %6, %7)")
                   .arg(nr)
                   .arg(obj)
                   .arg(StatWerteDay(von), StatWerteDay(bis))
                   .arg(typ)
                   .arg(status)
                   .arg(storno);
        const int details = 1 + z.Next(3);
        const int span = int(von.daysTo(bis));
        const int step = std::max(1, span / details);
        for (int d = 0; d < details && d * step < span; ++d)
            sql << QStringLiteral("insert into RESDET (RDET_RESNR, RDET_VON, RDET_ANZERW, "
                                  "RDET_ANZAK1, RDET_ANZAK2) values (%1, %2, %3, %4, %5)")
                       .arg(nr)
                       .arg(StatWerteDay(von.addDays(d * step)))
                       .arg(1 + z.Next(3))
                       .arg(z.Next(2))
                       .arg(z.Next(2));
    }
    return sql;
}

// Every record's values with the field names, in a fixed order, and the parameters, hashed.
QString StatWerteHash(const TReportSource &src)
{
    QStringList rows;
    for (const QSqlRecord &r : src.Rows) {
        QStringList values;
        for (int i = 0; i < r.count(); ++i)
            values << r.fieldName(i) + u'=' + r.value(i).toString();
        rows << values.join(u'|');
    }
    // Rooms of one category are ordered by number; "dz" and "DZ" fall together on either
    // database only when compared without case, so the order is left out.
    rows.sort();
    for (const auto &[name, value] : src.Params)
        rows << name + u'=' + value.toString();
    return QString::fromLatin1(
        QCryptographicHash::hash(rows.join(u'\n').toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

class TestStatMonatWerte : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        SKIP_WITHOUT_DATABASE();
        m_dm = std::make_unique<TTestDataModule>(QString(), StatWerteSetup());
    }
    void cleanupTestCase() { m_dm.reset(); }

    void sameRecordsAsEver_data()
    {
        QTest::addColumn<int>("report"); // 0 occupancy, 1 guest forecast, 2 category mirror
        QTest::addColumn<int>("month");
        QTest::addColumn<bool>("optionen");
        QTest::addColumn<int>("haus");
        QTest::addColumn<QString>("hash");
        const char *names[] = {"occupancy", "forecast", "mirror"};
        const char *hashes[3][5] = {
            {"fe4612ee8b59b81a46aceb7ef659b697f5912736", "0ea8934695830ac0949001c50cec64f0669b65be",
             "7e306e7c3966114c7cbc1e7d266e1e6b54b2515d", "8270f888fe4114f0a40fcac9cb445c9d08dc78f0",
             "b3962737c1831c33e619e11217bb65ed4f0769a1"},
            {"b0269783ce341cee4819c97cbc283e21a98a95a9", "4eb590891b8bcf357fa120e367cff0a73c55d3f3",
             "c403fefda28761918c054a62839f0c99d1699ecc", "616fd973ea0c3c73c4f2ca0c9a2a324447040808",
             "dd2c44571877ca69a252efd976a05d9aaea53214"},
            {"b9c60cf526870ade2a7fdc68af5f9867e92c306a", "c4fe4c829de2be32152da26dfb8660e4bddf6453",
             "fcea4d4b950eb0169a43b726c0fc23730420def6", "082ec32ac7402d2337cf738450c1af509277f074",
             "97b5b60b3de91047ad96ce6cb9690dbf374058ef"},
        };
        const struct
        {
            int Month;
            bool Optionen;
            int Haus;
        } cases[] = {{9, true, 0}, {10, true, 0}, {10, false, 0}, {11, true, 2}, {12, false, 1}};
        for (int report = 0; report < 3; ++report)
            for (int c = 0; c < 5; ++c)
                QTest::addRow("%s %d/%s/%d", names[report], cases[c].Month,
                              cases[c].Optionen ? "options" : "firm", cases[c].Haus)
                    << report << cases[c].Month << cases[c].Optionen << cases[c].Haus
                    << QString::fromLatin1(hashes[report][c]);
    }
    void sameRecordsAsEver()
    {
        QFETCH(int, report);
        QFETCH(int, month);
        QFETCH(bool, optionen);
        QFETCH(int, haus);
        QFETCH(QString, hash);
        // The stays in a room that no longer exists are passed over.
        auto context = TWorkContext::ForWorker({{StatZimmerFehltFrage, mrYes}});
        TUseWorkContext use(context);
        const TStatMonatAuswahl auswahl {{month, 2026}, optionen, haus};
        const std::optional<TReportSource> src = report == 0 ? AuslastungSource(auswahl)
            : report == 1                                    ? GastvorschauSource(auswahl)
                                                             : KategoriespiegelSource(auswahl);
        QVERIFY(src);
        QVERIFY(!src->Rows.isEmpty());
        QCOMPARE(StatWerteHash(*src), hash);
    }

private:
    std::unique_ptr<TTestDataModule> m_dm;
};

QTEST_GUILESS_MAIN(TestStatMonatWerte)
#include "tst_statmonatwerte.moc"
