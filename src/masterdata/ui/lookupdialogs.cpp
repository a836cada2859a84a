#include "masterdata/ui/lookupdialogs.h"

#include "app/ui/formentry.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "masterdata/lookuptables.h"
#include "masterdata/ui/masterdataentries.h"

#include <QHash>
#include <QLineEdit>

namespace {

const QString kBezeichnungFehlt = QStringLiteral("Bitte geben Sie eine Bezeichnung an.");

QString Explanation(const QString &plural, const QString &place)
{
    const QString where = place.isEmpty() ? QString() : u' ' + place;
    return QStringLiteral("Erstellen Sie individuelle Vorgaben für %1. Die %1 stehen an den "
                          "entsprechenden Programmpunkten%2 als Auswahl zur Verfügung. Sie können "
                          "neue %1 hinzufügen oder bestehende %1 abändern oder entfernen.")
        .arg(plural, where);
}

// A table of one description: the editors of origins, categories, titles, trades and positions.
TEditStateDef DescriptionDef(const QString &name, const QString &caption, const QString &table,
                             const QString &prefix, const QString &place, bool audit)
{
    TEditStateDef def;
    def.Name = name;
    def.Caption = caption;
    def.Explanation = Explanation(caption, place);
    def.Table = table;
    def.Keys = {prefix + QStringLiteral("NR")};
    def.Select = QStringLiteral("select * from %1 order by %2BEZ").arg(table, prefix);
    def.Grid = {{prefix + QStringLiteral("BEZ"), QStringLiteral("Bezeichnung"), {}}};
    def.Details = {{prefix + QStringLiteral("BEZ"), nullptr}};
    def.Required = {{prefix + QStringLiteral("BEZ"), kBezeichnungFehlt}};
    if (audit)
        def.AuditPrefix = prefix;
    return def;
}

TEditStateDef ZahlungsartDef()
{
    TEditStateDef def;
    def.Name = QStringLiteral("dlgZahlungsart");
    def.Caption = QStringLiteral("Zahlungsarten");
    def.Explanation = Explanation(def.Caption, QStringLiteral("(Kasse, ...)"));
    def.Table = QStringLiteral("ZAHLART");
    def.Keys = {QStringLiteral("ZA_NR")};
    def.Select = QStringLiteral("select * from ZAHLART where (ZA_INAKTIV = 0) or (ZA_INAKTIV is "
                                "Null) order by ZA_BEZ");
    QHash<int, QString> names;
    for (const auto &[bez, nr] : ZahlTypen())
        names.insert(nr, bez);
    def.Grid = {{QStringLiteral("ZA_BEZ"), QStringLiteral("Bezeichnung"), {}},
                {QStringLiteral("ZA_TYP"), QStringLiteral("Kategorie"),
                 [names](const QVariant &v) -> QVariant {
                     return v.isNull() ? QString() : names.value(v.toInt());
                 }}};
    def.Details = {{QStringLiteral("ZA_BEZ"), nullptr},
                   {QStringLiteral("ZA_TYP"), [] { return new TDDLookupComboBox; }},
                   {QStringLiteral("ZA_BEMERKUNG"), nullptr}};
    def.Required
        = {{QStringLiteral("ZA_BEZ"), kBezeichnungFehlt},
           {QStringLiteral("ZA_TYP"), QStringLiteral("Bitte geben Sie eine Kategorie an.")}};
    def.AuditPrefix = QStringLiteral("ZA_");
    return def;
}

TEditStateDef AnredenDef()
{
    TEditStateDef def;
    def.Name = QStringLiteral("dlgAnreden");
    def.Caption = QStringLiteral("Anreden");
    def.Explanation = QStringLiteral(
        "Erstellen Sie individuelle Vorgaben für Anreden und ordnen Sie entsprechende Anredetexte "
        "zu. Die Anreden stehen dann an den entsprechenden Programmpunkten (Adresseingabe, ...) "
        "als "
        "Auswahl zur Verfügung. Sie können neue Anreden hinzufügen oder bestehende Anreden und "
        "Anredetexte abändern oder entfernen.");
    def.Table = QStringLiteral("ANREDE");
    def.Keys = {QStringLiteral("ANR_ID")};
    def.Select = QStringLiteral("select * from ANREDE order by ANR_BEZ");
    def.Grid = {{QStringLiteral("ANR_BEZ"), QStringLiteral("Bezeichnung"), {}},
                {QStringLiteral("ANR_TEXT"), QStringLiteral("Anredetext"), {}}};
    def.Details = {{QStringLiteral("ANR_BEZ"), nullptr}, {QStringLiteral("ANR_TEXT"), nullptr}};
    def.Required
        = {{QStringLiteral("ANR_BEZ"), QStringLiteral("Bitte geben Sie eine Anrede an.")},
           {QStringLiteral("ANR_TEXT"), QStringLiteral("Bitte geben Sie einen Anredetext an.")}};
    return def;
}

TEditStateDef KreditkartenDef()
{
    TEditStateDef def
        = DescriptionDef(QStringLiteral("dlgKreditkarten"), QStringLiteral("Kreditkarten"),
                         QStringLiteral("KREDCARD"), QStringLiteral("KR_"),
                         QStringLiteral("(Gaststammdaten, ...)"), false);
    def.Grid.append({QStringLiteral("KR_KONTO"), QStringLiteral("Konto"), {}});
    def.Details.append({QStringLiteral("KR_KONTO"), nullptr});
    return def;
}

TEditStateDef RezeptionskassenDef()
{
    TEditStateDef def;
    def.Name = QStringLiteral("dlgRezeptionskassen");
    def.Caption = QStringLiteral("Rezeptionskassen");
    def.Explanation = Explanation(def.Caption, QString());
    def.Table = QStringLiteral("KASSE");
    def.Keys = {QStringLiteral("KS_NR")};
    def.Select = QStringLiteral("select * from KASSE order by KS_NR");
    def.Grid = {{QStringLiteral("KS_NR"), QStringLiteral("Nummer"), {}},
                {QStringLiteral("KS_BEZ"), QStringLiteral("Bezeichnung"), {}},
                {QStringLiteral("KS_KONTO"), QStringLiteral("Konto"), {}}};
    def.Details = {{QStringLiteral("KS_BEZ"), nullptr},
                   {QStringLiteral("KS_KONTO"), nullptr},
                   {QStringLiteral("KS_NR"), nullptr}};
    def.Required = {{QStringLiteral("KS_BEZ"), kBezeichnungFehlt}};
    return def;
}

} // namespace

