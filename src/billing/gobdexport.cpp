/*
 * Writes the chosen tables of a period as tab-separated UTF-8 files, together with an Index.xml
 * that describes them and the DTD it refers to. Tabellen() lists files and columns, GoBDQuellen()
 * the matching statements, and ExportData pairs them by index. One column list drives the select,
 * the heading line, the formatting in Wert and the XML description, which keeps data and
 * description in step. PruefeEingaben is not called by ExportData, so the caller runs it first.
 * Everything is built in a temporary folder that gets its final name only at the end.
 */
#include "billing/gobdexport.h"

#include "billing/exportdatei.h"
#include "db/tables/LEISTKONTO.h"
#include "db/tables/MANDANT.h"
#include "db/tables/MWST.h"
#include "db/tables/RECHDET.h"
#include "db/tables/RECHNUNG.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QXmlStreamWriter>

namespace {

namespace LK = tbl::LEISTKONTO;
namespace M = tbl::MANDANT;
namespace MW = tbl::MWST;
namespace R = tbl::RECHNUNG;
namespace RD = tbl::RECHDET;

// The four builders differ only in the kind they set, and that kind later decides both the format
// in Wert and the column type in IndexXml. Labels go through fromUtf8 because some contain
// umlauts.
TGoBDSpalte GoBDI(QLatin1StringView name, const char *label)
{
    return {name, TGoBDArt::Ganzzahl, QString::fromUtf8(label)};
}
TGoBDSpalte GoBDF(QLatin1StringView name, const char *label)
{
    return {name, TGoBDArt::Dezimal, QString::fromUtf8(label)};
}
TGoBDSpalte GoBDD(QLatin1StringView name, const char *label)
{
    return {name, TGoBDArt::Datum, QString::fromUtf8(label)};
}
TGoBDSpalte GoBDA(QLatin1StringView name, const char *label)
{
    return {name, TGoBDArt::Text, QString::fromUtf8(label)};
}

// The order of this list is the order of the columns in the select, in the file and in Index.xml,
// so a new column needs no change elsewhere.
QList<TGoBDSpalte> GoBDMandantSpalten()
{
    QList<TGoBDSpalte> s = {GoBDI(M::M_NR, "Nr."),
                            GoBDA(M::M_NAME1, "Name 1"),
                            GoBDA(M::M_NAME2, "Name 2"),
                            GoBDA(M::M_NAME3, "Name 3"),
                            GoBDA(M::M_STRASSE, "Straße"),
                            GoBDA(M::M_HAUSNR, "Hausnr."),
                            GoBDA(M::M_PLZ, "Plz"),
                            GoBDA(M::M_ORT, "Ort"),
                            GoBDA(M::M_LAND, "Land"),
                            GoBDA(M::M_TEL1, "Telefon 1"),
                            GoBDA(M::M_TEL2, "Telefon 2"),
                            GoBDA(M::M_FAX1, "Fax 1"),
                            GoBDA(M::M_FAX2, "Fax 2"),
                            GoBDA(M::M_EMAIL, "EMail"),
                            GoBDA(M::M_WWW, "Internet"),
                            GoBDA(M::M_STEUERID, "Steuer-ID"),
                            GoBDA(M::M_EUSTEUERID, "EU-Steuer-ID"),
                            GoBDA(M::M_REGISTER, "Registergericht"),
                            GoBDA(M::M_GFUEHRUNG, "Geschäftsführung"),
                            GoBDA(M::M_BETRIEBSNR, "Betriebs-Nr.")};
    // Per bank account its name, IBAN and BIC.
    static const QLatin1StringView banken[3][3]
        = {{M::M_BANK1_NAME, M::M_BANK1_IBAN, M::M_BANK1_BIC},
           {M::M_BANK2_NAME, M::M_BANK2_IBAN, M::M_BANK2_BIC},
           {M::M_BANK3_NAME, M::M_BANK3_IBAN, M::M_BANK3_BIC}};
    // For b = 2 this takes row banken[1] and appends "Bank 2 - Name", "Bank 2 - IBAN" and "Bank 2
    // - BIC". The labels run in the order of the columns within a row; changing one order without
    // the other would put an IBAN under the wrong heading.
    for (int b = 1; b <= 3; ++b) {
        const QString n = QString::number(b);
        int i = 0;
        for (const char *label : {" - Name", " - IBAN", " - BIC"})
            s.append({banken[b - 1][i++], TGoBDArt::Text,
                      QStringLiteral("Bank ") + n + QLatin1String(label)});
    }
    s.append(GoBDA(M::M_LEITWAEHRUNG, "Währung"));
    return s;
}

// Fixed columns of the invoice head, then three columns for each tax code from 0 to 9, then the
// currency.
QList<TGoBDSpalte> GoBDRechnungSpalten()
{
    QList<TGoBDSpalte> s = {GoBDI(R::R_NR, "Rechnungsnr."),
                            GoBDI(R::R_BUCHNR, "Buchungsnr."),
                            GoBDI(R::R_KNDNR, "Kundennr."),
                            GoBDD(R::R_DATUM, "Datum"),
                            GoBDI(R::R_ZAHLART, "Zahlungsart"),
                            GoBDI(R::R_KNDTYP, "Kundentyp"),
                            GoBDA(R::R_NAME1, "Adresse 1"),
                            GoBDA(R::R_NAME2, "Adresse 2"),
                            GoBDA(R::R_NAME3, "Adresse 3"),
                            GoBDA(R::R_NAME4, "Adresse 4"),
                            GoBDA(R::R_ANREDE, "Anrede"),
                            GoBDA(R::R_TITEL, "Titel"),
                            GoBDA(R::R_STRASSE, "Straße"),
                            GoBDA(R::R_HAUSNR, "Hausnr."),
                            GoBDA(R::R_PLZ, "Plz"),
                            GoBDA(R::R_ORT, "Ort"),
                            GoBDA(R::R_LAND, "Land"),
                            GoBDF(R::R_RABATT, "Rabatt"),
                            GoBDI(R::R_SKONTOTAGE, "Skonto-Tage"),
                            GoBDF(R::R_SKONTOSATZ, "Skonto-Satz"),
                            GoBDI(R::R_NETTOTAGE, "Netto-Tage"),
                            GoBDF(R::R_SUMME_NETTO, "Summe-Netto"),
                            GoBDF(R::R_SUMME_BRUTTO, "Summe-Brutto"),
                            GoBDF(R::R_SUMME_MWST, "Summe-MwSt"),
                            GoBDF(R::R_SUMME_RABATT, "Summe-Rabatt")};
    // Per tax code its net sum, rate and tax.
    static const QLatin1StringView steuern[10][3] = {
        {R::R_NSUMME0, R::R_STSATZ0, R::R_STSUMME0}, {R::R_NSUMME1, R::R_STSATZ1, R::R_STSUMME1},
        {R::R_NSUMME2, R::R_STSATZ2, R::R_STSUMME2}, {R::R_NSUMME3, R::R_STSATZ3, R::R_STSUMME3},
        {R::R_NSUMME4, R::R_STSATZ4, R::R_STSUMME4}, {R::R_NSUMME5, R::R_STSATZ5, R::R_STSUMME5},
        {R::R_NSUMME6, R::R_STSATZ6, R::R_STSUMME6}, {R::R_NSUMME7, R::R_STSATZ7, R::R_STSUMME7},
        {R::R_NSUMME8, R::R_STSATZ8, R::R_STSUMME8}, {R::R_NSUMME9, R::R_STSATZ9, R::R_STSUMME9}};
    // Code 3, for example, gives "Nettosumme St.-Satz 3", "Steuer-Satz 3" and "Steuersumme
    // St.-Satz 3", read from row steuern[3]. The row index has to equal the tax code.
    for (int kz = 0; kz <= 9; ++kz) {
        const QString n = QString::number(kz);
        s.append({steuern[kz][0], TGoBDArt::Dezimal, QStringLiteral("Nettosumme St.-Satz ") + n});
        s.append({steuern[kz][1], TGoBDArt::Dezimal, QStringLiteral("Steuer-Satz ") + n});
        s.append({steuern[kz][2], TGoBDArt::Dezimal, QStringLiteral("Steuersumme St.-Satz ") + n});
    }
    s.append(GoBDA(R::R_URWAERUNG, "Währung"));
    return s;
}

// The part of a table's statement that its column list does not give. ExportData puts it together
// as select, columns, from, Von, Rest, with each column prefixed by Alias.
struct TGoBDQuelle
{
    // Points to the switch in the parameters that selects this table, so one loop can test them
    // all without a case per table.
    bool TGoBDExportParam::*Wahl;
    QString Von; // table and alias
    QString Rest; // condition and order
    QString Alias;
    // A name occurs once in its statement. The service accounts compare with the period in two
    // places and therefore list START1 and START2, ENDE1 and ENDE2.
    QStringList StartParams, EndeParams; // bound to the first day, and to the day after the last
};

// The statement of each table, in the order of Tabellen(): the listed columns only.
const QList<TGoBDQuelle> &GoBDQuellen()
{
    // Must keep the same length and order as Tabellen(), since the two are paired by index alone.
    // The service accounts take a position that overlaps the period or was billed on an invoice
    // dated in it. For 1 to 31 March, a stay from 28 February to 2 March is included by its dates;
    // one from 10 to 12 February is included only if its invoice is dated in March.
    static const QList<TGoBDQuelle> q = {
        {&TGoBDExportParam::ExportMandant,
         QStringLiteral("%1 m").arg(M::TABLE),
         QStringLiteral("where m.%1 = 1").arg(M::M_NR),
         QStringLiteral("m"),
         {},
         {}},
        {&TGoBDExportParam::ExportMwSt,
         QStringLiteral("%1 m").arg(MW::TABLE),
         QStringLiteral("order by m.%1, m.%2").arg(MW::MWST_STKZ, MW::MWST_GUELTIGAB),
         QStringLiteral("m"),
         {},
         {}},
        {&TGoBDExportParam::ExportRechKopf,
         QStringLiteral("%1 r").arg(R::TABLE),
         QStringLiteral("where r.%1 >= :START and r.%1 < :ENDE order by r.%2")
             .arg(R::R_DATUM, R::R_NR),
         QStringLiteral("r"),
         {QStringLiteral("START")},
         {QStringLiteral("ENDE")}},
        {&TGoBDExportParam::ExportRechPos,
         QStringLiteral("%1 d inner join %2 r on r.%3 = d.%4")
             .arg(RD::TABLE, R::TABLE, R::R_NR, RD::RD_RNR),
         QStringLiteral("where r.%1 >= :START and r.%1 < :ENDE "
                        "order by d.%2, d.%3")
             .arg(R::R_DATUM, RD::RD_RNR, RD::RD_POSNR),
         QStringLiteral("d"),
         {QStringLiteral("START")},
         {QStringLiteral("ENDE")}},
        // A position that starts on the day after the period lies outside it.
        {&TGoBDExportParam::ExportLeistkto,
         QStringLiteral("%1 lk").arg(LK::TABLE),
         QStringLiteral("where (lk.%1 < :ENDE1 and lk.%2 >= :START1) or "
                        "lk.%3 in (select %4 from %5 where %6 >= "
                        ":START2 and %6 < :ENDE2) order by lk.%7, lk.%8")
             .arg(LK::LK_VON, LK::LK_BIS, LK::LK_ABGERECHNETAUF, R::R_NR, R::TABLE, R::R_DATUM,
                  LK::LK_BUCHNR, LK::LK_POS),
         QStringLiteral("lk"),
         {QStringLiteral("START1"), QStringLiteral("START2")},
         {QStringLiteral("ENDE1"), QStringLiteral("ENDE2")}},
    };
    return q;
}

QString GoBDDezimal(double v, int stellen)
{
    // QString::number ignores the regional settings and always writes a point without grouping, so
    // replacing the point is enough to get the decimal comma.
    QString s = QString::number(v, 'f', stellen);
    s.replace(u'.', u',');
    // Tested on the rounded text, because rounding is what creates the negative zero: -0.004 with
    // two digits becomes "-0,00", nothing but zeros and the comma follows the sign, and "0,00"
    // remains. -0.01 leaves a "1" and keeps its sign.
    if (s.startsWith(u'-') && s.mid(1).remove(u'0').remove(u',').isEmpty())
        s.remove(0, 1); // no "-0,00"
    return s;
}

// Expects a query whose parameters are bound but which is not open yet. If reading or writing
// throws, the file is never committed and its target name does not appear.
void GoBDWriteTableFile(const TGoBDTabelle &t, TQuery &q, const QString &file)
{
    TExportDatei datei(file, TExportEncoding::Utf8);
    if (!datei.Open())
        throw EGastrionError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                                 .arg(QDir::toNativeSeparators(file), datei.ErrorString()));
    QStringList labels;
    for (const TGoBDSpalte &s : t.Spalten)
        labels << s.Label;
    datei.AddFields(labels, u'\t');
    QStringList f;
    // Field i belongs to Spalten[i] because ExportData builds the select from this same list. A
    // table without rows still gets its file with the heading alone.
    for (q.Open(); !q.Eof(); q.Next()) {
        f.clear();
        for (int i = 0; i < t.Spalten.size(); ++i)
            f << TGoBDExport::Wert(t.Spalten[i].Art, q.Field(i));
        datei.AddFields(f, u'\t');
    }
    q.Close();
    // AddFields reports nothing itself, so a failed write shows up only here.
    if (!datei.Commit())
        throw EGastrionError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                                 .arg(QDir::toNativeSeparators(file), datei.ErrorString()));
}

} // namespace

