#include "billing/gobdexport.h"

#include "billing/exportdatei.h"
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

TGoBDSpalte GoBDI(const char *name, const char *label)
{
    return {QString::fromLatin1(name), TGoBDArt::Ganzzahl, QString::fromUtf8(label)};
}
TGoBDSpalte GoBDF(const char *name, const char *label)
{
    return {QString::fromLatin1(name), TGoBDArt::Dezimal, QString::fromUtf8(label)};
}
TGoBDSpalte GoBDD(const char *name, const char *label)
{
    return {QString::fromLatin1(name), TGoBDArt::Datum, QString::fromUtf8(label)};
}
TGoBDSpalte GoBDA(const char *name, const char *label)
{
    return {QString::fromLatin1(name), TGoBDArt::Text, QString::fromUtf8(label)};
}

QList<TGoBDSpalte> GoBDMandantSpalten()
{
    QList<TGoBDSpalte> s = {GoBDI("M_NR", "Nr."),
                            GoBDA("M_NAME1", "Name 1"),
                            GoBDA("M_NAME2", "Name 2"),
                            GoBDA("M_NAME3", "Name 3"),
                            GoBDA("M_STRASSE", "Straße"),
                            GoBDA("M_HAUSNR", "Hausnr."),
                            GoBDA("M_PLZ", "Plz"),
                            GoBDA("M_ORT", "Ort"),
                            GoBDA("M_LAND", "Land"),
                            GoBDA("M_TEL1", "Telefon 1"),
                            GoBDA("M_TEL2", "Telefon 2"),
                            GoBDA("M_FAX1", "Fax 1"),
                            GoBDA("M_FAX2", "Fax 2"),
                            GoBDA("M_EMAIL", "EMail"),
                            GoBDA("M_WWW", "Internet"),
                            GoBDA("M_STEUERID", "Steuer-ID"),
                            GoBDA("M_EUSTEUERID", "EU-Steuer-ID"),
                            GoBDA("M_REGISTER", "Registergericht"),
                            GoBDA("M_GFUEHRUNG", "Geschäftsführung"),
                            GoBDA("M_BETRIEBSNR", "Betriebs-Nr.")};
    for (int b = 1; b <= 3; ++b) {
        const QString n = QString::number(b);
        for (const auto &[col, label] :
             {std::pair {"_NAME", " - Name"}, std::pair {"_IBAN", " - IBAN"},
              std::pair {"_BIC", " - BIC"}})
            s.append({QStringLiteral("M_BANK") + n + QLatin1String(col), TGoBDArt::Text,
                      QStringLiteral("Bank ") + n + QLatin1String(label)});
    }
    s.append(GoBDA("M_LEITWAEHRUNG", "Währung"));
    return s;
}

QList<TGoBDSpalte> GoBDRechnungSpalten()
{
    QList<TGoBDSpalte> s = {GoBDI("R_NR", "Rechnungsnr."),
                            GoBDI("R_BUCHNR", "Buchungsnr."),
                            GoBDI("R_KNDNR", "Kundennr."),
                            GoBDD("R_DATUM", "Datum"),
                            GoBDI("R_ZAHLART", "Zahlungsart"),
                            GoBDI("R_KNDTYP", "Kundentyp"),
                            GoBDA("R_NAME1", "Adresse 1"),
                            GoBDA("R_NAME2", "Adresse 2"),
                            GoBDA("R_NAME3", "Adresse 3"),
                            GoBDA("R_NAME4", "Adresse 4"),
                            GoBDA("R_ANREDE", "Anrede"),
                            GoBDA("R_TITEL", "Titel"),
                            GoBDA("R_STRASSE", "Straße"),
                            GoBDA("R_HAUSNR", "Hausnr."),
                            GoBDA("R_PLZ", "Plz"),
                            GoBDA("R_ORT", "Ort"),
                            GoBDA("R_LAND", "Land"),
                            GoBDF("R_RABATT", "Rabatt"),
                            GoBDI("R_SKONTOTAGE", "Skonto-Tage"),
                            GoBDF("R_SKONTOSATZ", "Skonto-Satz"),
                            GoBDI("R_NETTOTAGE", "Netto-Tage"),
                            GoBDF("R_SUMME_NETTO", "Summe-Netto"),
                            GoBDF("R_SUMME_BRUTTO", "Summe-Brutto"),
                            GoBDF("R_SUMME_MWST", "Summe-MwSt"),
                            GoBDF("R_SUMME_RABATT", "Summe-Rabatt")};
    for (int kz = 0; kz <= 9; ++kz) {
        const QString n = QString::number(kz);
        s.append({QStringLiteral("R_NSUMME") + n, TGoBDArt::Dezimal,
                  QStringLiteral("Nettosumme St.-Satz ") + n});
        s.append({QStringLiteral("R_STSATZ") + n, TGoBDArt::Dezimal,
                  QStringLiteral("Steuer-Satz ") + n});
        s.append({QStringLiteral("R_STSUMME") + n, TGoBDArt::Dezimal,
                  QStringLiteral("Steuersumme St.-Satz ") + n});
    }
    s.append(GoBDA("R_URWAERUNG", "Währung"));
    return s;
}

