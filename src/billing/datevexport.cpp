/*
 * Turns invoice lines and payments into DATEV booking records and adds them to the export file one
 * by one. Schreibe writes KopfZeile and SpaltenZeile, then picks a revenue and a counter account
 * for each invoice line and lets DatevSatz format the record; which accounts are used and how
 * payments are booked depends on p.Varianten. The first refusal ends the run and comes back as a
 * TExportFehler. Schreibe does not call PruefeEingaben or PruefeOffeneRechnungen itself, so both
 * have to pass before it.
 */
#include "billing/datevexport.h"

#include "billing/dbparam.h"
#include "billing/exportdatei.h"
#include "billing/exportzeilen.h"
#include "billing/rechfilter.h"
#include "booking/accounts/leistkontopos.h"
#include "db/tables/RECHNUNG.h"
#include "db/tables/ZAHLART.h"
#include "db/tables/ZAHLUNG.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/money/currencycalc.h"
#include "foundation/money/money.h"
#include "foundation/settings/configstatus.h"
#include "frontdesk/zahlungen.h"

#include <QDir>
#include <QHash>
#include <QSet>

namespace {

const QString kDatevBerater = QStringLiteral("DATEV_Berater");
const QString kDatevMandant = QStringLiteral("DATEV_Mandant");
const QString kDatevText = QStringLiteral("DATEV_Text");
const QString kDatevExportDir = QStringLiteral("Settings/Interfaces/Datev/ExportDir");

constexpr int kDatevMaxBezeichnung = 30;
constexpr int kDatevMaxBuchungstext = 60;

QString DatevYmd(const QDate &d)
{
    return d.toString(QStringLiteral("yyyyMMdd"));
}

// The number is parsed and printed again, so spaces and leading zeros go: " 08400" becomes "8400".
// Text that is no number would come out as "0", which is why callers check the account with
// ExportKonto first.
QString DatevKontoText(const QString &konto)
{
    return QString::number(konto.trimmed().toInt());
}

TExportFehler DatevFehler(const QString &text, TExportFeld feld = TExportFeld::Keins)
{
    return {text, feld};
}

// A booking record of the 89 fields; the amount in cents, its sign giving the debit/credit
// mark of the account: positive credits it ("H"), negative debits it ("S").
QString DatevSatz(qint64 cents, const QString &konto, const QString &gegenkonto,
                  const TDateTime &belegdatum, int belegnr, const QString &text)
{
    // Fields 15 to 89 are the same in every record: empty, or an empty quoted text.
    static const QString tail = [] {
        // The counts must add up: 6 + 16 + 6 + 5 + 40 + 2 are 75 fields, which with the 14 written
        // below make 89, one per heading of SpaltenZeile.
        QStringList f;
        f << QString() << ExportText() << QString() << QString() << QString() << ExportText();
        for (int i = 21; i <= 36; ++i)
            f << ExportText();
        f << ExportText() << ExportText() << QString() << ExportText() << QString() << ExportText();
        for (int i = 43; i <= 47; ++i)
            f << QString();
        for (int i = 48; i <= 87; ++i)
            f << ExportText();
        f << QString() << QString();
        return u';' + f.join(u';');
    }();
    const QDate d = belegdatum.date();
    const QStringView buchungstext = QStringView(text).left(kDatevMaxBuchungstext);
    QString line;
    line.reserve(80 + konto.size() + gegenkonto.size() + 2 * buchungstext.size() + tail.size());
    line += ExportBetragCents(cents < 0 ? -cents : cents);
    line += cents < 0 ? QStringLiteral(";\"S\";\"\";;;\"\";")
                      : QStringLiteral(";\"H\";\"\";;;\"\";");
    line += konto;
    line += u';';
    line += gegenkonto;
    line += QStringLiteral(";\"\";");
    // Day and month have two digits each and no year, so 5 March becomes 0503. The year has to
    // follow from the header's period; PruefeEingaben keeps that unambiguous by allowing one
    // calendar year only.
    for (const int part : {d.day(), d.month()}) {
        line += QChar(u'0' + part / 10);
        line += QChar(u'0' + part % 10);
    }
    line += QStringLiteral(";\"");
    line += QString::number(belegnr);
    line += QStringLiteral("\";\"\";;");
    AppendExportText(line, buchungstext);
    line += tail;
    return line;
}

// The invoices of the period with more than one payment: their lines go to the clearing
// account, and each payment follows as a record of its own.
QSet<int> DatevSplitRechnungen(const TDateTime &von, const TDateTime &bis)
{
    namespace R = tbl::RECHNUNG;
    namespace Z = tbl::ZAHLUNG;
    // DATUMBIS is exclusive, here and in the next query: Schreibe passes the start of the day
    // after the last one, so invoices with a time on the last day count.
    auto q = DDBasic->NewQuery(
        QStringLiteral("select z.%1 from %2 z inner join %3 r on r.%4 = z.%1 "
                       "where r.%5 >= :DATUMVON and r.%5 < :DATUMBIS group by z.%1 "
                       "having count(z.%1) > 1")
            .arg(Z::Z_RNR, Z::TABLE, R::TABLE, R::R_NR, R::R_DATUM));
    q->SetParam(QStringLiteral("DATUMVON"), RowValue(von));
    q->SetParam(QStringLiteral("DATUMBIS"), RowValue(bis));
    QSet<int> out;
    for (q->Open(); !q->Eof(); q->Next())
        out.insert(q->Field(0).toInt());
    return out;
}

// Filled by position from the query's fields, so the order of the members matters: swapping the
// two texts would still compile and put the name where the account is expected.
struct TDatevRechZahlung
{
    QString ZaBez, ZaKonto;
    double Betrag = 0;
};

// The payments (income and deposits) of the invoices dated in the period, by invoice.
QHash<int, QList<TDatevRechZahlung>> DatevRechnungsZahlungen(const TDateTime &von,
                                                             const TDateTime &bis)
{
    namespace R = tbl::RECHNUNG;
    namespace Z = tbl::ZAHLUNG;
    namespace ZA = tbl::ZAHLART;
    // The period is that of the invoice, so a payment made later still belongs here. The left join
    // keeps a payment whose method has no row in ZAHLART, with an empty account, instead of losing
    // it silently. Sorting by time puts the earliest payment first in each list.
    auto q = DDBasic->NewQuery(
        QStringLiteral("select r.%1, za.%2, za.%3, z.%4 from %5 z "
                       "inner join %6 r on r.%1 = z.%7 left join %8 za on za.%9 = z.%10 "
                       "where r.%11 >= :DATUMVON and r.%11 < :DATUMBIS and z.%12 in %13 "
                       "order by r.%1, z.%14")
            .arg(R::R_NR, ZA::ZA_BEZ, ZA::ZA_KONTO, Z::Z_BETRAG, Z::TABLE, R::TABLE, Z::Z_RNR,
                 ZA::TABLE, ZA::ZA_NR, Z::Z_ZAHLART, R::R_DATUM, Z::Z_TYP, kExportZahlungsTypen,
                 Z::Z_ZEITPUNKT));
    q->SetParam(QStringLiteral("DATUMVON"), RowValue(von));
    q->SetParam(QStringLiteral("DATUMBIS"), RowValue(bis));
    QHash<int, QList<TDatevRechZahlung>> out;
    for (q->Open(); !q->Eof(); q->Next())
        out[q->Field(0).toInt()].append(
            {q->Field(1).toString(), q->Field(2).toString().trimmed(), q->Field(3).toDouble()});
    return out;
}

// The lead currency in upper case; "EUR" while none is set up.
QString DatevLeitwaehrung()
{
    const QString code = CurrencyCalc ? CurrencyCalc->FirstCurr().trimmed().toUpper() : QString();
    return code.isEmpty() ? QStringLiteral("EUR") : code;
}

} // namespace

