#include "billing/exportzeilen.h"

#include "billing/rechnungspos.h"
#include "booking/accounts/leistkontopos.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"

#include "db/tables/MANDANT.h"

namespace {

// Column names are the tables' own; the statement is fixed, every value bound.
const char *const kExportZeilenSql
    = "select rk.R_NR, rk.R_DATUM, rk.R_SUMME_BRUTTO, rk.R_URWAERUNG, rk.R_BETTENSTEUER, "
      "rk.R_BESTINKL, rk.R_RABATT, kd.KND_NR, kd.KND_KONTO, kd.KND_TYP, kd.KND_NAME1, "
      "kd.KND_NAME2, rd.RD_POSNR, rd.RD_TEXT, rd.RD_SUMME, rd.RD_STKZ, rd.RD_NETTO, "
      "rd.RD_RABATTIERBAR, lk.LK_LSTART, ls.LST_KONTO, ls.LST_NR, ls.LST_BEZ, ob.OBJ_KONTO, "
      "ob.OBJ_NR, lk.LK_LSTNR from RECHDET rd inner join RECHNUNG rk on rk.R_NR = rd.RD_RNR "
      "left join LEISTKONTO lk on lk.LK_POS = rd.RD_LEISTKTOPOS "
      "left join LEISTUNG ls on ls.LST_NR = lk.LK_LSTNR "
      "left join OBJEKT ob on ob.OBJ_NR = lk.LK_OBJNR "
      "left join KND kd on kd.KND_NR = rk.R_KNDNR "
      "where rk.R_DATUM >= :DATUMVON and rk.R_DATUM < :DATUMBIS order by rd.RD_RNR, rd.RD_POSNR";

const char *const kExportZahlungenSql
    = "select rk.R_NR, rk.R_DATUM, kd.KND_NR, kd.KND_KONTO, kd.KND_TYP, kd.KND_NAME1, "
      "kd.KND_NAME2, za.ZA_NR, za.ZA_BEZ, za.ZA_KONTO, zl.Z_BETRAG, zl.Z_WRG, zl.Z_ZEITPUNKT "
      "from ZAHLUNG zl inner join RECHNUNG rk on rk.R_NR = zl.Z_RNR "
      "left join KND kd on kd.KND_NR = rk.R_KNDNR "
      "left join ZAHLART za on za.ZA_NR = zl.Z_ZAHLART "
      "where zl.Z_ZEITPUNKT >= :DATUMVON and zl.Z_ZEITPUNKT < :DATUMBIS and zl.Z_TYP in (0, 4) "
      "order by zl.Z_ZEITPUNKT, rk.R_NR";

std::unique_ptr<TQuery> ExportOpenPeriod(const char *sql, const TDateTime &Von,
                                         const TDateTime &Bis)
{
    auto q = DDBasic->NewQuery(QString::fromLatin1(sql));
    q->SetParam(QStringLiteral("DATUMVON"), RowValue(Von));
    q->SetParam(QStringLiteral("DATUMBIS"), RowValue(Bis));
    q->Open();
    return q;
}

} // namespace

TExportZeilenLeser::TExportZeilenLeser(const TDateTime &Von, const TDateTime &Bis)
    : m_q(ExportOpenPeriod(kExportZeilenSql, Von, Bis)), m_steuer(*Mwst)
{
}

TExportZeilenLeser::~TExportZeilenLeser() = default;

bool TExportZeilenLeser::Next(TExportZeile &z)
{
    if (m_q->Eof())
        return false;
    const TQuery &q = *m_q;
    z.RNr = q.Field(0).toInt();
    z.RDatum = q.AsDateTime(QStringLiteral("R_DATUM"));
    z.RSummeBrutto = q.Field(2).toDouble();
    z.RWaehrung = q.Field(3).toString().trimmed();
    z.RBettensteuer = q.Field(4).toDouble();
    z.RBestInkl = q.Field(5).toInt() != 0;
    const double rabatt = q.Field(6).toDouble();
    z.KndNr = q.Field(7).toInt();
    z.KndKonto = q.Field(8).toString().trimmed();
    z.KndTyp = q.Field(9).toInt();
    z.KndName1 = q.Field(10).toString();
    z.KndName2 = q.Field(11).toString();
    z.PosNr = q.Field(12).toInt();
    z.Text = q.Field(13).toString();
    TRechnungsPos pos;
    pos.SUMME = q.Field(14).toDouble();
    pos.STKZ = q.Field(15).toInt();
    pos.NETTO = q.Field(16).toInt() != 0;
    pos.Rabattierbar = q.Field(17).toInt() != 0;
    z.StKz = pos.STKZ;
    z.LkArt = q.Field(18).isNull() ? -1 : q.Field(18).toInt();
    z.LstKonto = q.Field(19).toString().trimmed();
    z.LstNr = q.Field(20).toInt();
    z.LstBez = q.Field(21).toString();
    z.ObjKonto = q.Field(22).toString().trimmed();
    z.ObjNr = q.Field(23).toInt();
    z.Kurtaxe = z.LkArt == LKA_KURTAXE
        || (z.LkArt == LKA_LEISTUNG && IsKurtaxeLstNr(q.Field(24).toInt()));
    // The VAT of the invoice's own date, read again only when the date changes.
    const TDateTime tag = z.RDatum.dateOnly();
    if (m_steuerDatum != tag) {
        m_steuer.SetBelegdatum(tag);
        m_steuerDatum = tag;
    }
    z.Brutto = pos.GetRechPosSums(rabatt, m_steuer).SumBrutto;
    m_q->Next();
    return true;
}

TExportZahlungsLeser::TExportZahlungsLeser(const TDateTime &Von, const TDateTime &Bis)
    : m_q(ExportOpenPeriod(kExportZahlungenSql, Von, Bis))
{
}

TExportZahlungsLeser::~TExportZahlungsLeser() = default;

bool TExportZahlungsLeser::Next(TExportZahlung &z)
{
    if (m_q->Eof())
        return false;
    const TQuery &q = *m_q;
    z.RNr = q.Field(0).toInt();
    z.RDatum = q.AsDateTime(QStringLiteral("R_DATUM"));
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
    z.Zeitpunkt = q.AsDateTime(QStringLiteral("Z_ZEITPUNKT"));
    m_q->Next();
    return true;
}

QString ExportKundenName(int KndTyp, const QString &Name1, const QString &Name2)
{
    // Firms (1) and travel agencies (2) go by their firm name, as on the invoice. Without the
    // first name line (a person's surname) there is no name to book under.
    const QString name1 = Name1.trimmed(), name2 = Name2.trimmed();
    if (KndTyp != 0 || name1.isEmpty() || name2.isEmpty())
        return name1;
    return name1 + QStringLiteral(", ") + name2;
}

bool BuchtAufLeistung(int LkArt)
{
    return LkArt < 0 || LkArt == LKA_LEISTUNG || LkArt == LKA_ARRLEIST || LkArt == LKA_BETTENSTEUER
        || LkArt == LKA_KURTAXE;
}

std::optional<int> ExportKonto(const QString &text, int min, int max)
{
    bool ok = false;
    const int nr = text.trimmed().toInt(&ok);
    if (!ok || nr < min || nr > max)
        return std::nullopt;
    return nr;
}

namespace {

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
    return q->Eof() ? QString() : q->Field(0).toString().trimmed();
}
