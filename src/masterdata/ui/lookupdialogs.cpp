/*
 * Builds the small master-data editors by handing TEditStateDialog a filled TEditStateDef and
 * adding behaviour only where a table needs it. Tables with one description share DescriptionDef;
 * payment types, salutations and cash desks fill a definition of their own. The definition is
 * complete before the base constructor runs, so a constructor body can already reach the controls
 * through Binding() and hook into DataSet(). Payment types do this to fill the category choice, to
 * check the account and to hide used types, cash desks to number new records.
 */
#include "masterdata/ui/lookupdialogs.h"

#include "billing/exportzeilen.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "masterdata/lookuptables.h"

#include "db/tables/ANREDE.h"
#include "db/tables/BRANCHE.h"
#include "db/tables/BUCHHERKUNFT.h"
#include "db/tables/BUCHTYP.h"
#include "db/tables/KASSE.h"
#include "db/tables/KNDHERKUNFT.h"
#include "db/tables/KNDTYP.h"
#include "db/tables/KREDCARD.h"
#include "db/tables/STELLUNG.h"
#include "db/tables/TITEL.h"
#include "db/tables/ZAHLART.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>

namespace {

// Shared by the definitions whose required field is a plain description; salutations bring their
// own wording.
const QString kBezeichnungFehlt = QStringLiteral("Bitte geben Sie eine Bezeichnung an.");

// The plural is used four times in the text, the place once. The place brings its own brackets, so
// "(Kasse, ...)" gives "Programmpunkten (Kasse, ...) als Auswahl".
QString Explanation(const QString &plural, const QString &place)
{
    // The leading space is added only with a place; an empty one would otherwise leave two spaces
    // before "als".
    const QString where = place.isEmpty() ? QString() : u' ' + place;
    return QStringLiteral("Erstellen Sie individuelle Vorgaben für %1. Die %1 stehen an den "
                          "entsprechenden Programmpunkten%2 als Auswahl zur Verfügung. Sie können "
                          "neue %1 hinzufügen oder bestehende %1 abändern oder entfernen.")
        .arg(plural, where);
}

// A table of one description: the editors of origins, categories, titles, trades and positions.
TEditStateDef DescriptionDef(const QString &name, const QString &caption, const QString &table,
                             const QString &key, const QString &bez, const QString &place)
{
    // The caption doubles as the plural in the explanation, so callers pass a plural such as
    // "Branchen". Audit and Record stay untouched here; a caller that needs audit columns sets
    // them on the returned definition.
    TEditStateDef def;
    def.Name = name;
    def.Caption = caption;
    def.Explanation = Explanation(caption, place);
    def.Table = table;
    def.Keys = {key};
    // Table and column names are inserted as plain SQL text, so only the tbl constants belong
    // here, as all callers pass them.
    def.Select = QStringLiteral("select * from %1 order by %2").arg(table, bez);
    def.Grid = {{bez, QStringLiteral("Bezeichnung"), {}}};
    def.Details = {{bez, nullptr}};
    // The key is not among the details and so is not offered for input; only the description is
    // demanded.
    def.Required = {{bez, kBezeichnungFehlt}};
    return def;
}

// Differs from DescriptionDef by the filter on inactive types, the translated category column and
// the lookup control, which the constructor of TdlgZahlungsart fills with rows.
TEditStateDef ZahlungsartDef()
{
    namespace Z = tbl::ZAHLART;
    TEditStateDef def;
    def.Name = QStringLiteral("dlgZahlungsart");
    def.Caption = QStringLiteral("Zahlungsarten");
    def.Explanation = Explanation(def.Caption, QStringLiteral("(Kasse, ...)"));
    def.Table = Z::TABLE;
    def.Keys = {Z::ZA_NR};
    // Null counts as active, so records whose flag was never set stay listed. HideIfUsed writes 1,
    // which fails both conditions and takes the type off the list.
    def.Select = QStringLiteral("select * from %1 where (%2 = 0) or (%2 is Null) order by %3")
                     .arg(Z::TABLE, Z::ZA_INAKTIV, Z::ZA_BEZ);
    // Turns the pairs of text and number round, so that the grid can find the text by the stored
    // number.
    QHash<int, QString> names;
    for (const auto &[bez, nr] : ZahlTypen())
        names.insert(nr, bez);
    def.Grid = {{Z::ZA_BEZ, QStringLiteral("Bezeichnung"), {}},
                {Z::ZA_TYP, QStringLiteral("Kategorie"), [names](const QVariant &v) -> QVariant {
                     // The formatter holds its own copy of the names, since it runs long after
                     // this function has returned. Null shows as empty, and so does a number
                     // missing from ZahlTypen(), because QHash::value then yields an empty string.
                     return v.isNull() ? QString() : names.value(v.toInt());
                 }}};
    // A nullptr names no control factory. The category has one, and the dialog's constructor
    // relies on getting a TDDLookupComboBox back for this field.
    def.Details = {{Z::ZA_BEZ, nullptr},
                   {Z::ZA_TYP, [] { return new TDDLookupComboBox; }},
                   {Z::ZA_KONTO, nullptr},
                   {Z::ZA_BEMERKUNG, nullptr}};
    // Account and remark may stay empty; the account's range is checked in CheckBeforePost.
    def.Required = {{Z::ZA_BEZ, kBezeichnungFehlt},
                    {Z::ZA_TYP, QStringLiteral("Bitte geben Sie eine Kategorie an.")}};
    def.Audit = TEditStateDef::TAudit {Z::ZA_ERSTELLVON, Z::ZA_ERSTELLDAT, Z::ZA_AENDERVON,
                                       Z::ZA_AENDERDAT};
    return def;
}

// Has two required texts and an explanation that speaks of both, so neither Explanation nor
// DescriptionDef fits.
TEditStateDef AnredenDef()
{
    namespace A = tbl::ANREDE;
    TEditStateDef def;
    def.Name = QStringLiteral("dlgAnreden");
    def.Caption = QStringLiteral("Anreden");
    def.Explanation = QStringLiteral(
        "Erstellen Sie individuelle Vorgaben für Anreden und ordnen Sie entsprechende Anredetexte "
        "zu. Die Anreden stehen dann an den entsprechenden Programmpunkten (Adresseingabe, ...) "
        "als "
        "Auswahl zur Verfügung. Sie können neue Anreden hinzufügen oder bestehende Anreden und "
        "Anredetexte abändern oder entfernen.");
    def.Table = A::TABLE;
    def.Keys = {A::ANR_ID};
    def.Select = QStringLiteral("select * from %1 order by %2").arg(A::TABLE, A::ANR_BEZ);
    def.Grid = {{A::ANR_BEZ, QStringLiteral("Bezeichnung"), {}},
                {A::ANR_TEXT, QStringLiteral("Anredetext"), {}}};
    def.Details = {{A::ANR_BEZ, nullptr}, {A::ANR_TEXT, nullptr}};
    def.Required = {{A::ANR_BEZ, QStringLiteral("Bitte geben Sie eine Anrede an.")},
                    {A::ANR_TEXT, QStringLiteral("Bitte geben Sie einen Anredetext an.")}};
    return def;
}

// Extends the common definition by an account, which must be appended to both Grid and Details to
// be listed and edited. It is not in Required, so a card may be stored without one.
TEditStateDef KreditkartenDef()
{
    namespace K = tbl::KREDCARD;
    TEditStateDef def
        = DescriptionDef(QStringLiteral("dlgKreditkarten"), QStringLiteral("Kreditkarten"),
                         K::TABLE, K::KR_NR, K::KR_BEZ, QStringLiteral("(Gaststammdaten, ...)"));
    def.Grid.append({K::KR_KONTO, QStringLiteral("Konto"), {}});
    def.Details.append({K::KR_KONTO, nullptr});
    return def;
}

// Here the key itself is listed and shown, since the desk's number matters to the user. It comes
// last in the details because it is not typed but set by SetNextKasseNr.
TEditStateDef RezeptionskassenDef()
{
    namespace K = tbl::KASSE;
    TEditStateDef def;
    def.Name = QStringLiteral("dlgRezeptionskassen");
    def.Caption = QStringLiteral("Rezeptionskassen");
    def.Explanation = Explanation(def.Caption, QString());
    def.Table = K::TABLE;
    def.Keys = {K::KS_NR};
    // A factory, not an object: each call makes a fresh TKasseAccess and gives it to the caller.
    def.Record = [] { return std::make_unique<TKasseAccess>(); };
    def.Select = QStringLiteral("select * from %1 order by %2").arg(K::TABLE, K::KS_NR);
    def.Grid = {{K::KS_NR, QStringLiteral("Nummer"), {}},
                {K::KS_BEZ, QStringLiteral("Bezeichnung"), {}},
                {K::KS_KONTO, QStringLiteral("Konto"), {}}};
    def.Details = {{K::KS_BEZ, nullptr}, {K::KS_KONTO, nullptr}, {K::KS_NR, nullptr}};
    def.Required = {{K::KS_BEZ, kBezeichnungFehlt}};
    return def;
}

} // namespace