// Returns at the first check that fails, together with the input to correct. KopfZeile counts on
// these checks when it converts both numbers without looking at them again.
TExportFehler TDatevExport::PruefeEingaben(const TDatevParam &p)
{
    if (p.Von.dateOnly() > p.Bis.dateOnly())
        return DatevFehler(
            QStringLiteral("Bitte einen gültigen Datumsbereich angeben! (Start <= Ende)"),
            TExportFeld::Zeitraum);
    // DATEV takes a batch of one fiscal year only.
    if (p.Von.date().year() != p.Bis.date().year())
        return DatevFehler(QStringLiteral("Der Zeitraum muss in einem Kalenderjahr liegen."),
                           TExportFeld::Zeitraum);
    const QString berater = p.Berater.trimmed();
    const QString mandant = p.Mandant.trimmed();
    if (berater.isEmpty() || mandant.isEmpty())
        return DatevFehler(QStringLiteral("Berater und Mandantennummer müssen angegeben werden."),
                           berater.isEmpty() ? TExportFeld::Berater : TExportFeld::Mandant);
    if (!ExportKonto(berater, 1001, 9999999))
        return DatevFehler(
            QStringLiteral("Die Berater-Nr. muss eine Zahl von 1001 bis 9999999 sein."),
            TExportFeld::Berater);
    if (!ExportKonto(mandant, 1, 99999))
        return DatevFehler(QStringLiteral("Die Mandanten-Nr. muss eine Zahl von 1 bis 99999 sein."),
                           TExportFeld::Mandant);
    return {};
}