// Built once and kept for the whole run, which lets ExportData hold pointers to its elements. Url
// is both the name of the file written and the reference in Index.xml. A new table also needs its
// entry at the same place in GoBDQuellen().
const QList<TGoBDTabelle> &TGoBDExport::Tabellen()
{
    static const QList<TGoBDTabelle> t = {
        {QStringLiteral("mandant.txt"), QStringLiteral("Mandant"),
         QStringLiteral("Mandantenstammdaten"), GoBDMandantSpalten()},
        {QStringLiteral("mwst.txt"),
         QStringLiteral("MwSt"),
         QStringLiteral("Steuersätze"),
         {GoBDI(MW::MWST_STKZ, "Steuer-Kz."), GoBDD(MW::MWST_GUELTIGAB, "Gültig ab"),
          GoBDF(MW::MWST_STSATZ, "Steuersatz"), GoBDI(MW::MWST_IMHUNDERT, "im Hundert"),
          GoBDA(MW::MWST_TEXT, "Bezeichnung")}},
        {QStringLiteral("rechnungen.txt"), QStringLiteral("Rechnungen"),
         QStringLiteral("Rechnungen - Kopfsätze"), GoBDRechnungSpalten()},
        {QStringLiteral("rechnungspositionen.txt"),
         QStringLiteral("Rechnungspositionen"),
         QStringLiteral("Rechnungen - Positionssätze"),
         {GoBDI(RD::RD_RNR, "Rechnungsnr."), GoBDI(RD::RD_POSNR, "Positionsnr."),
          GoBDI(RD::RD_POSART, "Positionsart"), GoBDA(RD::RD_TEXT, "Text"),
          GoBDI(RD::RD_MENGE, "Menge"), GoBDF(RD::RD_SUMME, "Summe"),
          GoBDI(RD::RD_STKZ, "Steuer-Kz."), GoBDI(RD::RD_NETTO, "Netto"),
          GoBDI(RD::RD_LEISTKTOPOS, "Leistungskontopos."),
          GoBDI(RD::RD_RABATTIERBAR, "Rabattierbar"), GoBDD(RD::RD_DATUM, "Datum-Von"),
          GoBDD(RD::RD_DATUMBIS, "Datum-Bis"), GoBDA(RD::RD_LSTKTOINFO, "Leistungskonto-Info")}},
        {QStringLiteral("leistungskonten.txt"),
         QStringLiteral("Leistungskonten"),
         QStringLiteral("gebuchte Leistungen"),
         {GoBDI(LK::LK_BUCHNR, "Buchungsnr."),
          GoBDI(LK::LK_KNDNR, "Kundennr."),
          GoBDI(LK::LK_POS, "Position"),
          GoBDI(LK::LK_OBERPOS, "Ist Oberposition"),
          GoBDI(LK::LK_HATUNTERPOS, "hat Unterpositionen"),
          GoBDD(LK::LK_VON, "Datum-Von"),
          GoBDD(LK::LK_BIS, "Datum-Bis"),
          GoBDI(LK::LK_MENGE, "Menge"),
          {LK::LK_SUMME, TGoBDArt::Dezimal4, QStringLiteral("Summe")},
          GoBDI(LK::LK_STKZ, "Steuer-Kz."),
          GoBDI(LK::LK_NETTO, "ist Netto"),
          GoBDA(LK::LK_TEXT, "Text"),
          GoBDI(LK::LK_ABGERECHNET, "ist Abgerechnet"),
          GoBDD(LK::LK_ABGERECHNETAM, "Abgerechnet am"),
          GoBDI(LK::LK_ABGERECHNETAUF, "Abgerechnet auf Re.-Nr."),
          GoBDI(LK::LK_STORNO, "Storno"),
          GoBDI(LK::LK_STORNIERT, "ist Storniert"),
          GoBDD(LK::LK_STORNIERTAM, "Storniert am")}},
    };
    return t;
}