struct TGoBDQuelle
{
    bool TGoBDExportParam::*Wahl;
    QString Von; // table and alias
    QString Rest; // condition and order
    QString Alias;
    QStringList StartParams, EndeParams; // bound to the first day, and to the day after the last
};

// The statement of each table, in the order of Tabellen(): the listed columns only.
const QList<TGoBDQuelle> &GoBDQuellen()
{
    static const QList<TGoBDQuelle> q = {
        {&TGoBDExportParam::ExportMandant,
         QStringLiteral("MANDANT m"),
         QStringLiteral("where m.M_NR = 1"),
         QStringLiteral("m"),
         {},
         {}},
        {&TGoBDExportParam::ExportMwSt,
         QStringLiteral("MWST m"),
         QStringLiteral("order by m.MWST_STKZ, m.MWST_GUELTIGAB"),
         QStringLiteral("m"),
         {},
         {}},
        {&TGoBDExportParam::ExportRechKopf,
         QStringLiteral("RECHNUNG r"),
         QStringLiteral("where r.R_DATUM >= :START and r.R_DATUM < :ENDE order by r.R_NR"),
         QStringLiteral("r"),
         {QStringLiteral("START")},
         {QStringLiteral("ENDE")}},
        {&TGoBDExportParam::ExportRechPos,
         QStringLiteral("RECHDET d inner join RECHNUNG r on r.R_NR = d.RD_RNR"),
         QStringLiteral("where r.R_DATUM >= :START and r.R_DATUM < :ENDE "
                        "order by d.RD_RNR, d.RD_POSNR"),
         QStringLiteral("d"),
         {QStringLiteral("START")},
         {QStringLiteral("ENDE")}},
        // A position that starts on the day after the period lies outside it.
        {&TGoBDExportParam::ExportLeistkto,
         QStringLiteral("LEISTKONTO lk"),
         QStringLiteral("where (lk.LK_VON < :ENDE1 and lk.LK_BIS >= :START1) or "
                        "lk.LK_ABGERECHNETAUF in (select R_NR from RECHNUNG where R_DATUM >= "
                        ":START2 and R_DATUM < :ENDE2) order by lk.LK_BUCHNR, lk.LK_POS"),
         QStringLiteral("lk"),
         {QStringLiteral("START1"), QStringLiteral("START2")},
         {QStringLiteral("ENDE1"), QStringLiteral("ENDE2")}},
    };
    return q;
}

QString GoBDDezimal(double v, int stellen)
{
    QString s = QString::number(v, 'f', stellen);
    s.replace(u'.', u',');
    if (s.startsWith(u'-') && s.mid(1).remove(u'0').remove(u',').isEmpty())
        s.remove(0, 1); // no "-0,00"
    return s;
}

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
    for (q.Open(); !q.Eof(); q.Next()) {
        f.clear();
        for (int i = 0; i < t.Spalten.size(); ++i)
            f << TGoBDExport::Wert(t.Spalten[i].Art, q.Field(i));
        datei.AddFields(f, u'\t');
    }
    q.Close();
    if (!datei.Commit())
        throw EGastrionError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                                 .arg(QDir::toNativeSeparators(file), datei.ErrorString()));
}

} // namespace

