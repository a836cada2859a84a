/*
 * Edits the bed-tax settings held in the fields of a record that the caller owns, together with
 * the table of thresholds for the fixed tax. ShowRecord copies the record to the controls on the
 * first show, and OkClick writes them back once its check has passed; nothing here saves that
 * record. The thresholds are an embedded TEditStateDialog with a data set of its own, so they do
 * not wait for OK. The calculation type decides which of the two tabs is open, and the inklusiv
 * flag decides how the tax appears on invoices.
 */
#include "masterdata/ui/dlgbettensteuer.h"

#include "db/tables/BETTENSTEUER.h"
#include "db/tables/LEISTUNG.h"
#include "db/tables/MANDANT.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/forms/formroutines.h"
#include "masterdata/taxrates.h"
#include "masterdata/vorgabe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace B = tbl::BETTENSTEUER;
namespace M = tbl::MANDANT;

namespace {

// Lists the active thresholds only, by start date and then by threshold value. A row whose
// BST_INAKTIV is not 0 does not show up, which is why SetInsertDefaults sets that column.
TEditStateDef SchwellenDef()
{
    TEditStateDef def;
    def.Name = QStringLiteral("BettenSteuerSchwellen");
    def.Caption = QStringLiteral("Bettensteuer");
    def.Table = B::TABLE;
    def.Keys = {B::BST_NR};
    def.Select = QStringLiteral("select * from %1 where %2 = 0 order by %3, %4")
                     .arg(B::TABLE, B::BST_INAKTIV, B::BST_GUELTIGAB, B::BST_SCHWELLWERT);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    def.Grid = {{B::BST_BEZ, QStringLiteral(" Bezeichnung"), {}},
                {B::BST_GUELTIGAB, QStringLiteral(" Gültig ab"), {}},
                {B::BST_SCHWELLWERT, QStringLiteral(" Umsatzschwellwert"), {}, right},
                {B::BST_BETRAG, QStringLiteral(" Betrag"), {}, right}};
    def.Details = {{B::BST_BEZ, nullptr},
                   {B::BST_GUELTIGAB, [] { return static_cast<QWidget *>(new TDDDateEdit); }},
                   {B::BST_SCHWELLWERT, [] { return static_cast<QWidget *>(new QDoubleSpinBox); }},
                   {B::BST_BETRAG, [] { return static_cast<QWidget *>(new QDoubleSpinBox); }},
                   {B::BST_BEMERKUNG, nullptr}};
    def.Required = {{B::BST_BEZ, QStringLiteral(
                                     "Vergeben Sie für die Eigenschaft eine erklärende Bezeichnung.")}};
    def.Audit = TEditStateDef::TAudit {B::BST_ERSTELLVON, B::BST_ERSTELLDAT, B::BST_AENDERVON,
                                       B::BST_AENDERDAT};
    return def;
}

// The lower limit of 0 keeps negative amounts from being typed. The range has to be set because a
// QDoubleSpinBox ends at 99.99 by default, and a rate of 100 percent could not be entered.
QDoubleSpinBox *Amount(const char *name, double max)
{
    auto *edit = new QDoubleSpinBox;
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDecimals(2);
    edit->setRange(0, max);
    edit->setButtonSymbols(QAbstractSpinBox::NoButtons);
    edit->setAlignment(Qt::AlignRight);
    return edit;
}

} // namespace

TBettenSteuerSchwellen::TBettenSteuerSchwellen(QWidget *owner)
    : TEditStateDialog(owner, SchwellenDef())
{
    // Lives as a part of the bed-tax settings, not as a window of its own.
    setWindowFlags(Qt::Widget);
    // Closing belongs to the surrounding dialog, and a close button here would concern only this
    // part.
    if (auto *close = findChild<QPushButton *>(QStringLiteral("pbClose")))
        close->hide();
    if (auto *text = findChild<QLabel *>(QStringLiteral("lblExplanation")))
        text->hide();
    connect(&DataSet(), &TDDDataSet::AfterInsert, this, &TBettenSteuerSchwellen::SetInsertDefaults);
}