// The lambda is called on the spot, because the base constructor needs the finished definition and
// a constructor body would run too late to add the audit columns.
TdlgBuchungsHerkunft::TdlgBuchungsHerkunft(QWidget *owner)
    : TEditStateDialog(owner, [] {
        namespace T = tbl::BUCHHERKUNFT;
        TEditStateDef def = DescriptionDef(QStringLiteral("dlgBuchungsHerkunft"),
                                           QStringLiteral("Buchungsherkünfte"), T::TABLE, T::BH_NR,
                                           T::BH_BEZ, QStringLiteral("(Buchung, ...)"));
        def.Audit = TEditStateDef::TAudit {T::BH_ERSTELLVON, T::BH_ERSTELLDAT, T::BH_AENDERVON,
                                           T::BH_AENDERDAT};
        return def;
    }())
{
}

// Same pattern as the origins of bookings, on BUCHTYP with that table's own audit columns.
TdlgBuchungsKategorie::TdlgBuchungsKategorie(QWidget *owner)
    : TEditStateDialog(owner, [] {
        namespace T = tbl::BUCHTYP;
        TEditStateDef def = DescriptionDef(QStringLiteral("dlgBuchungsKategorie"),
                                           QStringLiteral("Buchungskategorien"), T::TABLE, T::BT_NR,
                                           T::BT_BEZ, QStringLiteral("(Buchung, ...)"));
        def.Audit = TEditStateDef::TAudit {T::BT_ERSTELLVON, T::BT_ERSTELLDAT, T::BT_AENDERVON,
                                           T::BT_AENDERDAT};
        return def;
    }())
{
}