const QList<TGoBDTabelle> &TGoBDExport::Tabellen()
{
    static const QList<TGoBDTabelle> t = {
        {QStringLiteral("mandant.txt"), QStringLiteral("Mandant"),
         QStringLiteral("Mandantenstammdaten"), GoBDMandantSpalten()},
        {QStringLiteral("mwst.txt"),
         QStringLiteral("MwSt"),
         QStringLiteral("Steuersätze"),
         {GoBDI("MWST_STKZ", "Steuer-Kz."), GoBDD("MWST_GUELTIGAB", "Gültig ab"),
          GoBDF("MWST_STSATZ", "Steuersatz"), GoBDI("MWST_IMHUNDERT", "im Hundert"),
          GoBDA("MWST_TEXT", "Bezeichnung")}},
        {QStringLiteral("rechnungen.txt"), QStringLiteral("Rechnungen"),
         QStringLiteral("Rechnungen - Kopfsätze"), GoBDRechnungSpalten()},
        {QStringLiteral("rechnungspositionen.txt"),
         QStringLiteral("Rechnungspositionen"),
         QStringLiteral("Rechnungen - Positionssätze"),
         {GoBDI("RD_RNR", "Rechnungsnr."), GoBDI("RD_POSNR", "Positionsnr."),
          GoBDI("RD_POSART", "Positionsart"), GoBDA("RD_TEXT", "Text"), GoBDI("RD_MENGE", "Menge"),
          GoBDF("RD_SUMME", "Summe"), GoBDI("RD_STKZ", "Steuer-Kz."), GoBDI("RD_NETTO", "Netto"),
          GoBDI("RD_LEISTKTOPOS", "Leistungskontopos."), GoBDI("RD_RABATTIERBAR", "Rabattierbar"),
          GoBDD("RD_DATUM", "Datum-Von"), GoBDD("RD_DATUMBIS", "Datum-Bis"),
          GoBDA("RD_LSTKTOINFO", "Leistungskonto-Info")}},
        {QStringLiteral("leistungskonten.txt"),
         QStringLiteral("Leistungskonten"),
         QStringLiteral("gebuchte Leistungen"),
         {GoBDI("LK_BUCHNR", "Buchungsnr."),
          GoBDI("LK_KNDNR", "Kundennr."),
          GoBDI("LK_POS", "Position"),
          GoBDI("LK_OBERPOS", "Ist Oberposition"),
          GoBDI("LK_HATUNTERPOS", "hat Unterpositionen"),
          GoBDD("LK_VON", "Datum-Von"),
          GoBDD("LK_BIS", "Datum-Bis"),
          GoBDI("LK_MENGE", "Menge"),
          {QStringLiteral("LK_SUMME"), TGoBDArt::Dezimal4, QStringLiteral("Summe")},
          GoBDI("LK_STKZ", "Steuer-Kz."),
          GoBDI("LK_NETTO", "ist Netto"),
          GoBDA("LK_TEXT", "Text"),
          GoBDI("LK_ABGERECHNET", "ist Abgerechnet"),
          GoBDD("LK_ABGERECHNETAM", "Abgerechnet am"),
          GoBDI("LK_ABGERECHNETAUF", "Abgerechnet auf Re.-Nr."),
          GoBDI("LK_STORNO", "Storno"),
          GoBDI("LK_STORNIERT", "ist Storniert"),
          GoBDD("LK_STORNIERTAM", "Storniert am")}},
    };
    return t;
}

QString TGoBDExport::Wert(TGoBDArt art, const QVariant &v)
{
    switch (art) {
    case TGoBDArt::Ganzzahl:
        return v.isNull() ? QString() : QString::number(v.toLongLong());
    case TGoBDArt::Dezimal:
        return GoBDDezimal(v.toDouble(), 2);
    case TGoBDArt::Dezimal4:
        return GoBDDezimal(v.toDouble(), 4);
    case TGoBDArt::Datum: {
        if (v.isNull())
            return QString();
        const TDateTime d = VariantToDateTime(v);
        // Day 0 stands for "no date".
        return d.dateOnly().isZero() ? QString() : ExportDatum(d);
    }
    case TGoBDArt::Text: {
        QString s = v.toString();
        s.replace(u'"', QStringLiteral("\"\""));
        return u'"' + s + u'"';
    }
    }
    return QString();
}

