// The customer imports and the availability file against their plain statements (goal: within
// 1.5 times each): 10,000 workbook rows and 10,000 contacts (half of them found) into 100,000
// addresses, against plain inserts (and updates) with one indexed name lookup each; and the
// HotelPartner file for 50 categories from 100,000 reservations, against its two plain queries.
// The statements per imported row must not grow with the rows.
// Run by hand: bench_imports [rows]; set GASTRION_TEST_PG=host:port for PostgreSQL too.

#include "common/testdb.h"
#include "foundation/db/dbconnection.h"
#include "foundation/dictionary/ddbasic.h"
#include "interfaces/hotelpartner.h"
#include "interfaces/vcard.h"
#include "interfaces/vcfimport.h"
#include "interfaces/xlskndimport.h"

#include <QCoreApplication>
#include <QTextStream>

#include "benchtools.h"

namespace {

QTextStream out(stdout);

constexpr int kImpCategories = 50;
// Fewer in a smoke run (main).
int kImpAddresses = 100000, kImpReservations = 100000;

QString ImpName(int i)
{
    return QStringLiteral("Name%1").arg(i);
}

bool ImpFill()
{
    return RunSave(QStringLiteral("Fehler: "), [] {
        auto knd = DDBasic->NewCommand(QStringLiteral(
            "insert into KND (KND_NR, KND_TYP, KND_NAME1, KND_NAME2, KND_MATCHCODE) values (:NR, "
            "0, :N1, :N2, :MC)"));
        for (int i = 0; i < kImpAddresses; ++i) {
            knd->SetParam(QStringLiteral("NR"), 10 + i);
            knd->SetParam(QStringLiteral("N1"), ImpName(i));
            knd->SetParam(QStringLiteral("N2"), QStringLiteral("Vorname"));
            knd->SetParam(QStringLiteral("MC"), ImpName(i).toUpper());
            knd->ExecSQL();
        }
        auto typ = DDBasic->NewCommand(QStringLiteral(
            "insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, OBJT_HOTELPARTNER) values (:K, :K2, 1)"));
        auto obj = DDBasic->NewCommand(
            QStringLiteral("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP) values (:NR, :NR2, :K)"));
        for (int c = 0; c < kImpCategories; ++c) {
            const QString key = QStringLiteral("K.%1").arg(c);
            typ->SetParam(QStringLiteral("K"), key);
            typ->SetParam(QStringLiteral("K2"), key);
            typ->ExecSQL();
            for (int r = 0; r < 4; ++r) {
                obj->SetParam(QStringLiteral("NR"), 1000 + c * 10 + r);
                obj->SetParam(QStringLiteral("NR2"), 1000 + c * 10 + r);
                obj->SetParam(QStringLiteral("K"), key);
                obj->ExecSQL();
            }
        }
        auto res = DDBasic->NewCommand(QStringLiteral(
            "insert into RES (RES_NR, RES_BUCHNR, RES_VON, RES_BIS, RES_OBJTYP, RES_OBJ) values "
            "(:NR, 1, :VON, :BIS, :K, 0)"));
        const QDate start = QDate::currentDate().addDays(-30);
        for (int i = 0; i < kImpReservations; ++i) {
            res->SetParam(QStringLiteral("NR"), 1 + i);
            res->SetParam(QStringLiteral("VON"),
                          QVariant::fromValue(TDateTime::fromDate(start.addDays(i % 420))));
            res->SetParam(QStringLiteral("BIS"),
                          QVariant::fromValue(TDateTime::fromDate(start.addDays(i % 420 + 3))));
            res->SetParam(QStringLiteral("K"), QStringLiteral("K.%1").arg(i % kImpCategories));
            res->ExecSQL();
        }
        return true;
    });
}

void ImpReport(const QString &what, double ours, double plain)
{
    out << QStringLiteral("%1: %2 ms, plain %3 ms, ratio %4\n")
               .arg(what)
               .arg(ours, 0, 'f', 1)
               .arg(plain, 0, 'f', 1)
               .arg(plain > 0 ? ours / plain : 0, 0, 'f', 2);
}

TXlsSheet ImpSheet(int rows, int first)
{
    TXlsSheet sheet;
    sheet.Rows << QStringList{QStringLiteral("Name"), QStringLiteral("Vorname")};
    for (int i = 0; i < rows; ++i)
        sheet.Rows << QStringList{QStringLiteral("Neu%1").arg(first + i), QStringLiteral("Anna"),
                                  QStringLiteral("Weg %1").arg(i % 90 + 1), QStringLiteral("01067"),
                                  QStringLiteral("Dresden"), QString(), QStringLiteral("0351"),
                                  QString(), QString(), QStringLiteral("a@example.de"),
                                  QStringLiteral("17.03.1958"), QStringLiteral("Rad")};
    return sheet;
}

// A customer as an import stored it: its filled columns besides the number and the names, with
// their values, so that the plain statements write the same rows, not narrower ones.
struct TImpStoredRow
{
    QStringList Columns;
    QVariantList Values;
};

TImpStoredRow ImpStoredRow(const QString &name1)
{
    static const QStringList own{QStringLiteral("KND_NR"), QStringLiteral("KND_NAME1"),
                                 QStringLiteral("KND_NAME2"), QStringLiteral("KND_MATCHCODE")};
    TImpStoredRow row;
    auto q = DDBasic->NewQuery(QStringLiteral("select * from KND where KND_NAME1 = :N"));
    q->SetParam(QStringLiteral("N"), name1);
    q->Open();
    for (int i = 0; !q->Eof() && i < q->Record().count(); ++i) {
        const QString column = q->Record().fieldName(i).toUpper();
        const QVariant value = q->Field(i);
        if (value.isNull() || own.contains(column))
            continue;
        row.Columns << column;
        row.Values << value;
    }
    q->Close();
    return row;
}

// The plain work of one row: the name looked up by its index, the customer inserted with the
// columns the import stored or, when found, its updated columns written; with property, a
// workbook row's, the customer and its property row are inserted in one transaction, as every
// write of several rows is.
void ImpPlain(int rows, int first, bool found, const TImpStoredRow &like,
              const QStringList &updated = {}, bool property = false)
{
    auto eig = DDBasic->NewCommand(QStringLiteral(
        "insert into KNDEIG (KEIG_KNDNR, KEIG_TYP, KEIG_WERT) values (:NR, 13, 'Rad')"));
    auto find = DDBasic->NewQuery(
        QStringLiteral("select KND_NR from KND where KND_NAME1 = :N and KND_NAME2 = :V"));
    QString insColumns, insValues;
    for (qsizetype c = 0; c < like.Columns.size(); ++c) {
        insColumns += QStringLiteral(", ") + like.Columns[c];
        insValues += QStringLiteral(", :P%1").arg(c);
    }
    auto ins = DDBasic->NewCommand(
        QStringLiteral("insert into KND (KND_NR, KND_NAME1, KND_NAME2, KND_MATCHCODE%1) values "
                       "(:NR, :N1, :N2, :MC%2)")
            .arg(insColumns, insValues));
    QStringList sets;
    QVariantList setValues;
    for (const QString &column : updated) {
        sets << QStringLiteral("%1 = :U%2").arg(column).arg(sets.size());
        const qsizetype at = like.Columns.indexOf(column);
        setValues << (at >= 0 ? like.Values[at] : QVariant(QStringLiteral("Anna")));
    }
    if (sets.isEmpty())
        sets << QStringLiteral("KND_STRASSE = KND_STRASSE");
    auto upd = DDBasic->NewCommand(
        QStringLiteral("update KND set %1 where KND_NR = :NR").arg(sets.join(QStringLiteral(", "))));
    for (int i = 0; i < rows; ++i) {
        const QString name = found ? ImpName(i * 2) : QStringLiteral("Plain%1").arg(first + i);
        find->SetParam(QStringLiteral("N"), name);
        find->SetParam(QStringLiteral("V"), QStringLiteral("Vorname"));
        find->Open();
        const int nr = find->Eof() ? 0 : find->AsInteger(QStringLiteral("KND_NR"));
        find->Close();
        if (nr > 0) {
            for (qsizetype u = 0; u < setValues.size(); ++u)
                upd->SetParam(QStringLiteral("U%1").arg(u), setValues[u]);
            upd->SetParam(QStringLiteral("NR"), nr);
            upd->ExecSQL();
        } else {
            if (property)
                DDBasic->BeginTrans();
            ins->SetParam(QStringLiteral("NR"), 500000 + first + i);
            ins->SetParam(QStringLiteral("N1"), name);
            ins->SetParam(QStringLiteral("N2"), QStringLiteral("Anna"));
            ins->SetParam(QStringLiteral("MC"), name.toUpper());
            for (qsizetype c = 0; c < like.Values.size(); ++c)
                ins->SetParam(QStringLiteral("P%1").arg(c), like.Values[c]);
            ins->ExecSQL();
            if (property) {
                eig->SetParam(QStringLiteral("NR"), 500000 + first + i);
                eig->ExecSQL();
                DDBasic->CommitTrans();
            }
        }
    }
}

void ImpRunOn(const QString &label, int rows)
{
    out << "== " << label << "\n";
    TTestDataModule m;
    if (!ImpFill()) {
        out << "the rows could not be stored\n";
        return;
    }
    // The addresses were stored with their numbers: the counter follows them, as the start-up's
    // repair makes it, so that the imports draw numbers no address holds.
    DDBasic->RepairAutoIncValue(QStringLiteral("KND"), QStringLiteral("KND_NR"));
    SqlRun(DDBasic->cnBasis, QStringLiteral("analyze"));
    // A row that failed would be cheaper than one stored: every message is a fault here.
    const auto failed = [&m] {
        if (m.Env.Msgs().Requests().isEmpty())
            return false;
        out << "FAILED: " << m.Env.Msgs().Texts().first() << "\n";
        return true;
    };

    // Workbook rows: statements per row for a small and a large sheet, then the time.
    const auto perRow = [](int n, int first) {
        TXlsKndImport import(false);
        const quint64 before = SqlStatementsRun();
        import.Import(ImpSheet(n, first));
        return double(SqlStatementsRun() - before) / n;
    };
    out << QStringLiteral("workbook statements per row: %1 (100 rows), %2 (1000 rows)\n")
               .arg(perRow(100, 0), 0, 'f', 2)
               .arg(perRow(1000, 100), 0, 'f', 2);
    const TXlsSheet sheet = ImpSheet(rows, 10000);
    int stored = 0;
    const double ours = Millis([&] {
        TXlsKndImport import(false);
        stored = import.Import(sheet);
    });
    if (stored != rows || failed()) {
        out << QStringLiteral("workbook import stored %1 of %2 rows\n").arg(stored).arg(rows);
        return;
    }
    const TImpStoredRow workbookRow = ImpStoredRow(QStringLiteral("Neu10000"));
    out << QStringLiteral("plain workbook rows write %1 columns besides number and names\n")
               .arg(workbookRow.Columns.size());
    const double plain = Millis([&] { ImpPlain(rows, 0, false, workbookRow, {}, true); });
    ImpReport(QStringLiteral("workbook import of %1 rows").arg(rows), ours, plain);

    // Contacts from a vCard file, read and imported as the dialog does: every other one is an
    // address that exists.
    QByteArray vcfFile;
    for (int i = 0; i < rows; ++i) {
        const QString name = i % 2 ? QStringLiteral("Kontakt%1").arg(i) : ImpName(i);
        vcfFile += QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nN:%1;Vorname;;;\r\nFN:Vorname "
                                  "%1\r\nADR;TYPE=home:;;Weg 1;Dresden;;01067;Deutschland\r\n"
                                  "TEL;TYPE=home,voice:0351 1234\r\nEMAIL;TYPE=internet:"
                                  "a@example.de\r\nEND:VCARD\r\n")
                       .arg(name)
                       .toUtf8();
    }
    quint64 vcfStatements = 0;
    int inserted = 0, updated = 0;
    const double vcf = Millis([&] {
        const quint64 before = SqlStatementsRun();
        TVcfImport import(false, true);
        import.Import(ReadVCards(vcfFile));
        vcfStatements = SqlStatementsRun() - before;
        inserted = import.Inserted;
        updated = import.Updated;
    });
    if (inserted != rows / 2 || updated != rows / 2 || failed()) {
        out << QStringLiteral("contacts import inserted %1 and updated %2 of %3\n")
                   .arg(inserted)
                   .arg(updated)
                   .arg(rows);
        return;
    }
    out << QStringLiteral("contacts statements per contact: %1\n")
               .arg(double(vcfStatements) / rows, 0, 'f', 2);
    // The found contacts get the mapped columns and the change stamp, as the import writes them.
    const TImpStoredRow contactRow = ImpStoredRow(QStringLiteral("Kontakt1"));
    const QStringList contactUpdate{
        QStringLiteral("KND_TYP"),    QStringLiteral("KND_NAME2"),      QStringLiteral("KND_GEBDAT"),
        QStringLiteral("KND_ANREDE"), QStringLiteral("KND_STRASSE"),    QStringLiteral("KND_HAUSNR"),
        QStringLiteral("KND_PLZ"),    QStringLiteral("KND_ORT"),        QStringLiteral("KND_LAND"),
        QStringLiteral("KND_TEL1"),   QStringLiteral("KND_TEL2"),       QStringLiteral("KND_FAX1"),
        QStringLiteral("KND_EMAIL"),  QStringLiteral("KND_AENDERDAT"), QStringLiteral("KND_AENDERVON")};
    out << QStringLiteral("plain contacts write %1 columns besides number and names\n")
               .arg(contactRow.Columns.size());
    const double vcfPlain = Millis([&] {
        ImpPlain(rows / 2, 100000, false, contactRow);
        ImpPlain(rows / 2, 0, true, contactRow, contactUpdate);
    });
    ImpReport(QStringLiteral("contacts import of %1 contacts").arg(rows), vcf, vcfPlain);

