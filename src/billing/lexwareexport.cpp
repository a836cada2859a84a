/*
 * Writes invoices, payments and customer accounts as tab-separated records for Lexware. Schreibe
 * runs the parts in a fixed order inside one read transaction: Rechnungen and Zahlungen collect
 * the customer accounts they meet in m_konten, and Personenkonten then uses that set as its
 * filter. The first missing account or name ends the run with an error text. Without a booking
 * file the same records are still read and checked, only nothing is written.
 */
#include "billing/lexwareexport.h"

#include "billing/exportdatei.h"
#include "billing/exportzeilen.h"
#include "db/tables/KND.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/settings/configstatus.h"

#include <QDir>
#include <QStringList>

#include <climits>

namespace {

const QString kLexwareGruppe = QStringLiteral("Settings/Interfaces/Lexware");

TExportFehler LexwareFehler(const QString &text)
{
    // These errors concern stored data, not an input, so they point to no field of the dialog.
    return {text, TExportFeld::Keins};
}

bool LexwareIstKonto(const QString &konto)
{
    // Used for the revenue and payment accounts, which need only be a positive number; customer
    // accounts have the stricter test below.
    return ExportKonto(konto, 1, INT_MAX).has_value();
}

// Customer accounts start at 10000 in Lexware.
bool LexwareIstKundenKonto(const QString &konto)
{
    return ExportKonto(konto, 10000, INT_MAX).has_value();
}

void LexwareSatz(TExportDatei *buch, const QStringList &felder)
{
    // Callers need not test for a missing file: their checks and the collecting of accounts run
    // either way.
    if (!buch)
        return;
    QStringList f;
    f.reserve(felder.size());
    for (const QString &feld : felder)
        f << TabFeld(feld);
    buch->AddFields(f, u'\t');
}

struct TLexwareRechZeile
{
    QString Text;
    // Whole cents keep the sum exact, so that the test for 0 and the head record's total are not
    // disturbed by fractions.
    qint64 Cents = 0;
    QString Konto;
};

} // namespace

// Von, Bis and Logis5014 are not among the stored settings and keep the values they have. The file
// names fall back to the documents folder only while no value is stored.
void TLexwareParam::Load()
{
    auto s = OpenUserSettings();
    s->beginGroup(kLexwareGruppe);
    const QDir docs(TConfigStatus::DocumentsRoot());
    BuchAktiv = s->value(QStringLiteral("BEnabled"), 1).toInt() != 0;
    BuchRechnungen = s->value(QStringLiteral("BInvoices"), 1).toInt() != 0;
    BuchZahlungen = s->value(QStringLiteral("BPayments"), 1).toInt() != 0;
    BuchHeaders = s->value(QStringLiteral("BHeaders"), 1).toInt() != 0;
    BuchDatei = s->value(QStringLiteral("BFilename"),
                         docs.filePath(QStringLiteral("Lexware_Buchungsstapel.txt")))
                    .toString();
    PersAktiv = s->value(QStringLiteral("PEnabled"), 1).toInt() != 0;
    PersAlle = s->value(QStringLiteral("PAll"), 0).toInt() != 0;
    PersHeaders = s->value(QStringLiteral("PHeaders"), 1).toInt() != 0;
    PersDatei = s->value(QStringLiteral("PFilename"),
                         docs.filePath(QStringLiteral("Lexware_Personenkonten.txt")))
                    .toString();
}

void TLexwareParam::Save() const
{
    // Group, keys and the 0/1 form must match Load, or a setting silently returns to its default.
    auto s = OpenUserSettings();
    s->beginGroup(kLexwareGruppe);
    s->setValue(QStringLiteral("BEnabled"), BuchAktiv ? 1 : 0);
    s->setValue(QStringLiteral("BInvoices"), BuchRechnungen ? 1 : 0);
    s->setValue(QStringLiteral("BPayments"), BuchZahlungen ? 1 : 0);
    s->setValue(QStringLiteral("BHeaders"), BuchHeaders ? 1 : 0);
    s->setValue(QStringLiteral("BFilename"), BuchDatei);
    s->setValue(QStringLiteral("PEnabled"), PersAktiv ? 1 : 0);
    s->setValue(QStringLiteral("PAll"), PersAlle ? 1 : 0);
    s->setValue(QStringLiteral("PHeaders"), PersHeaders ? 1 : 0);
    s->setValue(QStringLiteral("PFilename"), PersDatei);
}

TExportFehler TLexwareExport::PruefeEingaben(const TLexwareParam &p)
{
    // Compares whole days, so a range within a single day is valid whatever the times. Schreibe
    // does not repeat this check.
    if (p.Von.dateOnly() > p.Bis.dateOnly())
        return {QStringLiteral("Bitte einen gültigen Datumsbereich angeben! (Start <= Ende)"),
                TExportFeld::Zeitraum};
    return {};
}

QString TLexwareExport::BuchSpalten()
{
    // The nine columns stand in the order of the field lists in Rechnungen and Zahlungen; a change
    // here has to be made there too.
    return QStringLiteral("Belegdatum\tBuchungsdatum\tBelegnummernkreis\tBelegnummer\t"
                          "Buchungstext\tBuchungsbetrag\tWährung\tSollkonto\tHabenkonto");
}