TdlgBuchungsHerkunft::TdlgBuchungsHerkunft(QWidget *owner)
    : TEditStateDialog(owner,
                       DescriptionDef(QStringLiteral("dlgBuchungsHerkunft"),
                                      QStringLiteral("Buchungsherkünfte"),
                                      QStringLiteral("BUCHHERKUNFT"), QStringLiteral("BH_"),
                                      QStringLiteral("(Buchung, ...)"), true))
{
}

TdlgBuchungsKategorie::TdlgBuchungsKategorie(QWidget *owner)
    : TEditStateDialog(owner,
                       DescriptionDef(QStringLiteral("dlgBuchungsKategorie"),
                                      QStringLiteral("Buchungskategorien"),
                                      QStringLiteral("BUCHTYP"), QStringLiteral("BT_"),
                                      QStringLiteral("(Buchung, ...)"), true))
{
}

TdlgKundenHerkunft::TdlgKundenHerkunft(QWidget *owner)
    : TEditStateDialog(owner,
                       DescriptionDef(QStringLiteral("dlgKundenHerkunft"),
                                      QStringLiteral("Kundenherkünfte"),
                                      QStringLiteral("KNDHERKUNFT"), QStringLiteral("KHER_"),
                                      QStringLiteral("(Gaststammdaten, ...)"), true))
{
}

TdlgKundenKategorie::TdlgKundenKategorie(QWidget *owner)
    : TEditStateDialog(owner,
                       DescriptionDef(QStringLiteral("dlgKundenKategorie"),
                                      QStringLiteral("Kundenkategorien"), QStringLiteral("KNDTYP"),
                                      QStringLiteral("KTYP_"),
                                      QStringLiteral("(Gaststammdaten, ...)"), true))
{
}

TdlgZahlungsart::TdlgZahlungsart(QWidget *owner) : TEditStateDialog(owner, ZahlungsartDef())
{
    m_category = qobject_cast<TDDLookupComboBox *>(Binding().Control(QStringLiteral("ZA_TYP")));
    QList<QPair<QString, QString>> rows;
    for (const auto &[bez, nr] : ZahlTypen())
        rows.append({bez, QString::number(nr)});
    m_category->SetLookupRows(rows);
    // A new type starts with the first category.
    connect(&DataSet(), &TDDDataSet::AfterInsert, this, [this] { m_category->setCurrentIndex(0); });
    DataSet().AddBeforeDelete([this] { return HideIfUsed(); });
}

