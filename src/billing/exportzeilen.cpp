/*
 * Reads invoice lines and payments of a period with two fixed statements and hands them out as
 * plain records, one per call of Next. A reader opens its query in the constructor; Next fills the
 * record from the current row, steps the query on and returns false at the end. Invoice and
 * customer data are cached across the lines of one invoice. The functions after the readers turn
 * such records into names and account numbers, or word the refusal when an account is missing.
 */
#include "billing/exportzeilen.h"

#include "billing/rechnungspos.h"
#include "booking/accounts/leistkontopos.h"
#include "db/tables/KND.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/LEISTUNG.h"
#include "db/tables/MANDANT.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/RECHDET.h"
#include "db/tables/RECHNUNG.h"
#include "db/tables/ZAHLART.h"
#include "db/tables/ZAHLUNG.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"
#include "frontdesk/zahlungen.h"

namespace {

namespace K = tbl::KND;
namespace L = tbl::LEISTUNG;
namespace LK = tbl::LEISTKONTO;
namespace O = tbl::OBJEKT;
namespace R = tbl::RECHNUNG;
namespace RD = tbl::RECHDET;
namespace Z = tbl::ZAHLUNG;
namespace ZA = tbl::ZAHLART;

// The statements are fixed, every value bound; the readers take the columns by their place.
const QString kExportZeilenSql
    = QStringLiteral("select rk.%1, rk.%2, rk.%3, rk.%4, rk.%5, "
                     "rk.%6, rk.%7, kd.%8, kd.%9, kd.%10, kd.%11, "
                     "kd.%12, rd.%13, rd.%14, rd.%15, rd.%16, rd.%17, "
                     "rd.%18, lk.%19, ls.%20, ls.%21, ls.%22, ob.%23, "
                     "ob.%24, lk.%25 from %26 rd inner join %27 rk on rk.%1 = rd.%28 "
                     "left join %29 lk on lk.%30 = rd.%31 "
                     "left join %32 ls on ls.%21 = lk.%25 "
                     "left join %33 ob on ob.%24 = lk.%34 "
                     "left join %35 kd on kd.%8 = rk.%36 "
                     "where rk.%2 >= :DATUMVON and rk.%2 < :DATUMBIS order by rd.%28, rd.%13")
          .arg(R::R_NR, R::R_DATUM, R::R_SUMME_BRUTTO, R::R_URWAERUNG, R::R_BETTENSTEUER,
               R::R_BESTINKL, R::R_RABATT, K::KND_NR, K::KND_KONTO, K::KND_TYP, K::KND_NAME1,
               K::KND_NAME2, RD::RD_POSNR, RD::RD_TEXT, RD::RD_SUMME, RD::RD_STKZ, RD::RD_NETTO,
               RD::RD_RABATTIERBAR, LK::LK_LSTART, L::LST_KONTO, L::LST_NR, L::LST_BEZ,
               O::OBJ_KONTO, O::OBJ_NR, LK::LK_LSTNR, RD::TABLE, R::TABLE, RD::RD_RNR, LK::TABLE,
               LK::LK_POS, RD::RD_LEISTKTOPOS, L::TABLE, O::TABLE, LK::LK_OBJNR, K::TABLE,
               R::R_KNDNR);

// The inner join drops payments without an invoice, while the left joins keep a payment whose
// customer or payment type no longer exists. TExportZahlungsLeser::Next reads most columns by
// their place, so a column added in the middle shifts its indexes.
const QString kExportZahlungenSql
    = QStringLiteral("select rk.%1, rk.%2, kd.%3, kd.%4, kd.%5, kd.%6, "
                     "kd.%7, za.%8, za.%9, za.%10, zl.%11, zl.%12, zl.%13 "
                     "from %14 zl inner join %15 rk on rk.%1 = zl.%16 "
                     "left join %17 kd on kd.%3 = rk.%18 "
                     "left join %19 za on za.%8 = zl.%20 "
                     "where zl.%13 >= :DATUMVON and zl.%13 < :DATUMBIS and zl.%21 in %22 "
                     "order by zl.%13, rk.%1")
          .arg(R::R_NR, R::R_DATUM, K::KND_NR, K::KND_KONTO, K::KND_TYP, K::KND_NAME1, K::KND_NAME2,
               ZA::ZA_NR, ZA::ZA_BEZ, ZA::ZA_KONTO, Z::Z_BETRAG, Z::Z_WRG, Z::Z_ZEITPUNKT, Z::TABLE,
               R::TABLE, Z::Z_RNR, K::TABLE, R::R_KNDNR, ZA::TABLE, Z::Z_ZAHLART, Z::Z_TYP,
               kExportZahlungsTypen);

// Both statements must name their bounds DATUMVON and DATUMBIS. The query comes back open on its
// first row, which is why Next tests Eof before it ever moves.
std::unique_ptr<TQuery> ExportOpenPeriod(const QString &sql, const TDateTime &Von,
                                         const TDateTime &Bis)
{
    auto q = DDBasic->NewQuery(sql);
    q->SetParam(QStringLiteral("DATUMVON"), RowValue(Von));
    q->SetParam(QStringLiteral("DATUMBIS"), RowValue(Bis));
    q->Open();
    // A year's lines: the driver's variant of every value would cost more than the statement.
    q->ReadSqliteDirect();
    return q;
}

} // namespace