QString TLexwareExport::PersSpalten()
{
    return QStringLiteral("Kontonummer\tKontobezeichnung\tKundennummer\tAnrede\tFirma\tName\t"
                          "Vorname\tZusatz\tLand\tStraße\tPostleitzahl\tOrt\tAnsprechpartner\t"
                          "Telefon1\tTelefon2\tTelefax\tE-Mail");
}

TExportFehler TLexwareExport::Schreibe(const TLexwareParam &p, TExportDatei *buch,
                                       TExportDatei *pers)
{
    // Invoices, payments and person accounts from one state of the database, also while
    // invoices are being stored.
    const TReadTransaction lesen(DDBasic->Connection());
    // Reset on each call, so one object can serve a run without files and then the writing one
    // without carrying over accounts or the header flag.
    m_konten.clear();
    m_buchHeader = false;
    if (p.BuchRechnungen)
        if (TExportFehler f = Rechnungen(p, buch); !f.Ok())
            return f;
    if (p.BuchZahlungen)
        if (TExportFehler f = Zahlungen(p, buch); !f.Ok())
            return f;
    // Has to come last, because its filter needs the accounts the two parts above have collected.
    if (pers)
        Personenkonten(p, *pers);
    return {};
}

TExportFehler TLexwareExport::Rechnungen(const TLexwareParam &p, TExportDatei *buch)
{
    // Whichever of Rechnungen and Zahlungen runs first writes the header, and the flag keeps the
    // other from repeating it. It is written even when no record follows.
    if (buch && p.BuchHeaders && !m_buchHeader) {
        buch->AddLine(BuchSpalten());
        m_buchHeader = true;
    }
    // The lines of one invoice are collected first: a single line, or an invoice of 0,00, is
    // written as complete records; several lines under a head record that carries their sum.
    TExportZeile kopf;
    QList<TLexwareRechZeile> zeilen;
    // Works on kopf and zeilen as they stand, so it must run before the next invoice overwrites
    // kopf. It empties the list, and calling it with an empty list does nothing.
    auto schreibeRechnung = [&] {
        if (zeilen.isEmpty())
            return;
        const QString datum = ExportDatum(kopf.RDatum);
        const QString nr = QString::number(kopf.RNr);
        qint64 summe = 0;
        for (const TLexwareRechZeile &z : zeilen)
            summe += z.Cents;
        // Lines of 100,00 and 20,00 give a head of 120,00 on the customer account with contra
        // account 0, then two lines without date, number and debit account. Lines of 50,00 and
        // -50,00 add up to 0 and become two complete records.
        if (zeilen.size() == 1 || summe == 0) {
            for (const TLexwareRechZeile &z : zeilen)
                LexwareSatz(buch,
                            {datum, datum, QStringLiteral("AR"), nr, z.Text,
                             ExportBetragCents(z.Cents), kopf.RWaehrung, kopf.KndKonto, z.Konto});
        } else {
            LexwareSatz(buch,
                        {datum, datum, QStringLiteral("AR"), nr, QStringLiteral("AR") + nr,
                         ExportBetragCents(summe), kopf.RWaehrung, kopf.KndKonto,
                         QStringLiteral("0")});
            for (const TLexwareRechZeile &z : zeilen)
                LexwareSatz(buch,
                            {QString(), QString(), QString(), QString(), z.Text,
                             ExportBetragCents(z.Cents), kopf.RWaehrung, QString(), z.Konto});
        }
        zeilen.clear();
    };

    // Fetched once, but checked only when a spa tax line turns up, so an export without such lines
    // does not need the account.
    const QString kurtaxeKonto = ExportKurtaxeKonto();
    // The end handed over is the day after Bis, so that postings at any time on the last day fall
    // before it.
    TExportZeilenLeser leser(p.Von.dateOnly(), p.Bis.dateOnly().addDays(1));
    TExportZeile z;
    while (leser.Next(z)) {
        // The invoice ends where the number changes, which relies on the reader delivering the
        // lines of one invoice together.
        if (!zeilen.isEmpty() && z.RNr != kopf.RNr)
            schreibeRechnung();
        const QString name = ExportKundenName(z.KndTyp, z.KndName1, z.KndName2);
        if (!LexwareIstKundenKonto(z.KndKonto))
            return LexwareFehler(ExportKundeKontoFehlt(name, z.KndNr));
        if (name.isEmpty())
            return LexwareFehler(QStringLiteral("Name für den Kunden Nr. %1 fehlt. Bitte vorher "
                                                "nachtragen.")
                                     .arg(z.KndNr));
        m_konten.insert(z.KndKonto);
        QString konto;
        // Asked first, so a spa tax line goes to its own account even if its kind would also be
        // booked by service. What is neither spa tax nor booked by service goes to the room's
        // account.
        if (z.Kurtaxe) {
            if (!LexwareIstKonto(kurtaxeKonto))
                return LexwareFehler(ExportKurtaxeKontoFehlt());
            konto = kurtaxeKonto;
        } else if (BuchtAufLeistung(z.LkArt)) {
            if (!LexwareIstKonto(z.LstKonto))
                return LexwareFehler(ExportLeistungKontoFehlt(z.LstBez, z.LstNr));
            konto = z.LstKonto;
        } else {
            konto = z.ObjKonto;
            // The substitute applies only when the room has no valid account and the option is
            // set; a valid room account is kept.
            if (!LexwareIstKonto(konto) && p.Logis5014)
                konto = QStringLiteral("5014");
            if (!LexwareIstKonto(konto))
                return LexwareFehler(ExportZimmerKontoFehlt(z.ObjNr));
        }
        // The first line supplies date, number, currency and customer account for the whole
        // invoice.
        if (zeilen.isEmpty())
            kopf = z;
        // Each line is converted to cents on its own, so the head's sum always equals the lines
        // written below it.
        zeilen.append({z.Text, ExportCents(z.Brutto), konto});
    }
    // No change of number follows the last invoice, so it is written here.
    schreibeRechnung();
    return {};
}