bool TdlgZahlungsart::HideIfUsed()
{
    TDDAccess &record = DataSet().Record();
    const int zaNr = record.FieldValues.GetValue(QStringLiteral("ZA_NR")).toInt();
    if (CountPaymentsOfZahlart(zaNr) == 0)
        return true;
    // Payments keep their type: it only leaves the list.
    DataSet().Edit();
    DataSet().Record().FieldValues.SetValue(QStringLiteral("ZA_INAKTIV"), 1);
    if (DataSet().Post())
        DataSet().Refresh();
    return false;
}

TdlgAnreden::TdlgAnreden(QWidget *owner) : TEditStateDialog(owner, AnredenDef())
{
}

TdlgTitel::TdlgTitel(QWidget *owner)
    : TEditStateDialog(owner,
                       DescriptionDef(QStringLiteral("dlgTitel"), QStringLiteral("Titel"),
                                      QStringLiteral("TITEL"), QStringLiteral("TIT_"),
                                      QStringLiteral("(Adresseinabe, ...)"), false))
{
}

TdlgBranchen::TdlgBranchen(QWidget *owner)
    : TEditStateDialog(owner,
                       DescriptionDef(QStringLiteral("dlgBranchen"), QStringLiteral("Branchen"),
                                      QStringLiteral("BRANCHE"), QStringLiteral("BR_"),
                                      QStringLiteral("(Gaststammdaten, ...)"), false))
{
}

TdlgStellungen::TdlgStellungen(QWidget *owner)
    : TEditStateDialog(owner,
                       DescriptionDef(QStringLiteral("dlgStellungen"), QStringLiteral("Stellungen"),
                                      QStringLiteral("STELLUNG"), QStringLiteral("STG_"),
                                      QStringLiteral("(Adresseingabe, ...)"), false))
{
}

TdlgKreditkarten::TdlgKreditkarten(QWidget *owner) : TEditStateDialog(owner, KreditkartenDef())
{
}

TdlgRezeptionskassen::TdlgRezeptionskassen(QWidget *owner)
    : TEditStateDialog(owner, RezeptionskassenDef())
{
    auto *number = qobject_cast<QLineEdit *>(Binding().Control(QStringLiteral("KS_NR")));
    number->setReadOnly(true);
    number->setEnabled(false);
    connect(&DataSet(), &TDDDataSet::AfterInsert, this, &TdlgRezeptionskassen::SetNextKasseNr);
}

void TdlgRezeptionskassen::SetNextKasseNr()
{
    const int next = GetNextKasseNr();
    DataSet().Record().FieldValues.SetValue(QStringLiteral("KS_NR"), next);
    if (auto *number = qobject_cast<QLineEdit *>(Binding().Control(QStringLiteral("KS_NR"))))
        number->setText(QString::number(next));
}

void InstallLookupDialogEntries()
{
    MasterdataEntry::TdlgBuchungsHerkunft = FormEntryOf<::TdlgBuchungsHerkunft>();
    MasterdataEntry::TdlgBuchungsKategorie = FormEntryOf<::TdlgBuchungsKategorie>();
    MasterdataEntry::TdlgKundenHerkunft = FormEntryOf<::TdlgKundenHerkunft>();
    MasterdataEntry::TdlgKundenKategorie = FormEntryOf<::TdlgKundenKategorie>();
    MasterdataEntry::TdlgZahlungsart = FormEntryOf<::TdlgZahlungsart>();
    MasterdataEntry::TdlgAnreden = FormEntryOf<::TdlgAnreden>();
    MasterdataEntry::TdlgTitel = FormEntryOf<::TdlgTitel>();
    MasterdataEntry::TdlgBranchen = FormEntryOf<::TdlgBranchen>();
    MasterdataEntry::TdlgStellungen = FormEntryOf<::TdlgStellungen>();
    MasterdataEntry::TdlgKreditkarten = FormEntryOf<::TdlgKreditkarten>();
    MasterdataEntry::TdlgRezeptionskassen = FormEntryOf<::TdlgRezeptionskassen>();
}