// Works on its own copy of the global VAT table, because Next sets the document date on it and
// must not change the date for the rest of the program. Mwst has to exist by then.
TExportZeilenLeser::TExportZeilenLeser(const TDateTime &Von, const TDateTime &Bis)
    : m_q(ExportOpenPeriod(kExportZeilenSql, Von, Bis)), m_steuer(*Mwst)
{
}

// Defined here because the header only declares TQuery, and the unique_ptr needs the complete type
// to delete it.
TExportZeilenLeser::~TExportZeilenLeser() = default;

bool TExportZeilenLeser::Next(TExportZeile &z)
{
    if (m_q->Eof())
        return false;
    const TQuery &q = *m_q;
    // The invoice's and its customer's columns are the same on each of its lines.
    const int rNr = q.Field(0).toInt();
    // Relies on the statement's order by invoice number: rows of invoices 7, 7, 8 fill the cache
    // at the first 7 and again at 8.
    if (!m_rechnung || m_rechnung->RNr != rNr) {
        TExportZeile &r = m_rechnung.emplace();
        r.RNr = rNr;
        r.RDatum = q.AsDateTime(R::R_DATUM);
        r.RSummeBrutto = q.Field(2).toDouble();
        r.RWaehrung = q.Field(3).toString().trimmed();
        r.RBettensteuer = q.Field(4).toDouble();
        r.RBestInkl = q.Field(5).toInt() != 0;
        // Kept beside the cached record, which has no field for the discount, since the gross of
        // each line of this invoice needs it.
        m_rabatt = q.Field(6).toDouble();
        r.KndNr = q.Field(7).toInt();
        r.KndKonto = q.Field(8).toString().trimmed();
        r.KndTyp = q.Field(9).toInt();
        r.KndName1 = q.Field(10).toString();
        r.KndName2 = q.Field(11).toString();
        // The VAT of the invoice's own date, read again only when the date changes.
        const TDateTime tag = r.RDatum.dateOnly();
        // An empty m_steuerDatum differs from any day, so the first invoice always loads its
        // rates; further invoices of the same day skip the call.
        if (m_steuerDatum != tag) {
            m_steuer.SetBelegdatum(tag);
            m_steuerDatum = tag;
        }
    }
    // Overwrites the whole record, so nothing of the caller's previous line survives, then the
    // line's own fields follow.
    z = *m_rechnung;
    z.PosNr = q.Field(12).toInt();
    z.Text = q.Field(13).toString();
    TRechnungsPos pos;
    pos.SUMME = q.Field(14).toDouble();
    pos.STKZ = q.Field(15).toInt();
    pos.NETTO = q.Field(16).toInt() != 0;
    pos.Rabattierbar = q.Field(17).toInt() != 0;
    z.StKz = pos.STKZ;
    const QVariant lkArt = q.Field(18);
    // A null kind means the left join found no account position; toInt alone would give 0 and hide
    // that.
    z.LkArt = lkArt.isNull() ? -1 : lkArt.toInt();
    z.LstKonto = q.Field(19).toString().trimmed();
    z.LstNr = q.Field(20).toInt();
    z.LstBez = q.Field(21).toString();
    z.ObjKonto = q.Field(22).toString().trimmed();
    z.ObjNr = q.Field(23).toInt();
    // Field 24 is the service number stored in the account position. Field 20 comes from the
    // service table and is empty when that service has been deleted, so it could not identify the
    // spa tax then.
    z.Kurtaxe = z.LkArt == LKA_KURTAXE
        || (z.LkArt == LKA_LEISTUNG && IsKurtaxeLstNr(q.Field(24).toInt()));
    z.Brutto = pos.GetRechPosSums(m_rabatt, m_steuer).SumBrutto;
    // Only after the last field is read, since q refers to this same query and would show the next
    // row.
    m_q->Next();
    return true;
}

TExportZahlungsLeser::TExportZahlungsLeser(const TDateTime &Von, const TDateTime &Bis)
    : m_q(ExportOpenPeriod(kExportZahlungenSql, Von, Bis))
{
}

TExportZahlungsLeser::~TExportZahlungsLeser() = default;