// The audit columns must be given in the order created by, created on, changed by, changed on.
TdlgKundenHerkunft::TdlgKundenHerkunft(QWidget *owner)
    : TEditStateDialog(owner, [] {
        namespace T = tbl::KNDHERKUNFT;
        TEditStateDef def = DescriptionDef(QStringLiteral("dlgKundenHerkunft"),
                                           QStringLiteral("Kundenherkünfte"), T::TABLE, T::KHER_NR,
                                           T::KHER_BEZ, QStringLiteral("(Gaststammdaten, ...)"));
        def.Audit = TEditStateDef::TAudit {T::KHER_ERSTELLVON, T::KHER_ERSTELLDAT,
                                           T::KHER_AENDERVON, T::KHER_AENDERDAT};
        return def;
    }())
{
}

// Guest categories carry audit columns too, added to the common definition before the base sees
// it.
TdlgKundenKategorie::TdlgKundenKategorie(QWidget *owner)
    : TEditStateDialog(owner, [] {
        namespace T = tbl::KNDTYP;
        TEditStateDef def = DescriptionDef(QStringLiteral("dlgKundenKategorie"),
                                           QStringLiteral("Kundenkategorien"), T::TABLE, T::KTYP_NR,
                                           T::KTYP_BEZ, QStringLiteral("(Gaststammdaten, ...)"));
        def.Audit = TEditStateDef::TAudit {T::KTYP_ERSTELLVON, T::KTYP_ERSTELLDAT,
                                           T::KTYP_AENDERVON, T::KTYP_AENDERDAT};
        return def;
    }())
{
}

// The base has built the controls by now, so the category control can be looked up and given its
// rows.
TdlgZahlungsart::TdlgZahlungsart(QWidget *owner) : TEditStateDialog(owner, ZahlungsartDef())
{
    // The cast succeeds only because ZahlungsartDef declares a TDDLookupComboBox for this field;
    // change both together.
    m_category = qobject_cast<TDDLookupComboBox *>(Binding().Control(tbl::ZAHLART::ZA_TYP));
    QList<QPair<QString, QString>> rows;
    // Each row pairs the shown text with the number as a string. The order of ZahlTypen() is kept,
    // and it decides which category index 0 proposes for a new record.
    for (const auto &[bez, nr] : ZahlTypen())
        rows.append({bez, QString::number(nr)});
    m_category->SetLookupRows(rows);
    // A new type starts with the first category.
    connect(&DataSet(), &TDDDataSet::AfterInsert, this, [this] { m_category->setCurrentIndex(0); });
    // HideIfUsed answers true to let the deletion go on and false to stop it.
    DataSet().AddBeforeDelete([this] { return HideIfUsed(); });
    // The accounting exports book the payments of the type to this account.
    if (auto *label = findChild<QLabel *>(QStringLiteral("lbl") + tbl::ZAHLART::ZA_KONTO))
        label->setText(QStringLiteral("Fibu-Konto:"));
}

