/*
 * Supplies the table, columns, editors and required field from which the base class
 * TEditStateDialog runs the whole dialog. The constructor then loads the services once, into a
 * list for the combo box and a hash for the grid, so both show names for the stored numbers.
 * Services added later do not appear until the dialog is created anew.
 */
#include "masterdata/ui/dlgautoleistungen.h"

#include "db/tables/AUTOLEISTUNG.h"
#include "db/tables/LEISTUNG.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"

#include <QCheckBox>
#include <QPlainTextEdit>

namespace AL = tbl::AUTOLEISTUNG;
namespace L = tbl::LEISTUNG;

namespace {

const QString kCheck = QStringLiteral("\u2714");

// Only the value 1 gives a mark; 0 and null leave the cell empty.
QVariant CheckMark(const QVariant &value)
{
    return value.toInt() == 1 ? kCheck : QString();
}

// Runs while the base class is being constructed, before m_bez exists. dlg may therefore only be
// stored in the formatter here, not used.
TEditStateDef AutoLeistungDef(const TDlgAutoLeistungen *dlg)
{
    TEditStateDef def;
    def.Name = QStringLiteral("DlgAutoLeistungen");
    def.Caption = QStringLiteral("Automatisierte Leistungen");
    def.Explanation = QStringLiteral(
        "Bearbeiten Sie Ihre Vorgaben zu automatisierten Leistungen. Automatisierte Leistungen "
        "sind Leistungen die automatisch auf Reservierungen gebucht werden. Sie können "
        "automatisierte Leistungen hinzufügen, bearbeiten oder auch entfernen. ");
    def.Table = AL::TABLE;
    def.Keys = {AL::ALST_NR};
    def.Select = QStringLiteral("select * from %1 order by %2").arg(AL::TABLE, AL::ALST_NR);
    const Qt::Alignment centre = Qt::AlignHCenter | Qt::AlignTop;
    def.Grid = {{AL::ALST_NR, QStringLiteral("Nr."), {}, Qt::AlignRight | Qt::AlignVCenter},
                {AL::ALST_LSTNR, QStringLiteral("Leistung"),
                 [dlg](const QVariant &v) -> QVariant { return dlg->LeistungText(v); }},
                {AL::ALST_INKL, QStringLiteral("Inklusiv"), CheckMark, centre},
                {AL::ALST_AUTOCALC, QStringLiteral("Autokorrektur"), CheckMark, centre}};
    def.Details
        = {{AL::ALST_LSTNR, [] { return new TDDLookupComboBox; }},
           {AL::ALST_INKL, [] { return new QCheckBox(QStringLiteral("Inklusiv")); }},
           {AL::ALST_AUTOCALC, [] { return new QCheckBox(QStringLiteral("Autokorrektur")); }},
           {AL::ALST_BEMERKUNG, [] { return new QPlainTextEdit; }}};
    def.Required = {{AL::ALST_LSTNR, QStringLiteral("Bitte wählen Sie eine Leistung aus.")}};
    return def;
}

} // namespace

TDlgAutoLeistungen::TDlgAutoLeistungen(QWidget *owner)
    : TEditStateDialog(owner, AutoLeistungDef(this))
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(Binding().Control(AL::ALST_BEMERKUNG)))
        memo->setMaximumHeight(80);
    LoadLeistungen();
}

void TDlgAutoLeistungen::LoadLeistungen()
{
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1, %2 from %3 order by %1").arg(L::LST_NR, L::LST_BEZ, L::TABLE));
    for (q->Open(); !q->Eof(); q->Next()) {
        const int nr = q->AsInteger(L::LST_NR);
        const QString bez = q->AsString(L::LST_BEZ);
        m_bez.insert(nr, bez);
        // The description is inserted last, so a "%1" inside it is not mistaken for a place
        // marker. Service 12 named Sauna gives the text "12; Sauna" and the key "12".
        m_leistungen.append({QStringLiteral("%1; %2").arg(nr).arg(bez), QString::number(nr)});
    }
    if (auto *combo = qobject_cast<TDDLookupComboBox *>(Binding().Control(AL::ALST_LSTNR)))
        combo->SetLookupRows(m_leistungen);
}

// A null number is looked up as 0.
QString TDlgAutoLeistungen::LeistungText(const QVariant &LstNr) const
{
    return m_bez.value(LstNr.toInt());
}