// Columns of a missing customer or payment type arrive as 0 or an empty text; a deleted payment
// type thus gives ZaNr 0 and an empty ZaKonto.
bool TExportZahlungsLeser::Next(TExportZahlung &z)
{
    if (m_q->Eof())
        return false;
    const TQuery &q = *m_q;
    z.RNr = q.Field(0).toInt();
    z.RDatum = q.AsDateTime(R::R_DATUM);
    z.KndNr = q.Field(2).toInt();
    z.KndKonto = q.Field(3).toString().trimmed();
    z.KndTyp = q.Field(4).toInt();
    z.KndName1 = q.Field(5).toString();
    z.KndName2 = q.Field(6).toString();
    z.ZaNr = q.Field(7).toInt();
    z.ZaBez = q.Field(8).toString();
    z.ZaKonto = q.Field(9).toString().trimmed();
    z.Betrag = q.Field(10).toDouble();
    z.Waehrung = q.Field(11).toString().trimmed();
    z.Zeitpunkt = q.AsDateTime(Z::Z_ZEITPUNKT);
    m_q->Next();
    return true;
}

QString ExportKundenName(int KndTyp, const QString &Name1, const QString &Name2)
{
    // Firms (1) and travel agencies (2) go by their firm name, as on the invoice. Without the
    // first name line (a person's surname) there is no name to book under.
    const QString name1 = Name1.trimmed(), name2 = Name2.trimmed();
    // Type 0 with "Berg " and "Anna" gives "Berg, Anna"; with an empty second name it gives "Berg"
    // without a trailing comma.
    if (KndTyp != 0 || name1.isEmpty() || name2.isEmpty())
        return name1;
    return name1 + QStringLiteral(", ") + name2;
}

bool BuchtAufLeistung(int LkArt)
{
    // The negative kind is the -1 that TExportZeilenLeser::Next sets for a missing position.
    return LkArt < 0 || LkArt == LKA_LEISTUNG || LkArt == LKA_ARRLEIST || LkArt == LKA_BETTENSTEUER
        || LkArt == LKA_KURTAXE;
}

std::optional<int> ExportKonto(const QString &text, int min, int max)
{
    bool ok = false;
    // The whole text has to be a number: with bounds 1 and 9999, "0840" gives 840, while "84a", an
    // empty text and "12000" give nullopt.
    const int nr = text.trimmed().toInt(&ok);
    if (!ok || nr < min || nr > max)
        return std::nullopt;
    return nr;
}

namespace {

// Adds the verb, the request and the final full stop, so callers pass a bare subject and a place
// without punctuation.
QString ExportNachtragen(const QString &fehlt, const QString &wo)
{
    return fehlt + QStringLiteral(" fehlt. Bitte vorher nachtragen: ") + wo + u'.';
}

} // namespace

QString ExportKundeKontoFehlt(const QString &name, int nr)
{
    return ExportNachtragen(
        QStringLiteral("Fibu-Konto für den Kunden \"%1\" (Nr. %2)").arg(name).arg(nr),
        QStringLiteral("Stammdaten › Adressen, Seite \"Details / Eigenschaften\", Feld "
                       "\"Debitorenkonto\""));
}

QString ExportZahlartKontoFehlt(const QString &bez, int nr)
{
    QString fehlt = QStringLiteral("Fibu-Konto für die Zahlungsart \"%1\"").arg(bez);
    // Number 0 is still named; only a negative one, such as the default -1, leaves the bracket
    // out.
    if (nr >= 0)
        fehlt += QStringLiteral(" (Nr. %1)").arg(nr);
    return ExportNachtragen(
        fehlt, QStringLiteral("Stammdaten › Weitere › Zahlungsarten, Feld \"Fibu-Konto\""));
}

QString ExportLeistungKontoFehlt(const QString &bez, int nr)
{
    return ExportNachtragen(
        QStringLiteral("Fibu-Konto für die Leistung \"%1\" (Nr. %2)").arg(bez).arg(nr),
        QStringLiteral("Stammdaten › Leistungen, Feld \"Konto\""));
}

QString ExportZimmerKontoFehlt(int nr)
{
    return ExportNachtragen(QStringLiteral("Fibu-Konto für das Zimmer %1").arg(nr),
                            QStringLiteral("Stammdaten › Zimmer / Objekte, Feld \"Konto\""));
}

QString ExportKurtaxeKontoFehlt()
{
    return ExportNachtragen(QStringLiteral("Fibu-Konto für die Orts-/Kurtaxe"),
                            QStringLiteral("Optionen › Einstellungen / Vorgaben, Seite \"Taxen & "
                                           "Abgaben\", Feld \"Fibu-Konto\""));
}

QString ExportKurtaxeKonto()
{
    namespace M = tbl::MANDANT;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1 from %2 where %3 = 1").arg(M::M_KURTAXEKONTO, M::TABLE, M::M_NR));
    q->Open();
    // A missing client record and an empty field both come back as an empty text, so callers need
    // only one test.
    return q->Eof() ? QString() : q->Field(0).toString().trimmed();
}