TExportFehler TDatevExport::PruefeOffeneRechnungen(const TDatevParam &p)
{
    if (!p.Varianten.DatevZahlungskonto)
        return {};
    namespace R = tbl::RECHNUNG;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select count(*) from %1 where %2 >= :DATUMVON and %2 < :DATUMBIS and %3")
            .arg(R::TABLE, R::R_DATUM, OffenSql()));
    q->SetParam(QStringLiteral("DATUMVON"), RowValue(p.Von.dateOnly()));
    // One day is added because the bound is exclusive: a period ending on 31 January takes
    // invoices before 1 February 00:00.
    q->SetParam(QStringLiteral("DATUMBIS"), RowValue(p.Bis.dateOnly().addDays(1)));
    q->Open();
    if (q->Field(0).toInt() > 0)
        return DatevFehler(QStringLiteral("Es existieren offene Rechnungen im Datumsbereich. Bitte "
                                          "vorher ausgleichen!"));
    return {};
}

// The 26 fields go by position, so an unused one stays as an empty place. The fiscal year is given
// as starting on 1 January of the first day's year. Needs checked inputs: a consultant or client
// number that is no number would be written as 0.
QString TDatevExport::KopfZeile(const TDatevParam &p)
{
    const QDate von = p.Von.date();
    QStringList f;
    f << ExportText(QStringLiteral("EXTF")) << QStringLiteral("141") << QStringLiteral("21")
      << ExportText(QStringLiteral("Buchungsstapel")) << QStringLiteral("1")
      << p.Erstellt.toString(QStringLiteral("yyyyMMddhhmmsszzz")) << QString() << ExportText()
      << ExportText() << ExportText() << QString::number(p.Berater.trimmed().toInt())
      << QString::number(p.Mandant.trimmed().toInt()) << DatevYmd(QDate(von.year(), 1, 1))
      << QStringLiteral("4") << DatevYmd(von) << DatevYmd(p.Bis.date())
      << ExportText(p.Bezeichnung.trimmed().left(kDatevMaxBezeichnung)) << ExportText()
      << QStringLiteral("1") << QStringLiteral("0") << QString() << ExportText(DatevLeitwaehrung());
    for (int i = 23; i <= 26; ++i)
        f << QString();
    return f.join(u';');
}