// Escape would otherwise hide this embedded part and leave an empty tab. Here it only drops the
// row being edited.
void TBettenSteuerSchwellen::reject()
{
    DataSet().Cancel();
}

// Fills the record of a new row directly, so the binding has to show it again afterwards. The
// focus goes to the description, the one field that must be filled in.
void TBettenSteuerSchwellen::SetInsertDefaults()
{
    TDDFieldValues &v = DataSet().Record().FieldValues;
    v.SetValue(B::BST_GUELTIGAB, QVariant::fromValue(TDateTime::Today()));
    // BST_UMSATZINTERVAL has no editor in this dialog, so a new row gets its value only from here.
    for (const auto column : {B::BST_SCHWELLWERT, B::BST_BETRAG, B::BST_UMSATZINTERVAL})
        v.SetValue(column, 0.0);
    v.SetValue(B::BST_BEMERKUNG, QString());
    v.SetValue(B::BST_INAKTIV, 0);
    v.SetValue(B::BST_DATASTORNO, 0);
    Binding().Show();
    Binding().Focus(B::BST_BEZ);
}

// Checks the threshold first, then the amount, and stops at the first one for which NegativeText
// returns a message. The focus moves to that field, and false refuses the row.
bool TBettenSteuerSchwellen::CheckBeforePost()
{
    TDDFieldValues &v = DataSet().Record().FieldValues;
    const QList<QPair<QString, QString>> amounts {
        {B::BST_SCHWELLWERT, QStringLiteral("Schwellwert")}, {B::BST_BETRAG, QStringLiteral("Betrag")}};
    for (const auto &[column, caption] : amounts) {
        if (const QString text = TaxRates::NegativeText(caption, v.GetValue(column).toDouble());
            !text.isEmpty()) {
            ShowMsgDlg(text, mtError, mbOK, 0);
            Binding().Focus(column);
            return false;
        }
    }
    return true;
}