    // The availability file.
    QByteArray file;
    const double hp = Millis([&] { file = HotelPartnerExport(DDBasic->cnBasis, QDate::currentDate()); });
    const double hpPlain = Millis([&] {
        auto rooms = DDBasic->NewQuery(QStringLiteral(
            "select OBJ_TYP, count(*) as ObjAnzahl from OBJEKT left join OBJTYP on (OBJ_TYP = "
            "OBJT_KUERZEL) where OBJT_HOTELPARTNER = 1 group by OBJ_TYP"));
        int n = 0;
        for (rooms->Open(); !rooms->Eof(); rooms->Next())
            ++n;
        auto res = DDBasic->NewQuery(QStringLiteral(
            "select RES_OBJTYP, RES_VON, RES_BIS from RES where RES_DATASTORNO <> 1 and RES_VON < "
            ":BIS and RES_BIS > :VON"));
        res->SetParam(QStringLiteral("VON"),
                      QVariant::fromValue(TDateTime::fromDate(QDate::currentDate())));
        res->SetParam(QStringLiteral("BIS"),
                      QVariant::fromValue(TDateTime::fromDate(QDate::currentDate().addDays(365))));
        // Each row read whole, as any use of it would.
        for (res->Open(); !res->Eof(); res->Next())
            n += int(res->Field(0).toString().size()) + VariantToDateTime(res->Field(1)).isZero()
                + VariantToDateTime(res->Field(2)).isZero();
    });
    ImpReport(QStringLiteral("availability file of %1 bytes").arg(file.size()), hp, hpPlain);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Even: half of the contacts are found.
    const bool smoke = BenchSmoke(); // once at the smallest size
    const int rows = smoke ? 100
        : argc > 1         ? std::max(100, QString::fromLocal8Bit(argv[1]).toInt() / 2 * 2)
                           : 10000;
    if (smoke) {
        kImpAddresses = 1000;
        kImpReservations = 1000;
    }
    RunOnBothDatabases(out, [&](const QString &label) {
        if (const QString why = TestDatabaseUnavailable(); !why.isEmpty()) {
            out << why << "\n";
            return;
        }
        ImpRunOn(label, rows);
    });
    return 0;
}