// The headings stand in the order in which DatevSatz writes its fields: 20 + 16 + 11 + 40 + 2 =
// 89. Adding, removing or moving one here needs the same change there.
QString TDatevExport::SpaltenZeile()
{
    QStringList f = {QStringLiteral("Umsatz (ohne Soll/Haben-Kz)"),
                     QStringLiteral("Soll/Haben-Kennzeichen"),
                     QStringLiteral("WKZ Umsatz"),
                     QStringLiteral("Kurs"),
                     QStringLiteral("Basis-Umsatz"),
                     QStringLiteral("WKZ Basis-Umsatz"),
                     QStringLiteral("Konto"),
                     QStringLiteral("Gegenkonto (ohne BU-Schlüssel)"),
                     QStringLiteral("BU-Schlüssel"),
                     QStringLiteral("Belegdatum"),
                     QStringLiteral("Belegfeld 1"),
                     QStringLiteral("Belegfeld 2"),
                     QStringLiteral("Skonto"),
                     QStringLiteral("Buchungstext"),
                     QStringLiteral("Postensperre"),
                     QStringLiteral("Diverse Adressnummer"),
                     QStringLiteral("Geschäftspartnerbank"),
                     QStringLiteral("Sachverhalt"),
                     QStringLiteral("Zinssperre"),
                     QStringLiteral("Beleglink")};
    for (int i = 1; i <= 8; ++i)
        f << QStringLiteral("Beleginfo - Art %1").arg(i)
          << QStringLiteral("Beleginfo - Inhalt %1").arg(i);
    f << QStringLiteral("KOST1 - Kostenstelle") << QStringLiteral("KOST2 - Kostenstelle")
      << QStringLiteral("Kost-Menge") << QStringLiteral("EU-Land u. UStID")
      << QStringLiteral("EU-Steuersatz") << QStringLiteral("Abw. Versteuerungsart")
      << QStringLiteral("Sachverhalt L+L") << QStringLiteral("Funktionsergänzung L+L")
      << QStringLiteral("BU 49 Hauptfunktionstyp") << QStringLiteral("BU 49 Hauptfunktionsnummer")
      << QStringLiteral("BU 49 Funktionsergänzung");
    for (int i = 1; i <= 20; ++i)
        f << QStringLiteral("Zusatzinformation - Art %1").arg(i)
          << QStringLiteral("Zusatzinformation- Inhalt %1").arg(i);
    f << QStringLiteral("Stück") << QStringLiteral("Gewicht");
    return f.join(u';');
}