QString TGoBDExport::IndexXml(const QList<const TGoBDTabelle *> &tabellen)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter w(&buffer);
    w.setAutoFormatting(true);
    w.writeStartDocument(QStringLiteral("1.0"));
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
        w.writeTextElement(QStringLiteral("DigitGroupingSymbol"), QStringLiteral("."));
        w.writeStartElement(QStringLiteral("Range"));
        w.writeTextElement(QStringLiteral("From"), QStringLiteral("2"));
        w.writeEndElement();
        w.writeStartElement(QStringLiteral("VariableLength"));
        w.writeTextElement(QStringLiteral("ColumnDelimiter"), QStringLiteral("\t"));
        w.writeTextElement(QStringLiteral("TextEncapsulator"), QStringLiteral("\""));
        for (const TGoBDSpalte &s : t->Spalten) {
            w.writeStartElement(QStringLiteral("VariableColumn"));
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

TExportFehler TGoBDExport::PruefeEingaben(const TGoBDExportParam &p)
{
    if (p.Ende.dateOnly() < p.Start.dateOnly())
        return {QStringLiteral("Das Startdatum darf nicht größer als das Enddatum sein."),
                TExportFeld::Zeitraum};
    if (!p.ExportMandant && !p.ExportMwSt && !p.ExportRechKopf && !p.ExportRechPos
        && !p.ExportLeistkto)
        return {QStringLiteral("Mindestens ein Exportdatentyp muss gewählt werden."),
                TExportFeld::Auswahl};
    if (p.ExportDir.trimmed().isEmpty() || !QDir().mkpath(p.ExportDir))
        return {QStringLiteral("Das Exportverzeichnis kann nicht erstellt werden."),
                TExportFeld::Verzeichnis};
    return {};
}

void TGoBDExport::ExportData(const TGoBDExportParam &p)
{
    Q_INIT_RESOURCE(gdpdu);
    const QDate start = p.Start.date(), ende = p.Ende.date();
    const QDir periode(QDir(p.ExportDir)
                           .filePath(QStringLiteral("GoBDExport_%1_%2")
                                         .arg(start.toString(QStringLiteral("yyyyMMdd")),
                                              ende.toString(QStringLiteral("yyyyMMdd")))));
    const QString zeit = p.Zeitpunkt.toQDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString name = zeit;
    for (int n = 2; periode.exists(name) || periode.exists(name + QStringLiteral(".tmp")); ++n)
        name = zeit + u'_' + QString::number(n);
    const QString tmp = periode.filePath(name + QStringLiteral(".tmp"));
    if (!QDir().mkpath(tmp))
        throw EGastrionError(
            QStringLiteral("Das Exportverzeichnis \"%1\" kann nicht erstellt werden.")
                .arg(QDir::toNativeSeparators(tmp)));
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
    const TDateTime von = p.Start.dateOnly(), bis = p.Ende.dateOnly().addDays(1);
    QList<const TGoBDTabelle *> gewaehlt;
    for (int i = 0; i < Tabellen().size(); ++i) {
        const TGoBDQuelle &quelle = GoBDQuellen()[i];
        if (!(p.*quelle.Wahl))
            continue;
        const TGoBDTabelle &t = Tabellen()[i];
        gewaehlt << &t;
        QStringList cols;
        for (const TGoBDSpalte &s : t.Spalten)
            cols << quelle.Alias + u'.' + s.Name;
        auto q
            = DDBasic->NewQuery(QStringLiteral("select %1 from %2 %3")
                                    .arg(cols.join(QStringLiteral(", ")), quelle.Von, quelle.Rest));
        for (const QString &n : quelle.StartParams)
            q->SetParam(n, RowValue(von));
        for (const QString &n : quelle.EndeParams)
            q->SetParam(n, RowValue(bis));
        GoBDWriteTableFile(t, *q, dir.filePath(t.Url));
    }

    TExportDatei index(dir.filePath(QStringLiteral("Index.xml")), TExportEncoding::Utf8);
    TExportDatei dtd(dir.filePath(QStringLiteral("gdpdu-01-08-2002.dtd")), TExportEncoding::Utf8);
    QFile quelle(QStringLiteral(":/formats/gdpdu-01-08-2002.dtd"));
    if (!index.Open() || !dtd.Open() || !quelle.open(QIODevice::ReadOnly))
        throw EGastrionError(QStringLiteral("Die Beschreibung des Exports kann nicht geschrieben "
                                            "werden."));
    QStringList lines = IndexXml(gewaehlt).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : lines)
        index.AddLine(line);
    dtd.AddBytes(quelle.readAll());
    if (!index.Commit() || !dtd.Commit())
        throw EGastrionError(QStringLiteral("Die Beschreibung des Exports kann nicht geschrieben "
                                            "werden."));
    m_ordner = periode.filePath(name);
    if (!QDir().rename(tmp, m_ordner))
        throw EGastrionError(
            QStringLiteral("Das Exportverzeichnis \"%1\" kann nicht angelegt werden.")
                .arg(QDir::toNativeSeparators(m_ordner)));
    aufraeumen.Ordner.clear();
}