// Null is treated differently by kind: integers and dates give an empty field, decimals give zero
// such as "0,00", and texts give an empty pair of quotes.
QString TGoBDExport::Wert(TGoBDArt art, const QVariant &v)
{
    switch (art) {
    case TGoBDArt::Ganzzahl:
        // Keeps a number that was never entered apart from a real 0.
        return v.isNull() ? QString() : QString::number(v.toLongLong());
    case TGoBDArt::Dezimal:
        return GoBDDezimal(v.toDouble(), 2);
    case TGoBDArt::Dezimal4:
        // Four digits must agree with the Accuracy that IndexXml declares for this kind, as the
        // two digits above must for Dezimal.
        return GoBDDezimal(v.toDouble(), 4);
    case TGoBDArt::Datum: {
        if (v.isNull())
            return QString();
        const TDateTime d = VariantToDateTime(v);
        // Day 0 stands for "no date".
        return d.dateOnly().isZero() ? QString() : ExportDatum(d);
    }
    case TGoBDArt::Text:
        return ExportText(v.toString());
    }
    // Reached only by a value outside the enumeration. The switch has no default, so compilers can
    // warn when a new kind is not handled.
    return QString();
}

// Describes just the tables passed in, so Index.xml never refers to a file that was not selected.
// Whatever changes in the format of the table files (separator, quotes, digits, date) has to
// change here as well, since a reader interprets them by this description.
QString TGoBDExport::IndexXml(const QList<const TGoBDTabelle *> &tabellen)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The writer encodes as UTF-8 into bytes through this buffer, which is why the result is
    // decoded with fromUtf8 at the end.
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter w(&buffer);
    w.setAutoFormatting(true);
    w.writeStartDocument(QStringLiteral("1.0"));
    // The system name is relative, so it has to equal the name under which ExportData stores the
    // DTD beside Index.xml.
    w.writeDTD(QStringLiteral("<!DOCTYPE DataSet SYSTEM \"gdpdu-01-08-2002.dtd\">"));
    w.writeStartElement(QStringLiteral("DataSet"));
    w.writeTextElement(QStringLiteral("Version"), QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("DataSupplier"));
    w.writeEmptyElement(QStringLiteral("Name"));
    w.writeEmptyElement(QStringLiteral("Location"));
    w.writeEmptyElement(QStringLiteral("Comment"));
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Media"));
    w.writeTextElement(QStringLiteral("Name"), QStringLiteral("Disk 1"));
    for (const TGoBDTabelle *t : tabellen) {
        w.writeStartElement(QStringLiteral("Table"));
        w.writeTextElement(QStringLiteral("URL"), t->Url);
        w.writeTextElement(QStringLiteral("Name"), t->Name);
        w.writeTextElement(QStringLiteral("Description"), t->Beschreibung);
        // The description format reads ANSI unless a table says otherwise.
        w.writeEmptyElement(QStringLiteral("UTF8"));
        w.writeTextElement(QStringLiteral("DecimalSymbol"), QStringLiteral(","));
        // Declared only; GoBDDezimal writes no grouping, so 1234.5 stands in the file as
        // "1234,50".
        w.writeTextElement(QStringLiteral("DigitGroupingSymbol"), QStringLiteral("."));
        w.writeStartElement(QStringLiteral("Range"));
        // Skips the heading line that GoBDWriteTableFile puts first. An end is not given, so the
        // number of rows need not be known here.
        w.writeTextElement(QStringLiteral("From"), QStringLiteral("2"));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("VariableLength"));
        // The same tab that AddFields receives as separator; the quotation mark below is the one
        // ExportText puts around text fields.
        w.writeTextElement(QStringLiteral("ColumnDelimiter"), QStringLiteral("\t"));
        w.writeTextElement(QStringLiteral("TextEncapsulator"), QStringLiteral("\""));
        for (const TGoBDSpalte &s : t->Spalten) {
            w.writeStartElement(QStringLiteral("VariableColumn"));
            // The readable label, identical to the heading in the file; the database column name
            // does not appear in the export.
            w.writeTextElement(QStringLiteral("Name"), s.Label);
            switch (s.Art) {
            case TGoBDArt::Ganzzahl:
                w.writeEmptyElement(QStringLiteral("Numeric"));
                break;
            case TGoBDArt::Dezimal:
            case TGoBDArt::Dezimal4:
                w.writeStartElement(QStringLiteral("Numeric"));
                w.writeTextElement(QStringLiteral("Accuracy"),
                                   s.Art == TGoBDArt::Dezimal4 ? QStringLiteral("4")
                                                               : QStringLiteral("2"));
                w.writeEndElement();
                break;
            case TGoBDArt::Datum:
                w.writeStartElement(QStringLiteral("Date"));
                // Has to match the dd.mm.yyyy that ExportDatum writes.
                w.writeTextElement(QStringLiteral("Format"), QStringLiteral("DD.MM.YYYY"));
                w.writeEndElement();
                break;
            case TGoBDArt::Text:
                w.writeEmptyElement(QStringLiteral("AlphaNumeric"));
                break;
            }
            w.writeEndElement();
        }
        w.writeEndElement(); // VariableLength
        w.writeEndElement(); // Table
    }
    w.writeEndElement(); // Media
    w.writeEndElement(); // DataSet
    w.writeEndDocument();
    return QString::fromUtf8(bytes);
}