// Returns false, after a message and with the focus on the account, when the account cannot be
// exported.
bool TdlgZahlungsart::CheckBeforePost()
{
    // The blanks are trimmed from a copy for the check only, so an account of mere blanks counts
    // as not given.
    const QString konto
        = DataSet().Record().FieldValues.GetValue(tbl::ZAHLART::ZA_KONTO).toString().trimmed();
    // The limits are inclusive: 1 and 99999 pass, 0 and 100000 do not.
    if (konto.isEmpty() || ExportKonto(konto, 1, 99999))
        return true;
    ShowMsgDlg(QStringLiteral("Das Fibu-Konto muss eine ganze Zahl von 1 bis 99999 sein."), mtError,
               mbOK, 0);
    Binding().Focus(tbl::ZAHLART::ZA_KONTO);
    return false;
}

// Runs before a deletion. An unused type is left to be deleted; a used one is flagged inactive
// instead, so payments do not lose the type they refer to.
bool TdlgZahlungsart::HideIfUsed()
{
    TDDAccess &record = DataSet().Record();
    const int zaNr = record.FieldValues.GetValue(tbl::ZAHLART::ZA_NR).toInt();
    if (CountPaymentsOfZahlart(zaNr) == 0)
        return true;
    // Payments keep their type: it only leaves the list.
    DataSet().Edit();
    DataSet().Record().FieldValues.SetValue(tbl::ZAHLART::ZA_INAKTIV, 1);
    // The list is read again only when the flag was stored; this reading applies the filter of the
    // select and drops the type.
    if (DataSet().Post())
        DataSet().Refresh();
    // The deletion is stopped whether or not the flag could be stored, as payments exist either
    // way.
    return false;
}

TdlgAnreden::TdlgAnreden(QWidget *owner) : TEditStateDialog(owner, AnredenDef())
{
}

// Takes the common definition unchanged, without audit columns; trades and positions do the same.
TdlgTitel::TdlgTitel(QWidget *owner)
    : TEditStateDialog(owner,
                       DescriptionDef(QStringLiteral("dlgTitel"), QStringLiteral("Titel"),
                                      tbl::TITEL::TABLE, tbl::TITEL::TIT_NR, tbl::TITEL::TIT_BEZ,
                                      QStringLiteral("(Adresseinabe, ...)")))
{
}

TdlgBranchen::TdlgBranchen(QWidget *owner)
    : TEditStateDialog(owner,
                       DescriptionDef(QStringLiteral("dlgBranchen"), QStringLiteral("Branchen"),
                                      tbl::BRANCHE::TABLE, tbl::BRANCHE::BR_NR,
                                      tbl::BRANCHE::BR_BEZ,
                                      QStringLiteral("(Gaststammdaten, ...)")))
{
}

TdlgStellungen::TdlgStellungen(QWidget *owner)
    : TEditStateDialog(owner,
                       DescriptionDef(QStringLiteral("dlgStellungen"), QStringLiteral("Stellungen"),
                                      tbl::STELLUNG::TABLE, tbl::STELLUNG::STG_NR,
                                      tbl::STELLUNG::STG_BEZ,
                                      QStringLiteral("(Adresseingabe, ...)")))
{
}

TdlgKreditkarten::TdlgKreditkarten(QWidget *owner) : TEditStateDialog(owner, KreditkartenDef())
{
}

// The desk's number is shown but never typed: it is proposed when a record is inserted.
TdlgRezeptionskassen::TdlgRezeptionskassen(QWidget *owner)
    : TEditStateDialog(owner, RezeptionskassenDef())
{
    auto *number = qobject_cast<QLineEdit *>(Binding().Control(tbl::KASSE::KS_NR));
    number->setReadOnly(true);
    // A disabled edit also leaves the tab order, which read-only alone would not do.
    number->setEnabled(false);
    connect(&DataSet(), &TDDDataSet::AfterInsert, this, &TdlgRezeptionskassen::SetNextKasseNr);
}

// The description, because the number's edit is disabled and cannot take the focus.
QString TdlgRezeptionskassen::FirstField() const
{
    return tbl::KASSE::KS_BEZ;
}

// Runs after each insert. The number goes into the record as well as into the edit, so that what
// is shown and what the record holds agree.
void TdlgRezeptionskassen::SetNextKasseNr()
{
    const int next = GetNextKasseNr();
    DataSet().Record().FieldValues.SetValue(tbl::KASSE::KS_NR, next);
    if (auto *number = qobject_cast<QLineEdit *>(Binding().Control(tbl::KASSE::KS_NR)))
        number->setText(QString::number(next));
}
