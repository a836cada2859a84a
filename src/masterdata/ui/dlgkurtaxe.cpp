#include "masterdata/ui/dlgkurtaxe.h"

#include "db/tables/KURTAXE.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "masterdata/taxrates.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

namespace KT = tbl::KURTAXE;

namespace {

template<class T> std::function<QWidget *()> Make()
{
    return [] { return static_cast<QWidget *>(new T); };
}

TEditStateDef KurtaxeDef()
{
    TEditStateDef def;
    def.Name = QStringLiteral("DlgKurtaxe");
    def.Caption = QStringLiteral(" Orts- & Kurtaxe ");
    def.Explanation = QStringLiteral(
        "Erstellen Sie hier individuelle Vorgaben zu Orts- & Kurtaxen. Die Einstellungen stehen "
        "an den entsprechenden Programmpunkten zur Verfügung. Sie können Angaben zur Orts- & "
        "Kurtaxe hinzufügen, abändern oder auch entfernen. ");
    def.Table = KT::TABLE;
    def.Keys = {KT::KT_NR};
    def.Select = QStringLiteral("select * from %1 where %2 = 0 order by %3")
                     .arg(KT::TABLE, KT::KT_INAKTIV, KT::KT_GUELTIGAB);
    def.Grid = {{KT::KT_BEZ, QStringLiteral("Bezeichnung"), {}},
                {KT::KT_GUELTIGAB, QStringLiteral("Gültig ab"), {}},
                {KT::KT_MININTANZ, QStringLiteral("ab Anzahl"), {}, Qt::AlignRight | Qt::AlignVCenter},
                {KT::KT_ERWBETRAG, QStringLiteral("Erwachsene"), {}, Qt::AlignRight | Qt::AlignVCenter},
                {KT::KT_AK1BETRAG, QStringLiteral("Kind 1"), {}, Qt::AlignRight | Qt::AlignVCenter},
                {KT::KT_AK2BETRAG, QStringLiteral("Kind 2"), {}, Qt::AlignRight | Qt::AlignVCenter}};
    def.Details = {{KT::KT_BEZ, nullptr},
                   {KT::KT_GUELTIGAB, Make<TDDDateEdit>()},
                   {KT::KT_MININTANZ, Make<QSpinBox>()},
                   {KT::KT_ERWBETRAG, Make<QDoubleSpinBox>()},
                   {KT::KT_ERWBEZ, nullptr},
                   {KT::KT_AK1BETRAG, Make<QDoubleSpinBox>()},
                   {KT::KT_AK1BEZ, nullptr},
                   {KT::KT_AK2BETRAG, Make<QDoubleSpinBox>()},
                   {KT::KT_AK2BEZ, nullptr},
                   {KT::KT_BEMERKUNG, nullptr}};
    def.Required = {{KT::KT_BEZ, QStringLiteral(
                                     "Vergeben Sie für die Eigenschaft eine erklärende Bezeichnung.")}};
    def.Audit = TEditStateDef::TAudit {KT::KT_ERSTELLVON, KT::KT_ERSTELLDAT, KT::KT_AENDERVON,
                                       KT::KT_AENDERDAT};
    return def;
}

} // namespace

TDlgKurtaxe::TDlgKurtaxe(QWidget *owner) : TEditStateDialog(owner, KurtaxeDef())
{
    const QList<QPair<QString, QString>> captions {
        {KT::KT_BEZ, QStringLiteral("Bezeichnung:")},  {KT::KT_GUELTIGAB, QStringLiteral("Gültig ab:")},
        {KT::KT_MININTANZ, QStringLiteral("ab Tag/Nacht:")}, {KT::KT_ERWBETRAG, QStringLiteral("Preis Erw:")},
        {KT::KT_ERWBEZ, QStringLiteral("Text Erw:")},    {KT::KT_AK1BETRAG, QStringLiteral("Preis Kind 1:")},
        {KT::KT_AK1BEZ, QStringLiteral("Text Kind 1:")}, {KT::KT_AK2BETRAG, QStringLiteral("Preis Kind 2:")},
        {KT::KT_AK2BEZ, QStringLiteral("Text Kind 2:")}, {KT::KT_BEMERKUNG, QStringLiteral("Bemerkung:")}};
    for (const auto &[column, caption] : captions)
        if (auto *label = qobject_cast<QLabel *>(
                DetailsLayout()->labelForField(Binding().Control(column))))
            label->setText(caption);
    // After the base has shown the new row's initial values.
    connect(&DataSet(), &TDDDataSet::AfterInsert, this, &TDlgKurtaxe::SetInsertDefaults);
}

void TDlgKurtaxe::SetInsertDefaults()
{
    TDDFieldValues &v = DataSet().Record().FieldValues;
    v.SetValue(KT::KT_GUELTIGAB, QVariant::fromValue(TDateTime::Today()));
    v.SetValue(KT::KT_MININTANZ, 1);
    for (const auto column : {KT::KT_ERWBETRAG, KT::KT_AK1BETRAG, KT::KT_AK2BETRAG})
        v.SetValue(column, 0.0);
    v.SetValue(KT::KT_BEMERKUNG, QString());
    v.SetValue(KT::KT_INTERVAL, 0);
    v.SetValue(KT::KT_INAKTIV, 0);
    v.SetValue(KT::KT_DATASTORNO, 0);
    Binding().Show();
    Binding().Focus(KT::KT_BEZ);
}

bool TDlgKurtaxe::CheckBeforePost()
{
    TDDFieldValues &v = DataSet().Record().FieldValues;
    const QList<QPair<QString, QString>> amounts {{KT::KT_ERWBETRAG, QStringLiteral("Preis Erw")},
                                                  {KT::KT_AK1BETRAG, QStringLiteral("Preis Kind 1")},
                                                  {KT::KT_AK2BETRAG, QStringLiteral("Preis Kind 2")}};
    for (const auto &[column, caption] : amounts) {
        if (const QString text = TaxRates::NegativeText(caption, v.GetValue(column).toDouble());
            !text.isEmpty()) {
            ShowMsgDlg(text, mtError, mbOK, 0);
            Binding().Focus(column);
            return false;
        }
    }
    const QVariant nr = IsNew() ? QVariant() : v.GetValue(KT::KT_NR);
    if (const QString text
        = TaxRates::KurtaxeDayTaken(v.GetValue(KT::KT_GUELTIGAB).value<TDateTime>(), nr);
        !text.isEmpty()) {
        ShowMsgDlg(text, mtError, mbOK, 0);
        Binding().Focus(KT::KT_GUELTIGAB);
        return false;
    }
    return true;
}