// Returns the first failure with the field it concerns, or an empty result when all is well. The
// folder comes last because testing it creates it, which should not happen for input that is
// refused anyway.
TExportFehler TGoBDExport::PruefeEingaben(const TGoBDExportParam &p)
{
    // Compares days only, so a start and end on the same day pass whatever their times.
    if (p.Ende.dateOnly() < p.Start.dateOnly())
        return {QStringLiteral("Das Startdatum darf nicht größer als das Enddatum sein."),
                TExportFeld::Zeitraum};
    if (!p.ExportMandant && !p.ExportMwSt && !p.ExportRechKopf && !p.ExportRechPos
        && !p.ExportLeistkto)
        return {QStringLiteral("Mindestens ein Exportdatentyp muss gewählt werden."),
                TExportFeld::Auswahl};
    // The blank test stands first and stops mkpath from being called with an empty name. An
    // existing folder counts as success.
    if (p.ExportDir.trimmed().isEmpty() || !QDir().mkpath(p.ExportDir))
        return {QStringLiteral("Das Exportverzeichnis kann nicht erstellt werden."),
                TExportFeld::Verzeichnis};
    return {};
}

// Failures of folders and files are thrown as EGastrionError. Until the rename near the end, the
// work lies in a folder ending in ".tmp", so a folder without that ending holds a complete export.
void TGoBDExport::ExportData(const TGoBDExportParam &p)
{
    // Registers the resource that holds the DTD. When resources are linked in from a static
    // library, Qt does not do this by itself, and opening ":/formats/..." below would fail.
    Q_INIT_RESOURCE(gdpdu);
    const QDate start = p.Start.date(), ende = p.Ende.date();
    const QDir periode(QDir(p.ExportDir)
                           .filePath(QStringLiteral("GoBDExport_%1_%2")
                                         .arg(start.toString(QStringLiteral("yyyyMMdd")),
                                              ende.toString(QStringLiteral("yyyyMMdd")))));
    const QString zeit = p.Zeitpunkt.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString name = zeit;
    // A second export within the same second gets "_2", the next "_3". A name also counts as taken
    // while its ".tmp" folder exists, so a run does not write into the unfinished folder of
    // another.
    for (int n = 2; periode.exists(name) || periode.exists(name + QStringLiteral(".tmp")); ++n)
        name = zeit + u'_' + QString::number(n);
    const QString tmp = periode.filePath(name + QStringLiteral(".tmp"));
    // Creates the folder of the period too when this is its first export.
    if (!QDir().mkpath(tmp))
        throw EGastrionError(
            QStringLiteral("Das Exportverzeichnis \"%1\" kann nicht erstellt werden.")
                .arg(QDir::toNativeSeparators(tmp)));
    // Removes the temporary folder on each way out that leaves Ordner set, exceptions included. It
    // is declared before the files and the query objects, so it is destroyed after them and finds
    // the files closed; Windows would not delete open ones.
    struct TAufraeumen
    {
        QString Ordner;
        ~TAufraeumen()
        {
            if (!Ordner.isEmpty())
                QDir(Ordner).removeRecursively();
        }
    } aufraeumen {tmp};

    const QDir dir(tmp);
    // The end is exclusive: for a period up to 31 March, bis is 1 April at midnight, and "< bis"
    // still takes an invoice of 31 March at 23:59.
    const TDateTime von = p.Start.dateOnly(), bis = p.Ende.dateOnly().addDays(1);
    QList<const TGoBDTabelle *> gewaehlt;
    // The tables from one state of the database: an invoice stored meanwhile at another
    // workstation is in all of them or in none.
    const TReadTransaction lesen(DDBasic->Connection());
    for (int i = 0; i < Tabellen().size(); ++i) {
        const TGoBDQuelle &quelle = GoBDQuellen()[i];
        if (!(p.*quelle.Wahl))
            continue;
        const TGoBDTabelle &t = Tabellen()[i];
        // Remembered in the order of export, so IndexXml lists exactly the files written. The
        // pointer stays valid because Tabellen() returns a static list.
        gewaehlt << &t;
        // The alias is needed where a statement joins two tables, as the invoice lines do with
        // their invoices; it says which of them a column comes from.
        QStringList cols;
        for (const TGoBDSpalte &s : t.Spalten)
            cols << quelle.Alias + u'.' + s.Name;
        auto q
            = DDBasic->NewQuery(QStringLiteral("select %1 from %2 %3")
                                    .arg(cols.join(QStringLiteral(", ")), quelle.Von, quelle.Rest));
        // The client and VAT tables have no parameters, so both loops do nothing for them and they
        // are exported whatever the period.
        for (const QString &n : quelle.StartParams)
            q->SetParam(n, RowValue(von));
        for (const QString &n : quelle.EndeParams)
            q->SetParam(n, RowValue(bis));
        GoBDWriteTableFile(t, *q, dir.filePath(t.Url));
    }

    // Index and DTD follow once the tables are written, since the index describes the tables
    // gathered in the loop.
    TExportDatei index(dir.filePath(QStringLiteral("Index.xml")), TExportEncoding::Utf8);
    TExportDatei dtd(dir.filePath(QStringLiteral("gdpdu-01-08-2002.dtd")), TExportEncoding::Utf8);
    QFile quelle(QStringLiteral(":/formats/gdpdu-01-08-2002.dtd"));
    if (!index.Open() || !dtd.Open() || !quelle.open(QIODevice::ReadOnly))
        throw EGastrionError(QStringLiteral("Die Beschreibung des Exports kann nicht geschrieben "
                                            "werden."));
    // AddLine ends each line with CR LF itself, so the text is cut at the writer's line feeds. The
    // final line feed leaves an empty last piece, which would become a blank line in the file.
    QStringList lines = IndexXml(gewaehlt).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : lines)
        index.AddLine(line);
    // Copied as raw bytes, so the DTD stays exactly as shipped, line ends included.
    dtd.AddBytes(quelle.readAll());
    // If the index is committed and the DTD then fails, the exception still leaves nothing behind,
    // because the clean-up removes the folder with the index in it.
    if (!index.Commit() || !dtd.Commit())
        throw EGastrionError(QStringLiteral("Die Beschreibung des Exports kann nicht geschrieben "
                                            "werden."));
    m_ordner = periode.filePath(name);
    // Source and target share the folder of the period, so this only changes a name and copies no
    // data.
    if (!QDir().rename(tmp, m_ordner))
        throw EGastrionError(
            QStringLiteral("Das Exportverzeichnis \"%1\" kann nicht angelegt werden.")
                .arg(QDir::toNativeSeparators(m_ordner)));
    // The export now stands under its final name; an empty path switches the clean-up off.
    aufraeumen.Ordner.clear();
}