TExportFehler TLexwareExport::Zahlungen(const TLexwareParam &p, TExportDatei *buch)
{
    if (buch && p.BuchHeaders && !m_buchHeader) {
        buch->AddLine(BuchSpalten());
        m_buchHeader = true;
    }
    TExportZahlungsLeser leser(p.Von.dateOnly(), p.Bis.dateOnly().addDays(1));
    TExportZahlung z;
    while (leser.Next(z)) {
        // Checked and collected here as well, because a payment in the period can belong to an
        // invoice outside it, whose customer Rechnungen has not met.
        if (!LexwareIstKundenKonto(z.KndKonto))
            return LexwareFehler(
                ExportKundeKontoFehlt(ExportKundenName(z.KndTyp, z.KndName1, z.KndName2), z.KndNr));
        m_konten.insert(z.KndKonto);
        if (!LexwareIstKonto(z.ZaKonto))
            return LexwareFehler(ExportZahlartKontoFehlt(z.ZaBez, z.ZaNr));
        const QString datum = ExportDatum(z.Zeitpunkt);
        const QString nr = QString::number(z.RNr);
        // The sides are swapped against an invoice: the payment account is debited and the
        // customer account credited, so a payment of 120,00 offsets an invoice of 120,00.
        LexwareSatz(buch,
                    {datum, datum, QStringLiteral("AR"), nr, QStringLiteral("AR") + nr,
                     ExportBetrag(z.Betrag), z.Waehrung, z.ZaKonto, z.KndKonto});
    }
    return {};
}

void TLexwareExport::Personenkonten(const TLexwareParam &p, TExportDatei &pers)
{
    if (p.PersHeaders)
        pers.AddLine(PersSpalten());
    namespace K = tbl::KND;
    // The fields below are read by their position in this select list, from 0 for KND_NR to 16 for
    // KND_EMAIL; a column inserted in between shifts the ones after it.
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1, %2, %3, %4, %5, %6, %7, "
                       "%8, %9, %10, %11, %12, %13, %14, %15, "
                       "%16, %17 from %18 where %2 is not null order by trim(%2), "
                       "%1")
            .arg(K::KND_NR, K::KND_KONTO, K::KND_MATCHCODE, K::KND_TYP, K::KND_ANREDE, K::KND_NAME1,
                 K::KND_NAME2, K::KND_NAME3, K::KND_LAND, K::KND_STRASSE, K::KND_HAUSNR, K::KND_PLZ,
                 K::KND_ORT, K::KND_TEL1, K::KND_TEL2, K::KND_FAX1, K::KND_EMAIL, K::TABLE));
    for (q->Open(); !q->Eof(); q->Next()) {
        auto s = [&](int i) { return q->Field(i).toString().trimmed(); };
        // Trimmed by the helper above before it is compared. Without PersAlle only accounts
        // collected in this run pass, so with invoices and payments both switched off no person is
        // written.
        const QString konto = s(1);
        // Each choice applies the filter its caption names.
        if (p.PersAlle ? !LexwareIstKundenKonto(konto) : !m_konten.contains(konto))
            continue;
        // Firms and travel agencies are booked by their firm name.
        const bool firma = q->Field(3).toInt() != 0;
        const QString matchcode = s(2);
        QStringList f;
        // A firm puts its first name field under Firma and the second under Zusatz, leaving
        // Anrede, Name and Vorname empty; a person fills Name, Vorname and Zusatz from the three
        // name fields. The account is labelled with the matchcode, or with the first name field if
        // there is none.
        f << konto << (matchcode.isEmpty() ? s(5) : matchcode) << s(0) << (firma ? QString() : s(4))
          << (firma ? s(5) : QString()) << (firma ? QString() : s(5)) << (firma ? QString() : s(6))
          << (firma ? s(6) : s(7)) << s(8) << (s(9) + u' ' + s(10)).trimmed() << s(11) << s(12)
          << QString() << s(13) << s(14) << s(15) << s(16) << QString();
        for (QString &feld : f)
            feld = TabFeld(feld);
        pers.AddFields(f, u'\t');
    }
}