// Keeps a reference to mandBSt, so the record must outlive the dialog. The controls are only built
// here; their values arrive with the first show.
TDlgBettenSteuer::TDlgBettenSteuer(QWidget *owner, TDDAccess &mandBSt, bool inklusiv)
    : QDialog(owner), m_mand(mandBSt), m_inklusiv(inklusiv)
{
    setObjectName(QStringLiteral("DlgBettenSteuer"));
    setWindowTitle(QStringLiteral("Bettensteuer"));

    auto *explanation = new QLabel(QStringLiteral(
        "Erstellen Sie hier individuelle Vorgaben zur Übernachtungssteuer. Die Einstellungen "
        "stehen an den entsprechenden Programmpunkten zur Verfügung. Sie können Angaben zur "
        "Übernachtungssteuer hinzufügen, abändern oder auch entfernen. "));
    explanation->setWordWrap(true);

    rgBerechnung = new TDDRadioGroup(
        QStringLiteral(" Berechnungsart "),
        {QStringLiteral("absolut / fest"), QStringLiteral("relativ / prozentual")});
    rgBerechnung->setObjectName(QStringLiteral("rgBerechnung"));
    rgBasis = new TDDRadioGroup(
        QStringLiteral(" Bemessungsgrundlage "),
        {QStringLiteral("Netto-Übernachtungspreis"), QStringLiteral("Brutto-Übernachtungspreis")});
    rgBasis->setObjectName(QStringLiteral("rgBasis"));
    auto *radios = new QHBoxLayout;
    radios->addWidget(rgBerechnung);
    radios->addWidget(rgBasis);

    pcArt = new QTabWidget;
    pcArt->setObjectName(QStringLiteral("pcArt"));
    Schwellen = new TBettenSteuerSchwellen(this);
    pcArt->addTab(Schwellen, QStringLiteral("absolut / fest"));
    auto *relative = new QWidget;
    auto *relForm = new QFormLayout(relative);
    edSatz = Amount("edSatz", 100);
    relForm->addRow(QStringLiteral("Übernachtungssteuersatz (%)"), edSatz);
    pcArt->addTab(relative, QStringLiteral("relativ / prozentual"));
    // A change of choice toggles both buttons, one off and one on. Reacting only to the one
    // switched on runs BerechnungClick once per change.
    for (int i = 0; i < 2; ++i)
        connect(rgBerechnung->Button(i), &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                BerechnungClick();
        });

    auto *persons = new QGroupBox(QStringLiteral(" Steuerpflichtige Personen "));
    auto *grid = new QGridLayout(persons);
    cbErw = new QCheckBox(QStringLiteral("Erwachsene"));
    cbErw->setObjectName(QStringLiteral("cbErw"));
    cbKind1 = new QCheckBox(QStringLiteral("Kind 1"));
    cbKind1->setObjectName(QStringLiteral("cbKind1"));
    cbKind2 = new QCheckBox(QStringLiteral("Kind 2"));
    cbKind2->setObjectName(QStringLiteral("cbKind2"));
    edErwBetrag = Amount("edErwBetrag", 1e9);
    edKind1Betrag = Amount("edKind1Betrag", 1e9);
    edKind2Betrag = Amount("edKind2Betrag", 1e9);
    // Adults are always taxed, so the amount for untaxed adults is never asked for. The field
    // still exists because ShowRecord sets it to 0 and OkClick stores it.
    edErwBetrag->hide();
    grid->addWidget(new QLabel(QStringLiteral("Logisanteil je Nacht, wenn nicht steuerpflichtig:")),
                    0, 1);
    grid->addWidget(cbErw, 1, 0);
    grid->addWidget(edErwBetrag, 1, 1);
    grid->addWidget(cbKind1, 2, 0);
    grid->addWidget(edKind1Betrag, 2, 1);
    grid->addWidget(cbKind2, 3, 0);
    grid->addWidget(edKind2Betrag, 3, 1);
    // The amount is the lodging share for a child who is not taxed, so it can be edited only while
    // the box is unticked. Ticking the box disables the field but keeps its value.
    connect(cbKind1, &QCheckBox::toggled, edKind1Betrag, [this](bool on) {
        edKind1Betrag->setEnabled(!on);
    });
    connect(cbKind2, &QCheckBox::toggled, edKind2Betrag, [this](bool on) {
        edKind2Betrag->setEnabled(!on);
    });

    auto *invoice = new QGroupBox(QStringLiteral(" Rechnungen "));
    auto *invForm = new QFormLayout(invoice);
    cbBettenSteuerAusweis = new QComboBox;
    cbBettenSteuerAusweis->setObjectName(QStringLiteral("cbBettenSteuerAusweis"));
    cbBettenSteuerAusweis->addItems({QStringLiteral("Einzelposition"), QStringLiteral("Gesamtposition")});
    cbLeistung = new TDDLookupComboBox;
    cbLeistung->setObjectName(QStringLiteral("cbLeistung"));
    invForm->addRow(QStringLiteral("Steuerausweis"), cbBettenSteuerAusweis);
    invForm->addRow(QStringLiteral("Leistungsvorlage"), cbLeistung);
    connect(cbBettenSteuerAusweis, &QComboBox::activated, this, [this] { AusweisChange(true); });

    pbOK = new QPushButton(QStringLiteral("OK"));
    pbOK->setObjectName(QStringLiteral("pbOK"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in an amount
    // field could then press OK.
    pbOK->setAutoDefault(false);
    pbCancel = new QPushButton(QStringLiteral("Abbrechen"));
    pbCancel->setObjectName(QStringLiteral("pbCancel"));
    pbCancel->setAutoDefault(false);
    connect(pbOK, &QPushButton::clicked, this, &TDlgBettenSteuer::OkClick);
    connect(pbCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pbOK);
    buttons->addWidget(pbCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(explanation);
    layout->addLayout(radios);
    layout->addWidget(pcArt, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(persons);
    bottom->addWidget(invoice);
    layout->addLayout(bottom);
    layout->addLayout(buttons);
    adjustSize();
    setMinimumSize(sizeHint());
    AttachFormStorage(this, QStringLiteral("DlgBettenSteuer\\"));
}

// Loads the services and the record on the first show only. Errors are reported here, because an
// exception must not pass through Qt's event handling.
void TDlgBettenSteuer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    try {
        namespace L = tbl::LEISTUNG;
        // The first row has no text and the null GUID as its key, so that "no service" can be
        // selected like the others.
        QList<QPair<QString, QString>> rows {{QString(), GuidOrNullGuid(QString())}};
        const std::unique_ptr<TQuery> q = DDBasic->NewQuery(
            QStringLiteral("select %1, %2 from %3 order by %2").arg(L::LST_GUID, L::LST_BEZ, L::TABLE));
        for (q->Open(); !q->Eof(); q->Next())
            rows.append({q->AsString(L::LST_BEZ), GuidOrNullGuid(q->AsString(L::LST_GUID))});
        cbLeistung->SetLookupRows(rows);
        // Comes after the rows are set, because the stored service can only be selected from rows
        // that are already there.
        ShowRecord();
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }
}

// Fills the controls from the record. For the calculation type and the basis only 1 selects the
// second choice, so an empty column shows as fixed and net.
void TDlgBettenSteuer::ShowRecord()
{
    TDDFieldValues &v = m_mand.FieldValues;
    rgBerechnung->SetItemIndex(v.GetValue(M::M_BETTENSTEUERABSORREL).toInt() == 1 ? 1 : 0);
    rgBasis->SetItemIndex(v.GetValue(M::M_BETTENSTEUERBASIS).toInt() == 1 ? 1 : 0);
    // Called by hand, because the buttons raise no signal if the stored choice was already
    // selected, and the tabs would then not be set.
    BerechnungClick();
    // Included in lodging, the tax is part of the lodging position; shown separately it is a
    // position of its own.
    cbBettenSteuerAusweis->setCurrentIndex(m_inklusiv ? 1 : 0);
    cbBettenSteuerAusweis->setEnabled(false);
    // setCurrentIndex does not raise activated, so the service box has to be adjusted here. False
    // keeps the focus from jumping to it while the dialog opens.
    AusweisChange(false);
    edSatz->setValue(v.GetValue(M::M_BETTENSTEUERSATZ).toDouble());
    cbErw->setChecked(true);
    cbErw->setEnabled(false);
    edErwBetrag->setValue(0);
    edErwBetrag->setEnabled(false);
    cbKind1->setChecked(v.GetValue(M::M_BETTENSTEUERAK1).toInt() != 0);
    cbKind2->setChecked(v.GetValue(M::M_BETTENSTEUERAK2).toInt() != 0);
    // Set directly, as setChecked raises toggled only when the tick really changes.
    edKind1Betrag->setEnabled(!cbKind1->isChecked());
    edKind2Betrag->setEnabled(!cbKind2->isChecked());
    edKind1Betrag->setValue(v.GetValue(M::M_BETTENSTEUERAK1BETRAG).toDouble());
    edKind2Betrag->setValue(v.GetValue(M::M_BETTENSTEUERAK2BETRAG).toDouble());
}

// Only index 1 counts as relative, so having no choice falls back to the fixed tax. With index 1
// the threshold tab is disabled and the rate tab comes to the front. The current tab is set last,
// since disabling a tab can make Qt move to another one by itself.
void TDlgBettenSteuer::BerechnungClick()
{
    const bool fixed = rgBerechnung->ItemIndex() != 1;
    pcArt->setTabEnabled(0, fixed);
    pcArt->setTabEnabled(1, !fixed);
    pcArt->setCurrentIndex(fixed ? 0 : 1);
}

// Index 1, the total position, needs no service: the box is set to the null GUID and locked, and
// OkClick stores that key. Otherwise the service is read from the record again, which replaces a
// selection not yet confirmed with OK.
void TDlgBettenSteuer::AusweisChange(bool byUser)
{
    if (cbBettenSteuerAusweis->currentIndex() == 1) {
        cbLeistung->SetKeyValue(GuidOrNullGuid(QString()));
        cbLeistung->setEnabled(false);
        return;
    }
    cbLeistung->setEnabled(true);
    cbLeistung->SetKeyValue(GuidOrNullGuid(m_mand.FieldValues.GetValue(M::M_BETTENSTEUERLST).toString()));
    if (byUser)
        cbLeistung->setFocus();
}

void TDlgBettenSteuer::OkClick()
{
    // An empty key becomes the null GUID, so the check and the stored column see one form of "no
    // service".
    const QString service = GuidOrNullGuid(cbLeistung->KeyValue().toString());
    if (Vorgabe::NeedsBettenSteuerService(cbBettenSteuerAusweis->currentIndex(), service)) {
        ShowMsgDlg(Vorgabe::BettenSteuerServiceMissingText(), mtInformation, mbOK, 0);
        cbLeistung->setEnabled(true);
        cbLeistung->setFocus();
        return;
    }
    // Nothing reaches the record before every check passed, so a refusal leaves it as it was.
    TDDFieldValues &v = m_mand.FieldValues;
    // Both calculation types share this path: the rate is stored even if the fixed tax is chosen,
    // and so are the child amounts whose fields are disabled.
    v.SetValue(M::M_BETTENSTEUERABSORREL, rgBerechnung->ItemIndex() == 1 ? 1 : 0);
    v.SetValue(M::M_BETTENSTEUERBASIS, rgBasis->ItemIndex() == 1 ? 1 : 0);
    v.SetValue(M::M_BETTENSTEUERAUSWEIS, cbBettenSteuerAusweis->currentIndex());
    v.SetValue(M::M_BETTENSTEUERLST, service);
    v.SetValue(M::M_BETTENSTEUERSATZ, edSatz->value());
    // Fixed at 1, matching the box for adults, which ShowRecord ticks and locks.
    v.SetValue(M::M_BETTENSTEUERERW, 1);
    v.SetValue(M::M_BETTENSTEUERAK1, cbKind1->isChecked() ? 1 : 0);
    v.SetValue(M::M_BETTENSTEUERAK2, cbKind2->isChecked() ? 1 : 0);
    v.SetValue(M::M_BETTENSTEUERERWBETRAG, edErwBetrag->value());
    v.SetValue(M::M_BETTENSTEUERAK1BETRAG, edKind1Betrag->value());
    v.SetValue(M::M_BETTENSTEUERAK2BETRAG, edKind2Betrag->value());
    accept();
}

// accept and reject both lead to done, so this one override covers OK, Abbrechen and Escape.
// Threshold rows already stored are not taken back by it.
void TDlgBettenSteuer::done(int result)
{
    // A threshold still being typed is dropped with the window.
    Schwellen->DataSet().Cancel();
    QDialog::done(result);
}

// True means that OkClick has put the new values into mand, and saving them is left to the caller.
// Since only OkClick writes to mand, leaving with Abbrechen returns false and keeps its values.
bool ExecBettenSteuer(QWidget *owner, TDDAccess &mand, bool inklusiv)
{
    auto *dialog = new TDlgBettenSteuer(owner, mand, inklusiv);
    const TFormReleaser release(dialog);
    return ExecModalForm(dialog, owner, poOwnerFormCenter) == mrOk;
}
