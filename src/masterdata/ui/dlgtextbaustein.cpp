/*
 * Sets up the maintenance dialog for reusable text blocks on the generic TEditStateDialog. Two
 * fixed lists pair the display texts of type and position with their stored keys, and they serve
 * both directions: the combo boxes offer them for input, while the grid turns stored values back
 * into text through TypText and PosText. The constructor adjusts the field captions and hooks in
 * the defaults for a new row.
 */
#include "masterdata/ui/dlgtextbaustein.h"

#include "db/tables/TEXTBAUST.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"

#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>

namespace TB = tbl::TEXTBAUST;

namespace {

// Each pair holds the display text first and the stored key second, the order TextOf and the combo
// boxes rely on. The list is static because callers keep references to it.
const QList<QPair<QString, QString>> &Typen()
{
    static const QList<QPair<QString, QString>> rows {{QStringLiteral("Buchung"), QStringLiteral("1")},
                                                      {QStringLiteral("Rechnung"), QStringLiteral("2")}};
    return rows;
}

const QList<QPair<QString, QString>> &Positionen()
{
    static const QList<QPair<QString, QString>> rows {
        {QStringLiteral("oben"), QStringLiteral("0")},
        {QStringLiteral("unten"), QStringLiteral("1")},
        {QStringLiteral("oben & unten"), QStringLiteral("2")}};
    return rows;
}

// Keys are compared as text, so a stored integer 2 matches "2" and gives "Rechnung" from the type
// list. Null and values not in the list, such as 9, give an empty text.
QString TextOf(const QList<QPair<QString, QString>> &rows, const QVariant &value)
{
    if (value.isNull())
        return QString();
    for (const auto &[text, key] : rows)
        if (key == value.toString())
            return text;
    return QString();
}

// The returned factory keeps a reference to the rows, not a copy, and runs later when the control
// is needed. It may therefore only be given lists that live on, such as the static ones above; a
// temporary list would dangle.
std::function<QWidget *()> LookupOf(const QList<QPair<QString, QString>> &rows)
{
    return [&rows] {
        auto *combo = new TDDLookupComboBox;
        combo->SetLookupRows(rows);
        return static_cast<QWidget *>(combo);
    };
}

TEditStateDef TextbausteinDef()
{
    TEditStateDef def;
    def.Name = QStringLiteral("dlgTextbaustein");
    def.Caption = QStringLiteral("Textbausteine");
    def.Explanation = QStringLiteral(
        "Erstellen Sie individuelle Textvorlagen zur Verwendung in Reports. Sie können neue "
        "Textvorlagen hinzufügen oder bestehende Textvorlagen abändern oder entfernen.");
    def.Table = TB::TABLE;
    def.Keys = {TB::TB_NR};
    def.Select = QStringLiteral("select * from %1 order by %2").arg(TB::TABLE, TB::TB_NR);
    def.Grid = {{TB::TB_BEZ, QStringLiteral("Bezeichnung"), {}},
                {TB::TB_TYP, QStringLiteral("Bereich"),
                 [](const QVariant &v) -> QVariant { return TdlgTextbaustein::TypText(v); }},
                {TB::TB_POS, QStringLiteral("Position"),
                 [](const QVariant &v) -> QVariant { return TdlgTextbaustein::PosText(v); }}};
    def.Details = {{TB::TB_BEZ, nullptr},
                   {TB::TB_TYP, LookupOf(Typen())},
                   {TB::TB_POS, LookupOf(Positionen())},
                   {TB::TB_TEXT, [] { return static_cast<QWidget *>(new QPlainTextEdit); }}};
    def.Required = {{TB::TB_BEZ, QStringLiteral("Bitte geben Sie eine Bezeichnung an.")}};
    def.Audit = TEditStateDef::TAudit {TB::TB_ERSTELLVON, TB::TB_ERSTELLDAT, TB::TB_AENDERVON,
                                       TB::TB_AENDERDAT};
    return def;
}

} // namespace

TdlgTextbaustein::TdlgTextbaustein(QWidget *owner) : TEditStateDialog(owner, TextbausteinDef())
{
    const QList<QPair<QString, QString>> captions {{TB::TB_BEZ, QStringLiteral("Bezeichnung:")},
                                                   {TB::TB_TYP, QStringLiteral("Reportart:")},
                                                   {TB::TB_POS, QStringLiteral("Reportposition:")},
                                                   {TB::TB_TEXT, QStringLiteral("Textvorlage:")}};
    // Replaces the label texts in the form with the captions wanted here. A column whose label is
    // absent or is not a QLabel yields null from the cast and keeps what it has.
    for (const auto &[column, caption] : captions)
        if (auto *label = qobject_cast<QLabel *>(
                DetailsLayout()->labelForField(Binding().Control(column))))
            label->setText(caption);
    if (auto *memo = qobject_cast<QPlainTextEdit *>(Binding().Control(TB::TB_TEXT)))
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(&DataSet(), &TDDDataSet::AfterInsert, this, &TdlgTextbaustein::SetInsertDefaults);
}

QString TdlgTextbaustein::TypText(const QVariant &value)
{
    return TextOf(Typen(), value);
}

QString TdlgTextbaustein::PosText(const QVariant &value)
{
    return TextOf(Positionen(), value);
}

void TdlgTextbaustein::SetInsertDefaults()
{
    // Untouched lists store the first entries: "Buchung", "oben".
    TDDFieldValues &v = DataSet().Record().FieldValues;
    // These are the numeric forms of the keys "1" and "0" in the lists above, so they must change
    // together with the first entries there.
    v.SetValue(TB::TB_TYP, 1);
    v.SetValue(TB::TB_POS, 0);
    // The defaults went straight into the record, so the controls have to be refreshed from it
    // before the user starts typing in the name field.
    Binding().Show();
    Binding().Focus(TB::TB_BEZ);
}