// A positive invoice line credits its revenue account and debits the counter account. That is the
// customer's account by the standard rules, the payment's or 1364 with DatevZahlungskonto, and
// 10000 with DatevFestDebitor; DatevZahlungskonto wins where both are set. Records are added while
// reading, so a refusal can leave some in datei.
TExportFehler TDatevExport::Schreibe(const TDatevParam &p, TExportDatei &datei)
{
    // Invoices, lines and payments from one state of the database, also while invoices are
    // being stored. Opened after the dialog stored its settings: on the server it is read only.
    const TReadTransaction lesen(DDBasic->Connection());
    // Starts anew on each run; add counts the booking records only, not the two heading lines.
    m_saetze = 0;
    datei.AddLine(KopfZeile(p));
    datei.AddLine(SpaltenZeile());
    const TDateTime von = p.Von.dateOnly();
    const TDateTime bis = p.Bis.dateOnly().addDays(1);
    const bool zahlungskonto = p.Varianten.DatevZahlungskonto;
    const bool festDebitor = p.Varianten.DatevFestDebitor;
    auto add = [&](qint64 cents, const QString &konto, const QString &gegen, const TDateTime &datum,
                   int nr, const QString &text) {
        datei.AddLine(DatevSatz(cents, konto, gegen, datum, nr, text));
        ++m_saetze;
    };

    if (p.Rechnungen) {
        QSet<int> split;
        QHash<int, QList<TDatevRechZahlung>> zahlungen;
        if (zahlungskonto) {
            split = DatevSplitRechnungen(von, bis);
            zahlungen = DatevRechnungsZahlungen(von, bis);
        }
        // The payment records of a split invoice follow its last line.
        struct TOffen
        {
            int RNr = 0;
            TDateTime Datum;
            QString Name;
        } offen;
        // Clears account 1364 for the waiting invoice. Its lines debited 1364 and each payment now
        // credits it: lines of 100,00 paid with 60,00 and 40,00 leave it at zero. The records
        // carry the invoice's date, so they stay within the period even when the money came later.
        auto zahlungenNach = [&]() -> TExportFehler {
            if (offen.RNr == 0)
                return {};
            for (const TDatevRechZahlung &z : zahlungen.value(offen.RNr)) {
                const qint64 cents = ExportCents(z.Betrag);
                if (cents == 0)
                    continue;
                if (!ExportKonto(z.ZaKonto, 1, 99999))
                    return DatevFehler(ExportZahlartKontoFehlt(z.ZaBez));
                add(cents, QStringLiteral("1364"), DatevKontoText(z.ZaKonto), offen.Datum,
                    offen.RNr, offen.Name);
            }
            // Emptied at once, or the next call would book the same payments again.
            offen = {};
            return {};
        };

        // Read once, but checked only when a Kurtaxe line turns up, so a batch without one does
        // not need the account.
        const QString kurtaxeKonto = ExportKurtaxeKonto();
        TExportZeilenLeser leser(von, bis);
        TExportZeile z;
        while (leser.Next(z)) {
            // A new invoice number ends the waiting one. This needs the reader to deliver the
            // lines of an invoice together; otherwise its payments would be written more than
            // once.
            if (offen.RNr != 0 && offen.RNr != z.RNr)
                if (TExportFehler f = zahlungenNach(); !f.Ok())
                    return f;
            // A line of 0,00 books nothing, and DATEV refuses an empty amount.
            const qint64 cents = ExportCents(z.Brutto);
            if (cents == 0)
                continue;
            const QString name = ExportKundenName(z.KndTyp, z.KndName1, z.KndName2);
            if (name.isEmpty())
                return DatevFehler(QStringLiteral("Name für den Kunden Nr. %1 fehlt. Bitte vorher "
                                                  "nachtragen.")
                                       .arg(z.KndNr));

            // The revenue account.
            QString konto;
            bool logis = false;
            if (z.Kurtaxe) {
                if (!ExportKonto(kurtaxeKonto, 1, 99999))
                    return DatevFehler(ExportKurtaxeKontoFehlt());
                konto = DatevKontoText(kurtaxeKonto);
            } else if (BuchtAufLeistung(z.LkArt)) {
                // The fixed-debtor rules book the bed tax to 4302 whatever account the service
                // has; the tax split off an inclusive lodging line below goes there too.
                if (festDebitor && z.LkArt == LKA_BETTENSTEUER) {
                    konto = QStringLiteral("4302");
                } else {
                    if (!ExportKonto(z.LstKonto, 1, 99999))
                        return DatevFehler(ExportLeistungKontoFehlt(z.LstBez, z.LstNr));
                    konto = DatevKontoText(z.LstKonto);
                }
            } else {
                logis = true;
                // The room's own account comes first. With the payment-account rules an invalid
                // one is replaced by StKz, 1 giving 8404 and 2 giving 8300; with another StKz it
                // stays and is refused below. The fixed-debtor rules then override either result.
                konto = z.ObjKonto;
                if (zahlungskonto && !ExportKonto(konto, 1, 99999))
                    konto = z.StKz == 1 ? QStringLiteral("8404")
                        : z.StKz == 2   ? QStringLiteral("8300")
                                        : konto;
                if (festDebitor)
                    konto = z.RBettensteuer > 0 ? QStringLiteral("4301") : QStringLiteral("4300");
                if (!ExportKonto(konto, 1, 99999))
                    return DatevFehler(ExportZimmerKontoFehlt(z.ObjNr));
                konto = DatevKontoText(konto);
            }

            // The counter account.
            QString gegen;
            if (zahlungskonto) {
                if (split.contains(z.RNr)) {
                    gegen = QStringLiteral("1364");
                    // Set again with each line of the split invoice. A line of 0,00 never gets
                    // here, so an invoice made up of such lines writes no payment records either.
                    offen = {z.RNr, z.RDatum, name};
                } else {
                    // The invoice is not split, so its first payment is the one to book against.
                    // Without one the account stays empty and the check refuses the batch, with no
                    // payment method to name.
                    const QList<TDatevRechZahlung> zl = zahlungen.value(z.RNr);
                    const QString bez = zl.isEmpty() ? QString() : zl.first().ZaBez;
                    gegen = zl.isEmpty() ? QString() : zl.first().ZaKonto;
                    if (!ExportKonto(gegen, 1, 99999))
                        return DatevFehler(ExportZahlartKontoFehlt(bez));
                    gegen = DatevKontoText(gegen);
                }
            } else if (festDebitor) {
                gegen = QStringLiteral("10000");
            } else {
                if (!ExportKonto(z.KndKonto, 10000, 69999))
                    return DatevFehler(ExportKundeKontoFehlt(name, z.KndNr));
                gegen = DatevKontoText(z.KndKonto);
            }

            // Fixed debtor: lodging that includes the bed tax is split into its net part and
            // the tax, which the hotel passes on.
            if (festDebitor && logis && z.RBettensteuer > 0 && z.RBestInkl) {
                // The split works without the sign and puts it back afterwards, so a cancelled
                // line gives the same parts as the original: 105,00 / 1,05 is 100,00 net and
                // leaves 5,00 tax, and -105,00 gives -100,00 and -5,00. The tax is the remainder,
                // so both records add up to the line exactly.
                const qint64 betrag = cents < 0 ? -cents : cents;
                const qint64 netto = ExportCents(RoundMoney(double(betrag) / 100.0 / 1.05));
                const qint64 steuer = betrag - netto;
                const qint64 sign = cents < 0 ? -1 : 1;
                add(sign * netto, konto, gegen, z.RDatum, z.RNr, name);
                if (steuer > 0)
                    add(sign * steuer, QStringLiteral("4302"), gegen, z.RDatum, z.RNr, name);
                continue;
            }
            add(cents, konto, gegen, z.RDatum, z.RNr, name);
        }
        // The last split invoice has no following line to trigger its payments, so they are
        // written here.
        if (TExportFehler f = zahlungenNach(); !f.Ok())
            return f;
    }

    // Payments of the standard rules: the money account against the customer's account. The
    // client rules book the invoices against the payment already.
    if (p.Zahlungen && !zahlungskonto && !festDebitor) {
        TExportZahlungsLeser leser(von, bis);
        TExportZahlung z;
        while (leser.Next(z)) {
            // The payment settles what the invoice line opened: a line of 50,00 debited the
            // customer's account, and this payment of 50,00, passed on as -5000 cents, debits the
            // money account and credits the customer with the same amount.
            const qint64 cents = ExportCents(z.Betrag);
            if (cents == 0)
                continue;
            const QString name = ExportKundenName(z.KndTyp, z.KndName1, z.KndName2);
            if (!ExportKonto(z.KndKonto, 10000, 69999))
                return DatevFehler(ExportKundeKontoFehlt(name, z.KndNr));
            if (!ExportKonto(z.ZaKonto, 1, 99999))
                return DatevFehler(ExportZahlartKontoFehlt(z.ZaBez));
            // Money received debits the payment's account.
            add(-cents, DatevKontoText(z.ZaKonto), DatevKontoText(z.KndKonto), z.Zeitpunkt, z.RNr,
                name);
        }
    }
    return {};
}

// The texts are stored as typed; PruefeEingaben and KopfZeile trim them on use.
bool SaveDatevParams(const TDatevParam &p)
{
    return DBParam::SaveStrings(
        {{kDatevBerater, p.Berater}, {kDatevMandant, p.Mandant}, {kDatevText, p.Bezeichnung}});
}

void LoadDatevParams(TDatevParam &p)
{
    p.Berater = DBParam::ReadString(kDatevBerater);
    p.Mandant = DBParam::ReadString(kDatevMandant);
    p.Bezeichnung = DBParam::ReadString(kDatevText);
}

QString DatevExportDir()
{
    const QString dir = OpenUserSettings()->value(kDatevExportDir).toString();
    return !dir.isEmpty() && QDir(dir).exists() ? dir : TConfigStatus::DocumentsRoot();
}

// cleanPath gives a folder one spelling, so "C:/Export//Datev/" is stored as "C:/Export/Datev". An
// empty folder stays empty, and DatevExportDir then falls back to the documents folder.
void SaveDatevExportDir(const QString &folder)
{
    OpenUserSettings()->setValue(kDatevExportDir, QDir::cleanPath(folder));
}
