/*
 * Runs the editor for the rates of one tax code, one row per first day. The code in m_kz ties the
 * parts together: it is the query's parameter, the index in cbSatz and the code written into a row
 * before it is stored. Date, text and external code pass between form and record through
 * m_binding, while rate and kind are filled by ShowOwnFields and read back by CheckBeforePost.
 * Leaving the rate field may propose a text for the row, and choosing another code first posts the
 * row being edited. The free functions at the end open the editor and afterwards let the VAT
 * object load the changed rates.
 */
#include "foundation/ui/money/dlgqsmwst.h"

#include "foundation/db/dberror.h"
#include "foundation/db/dm.h"
#include "foundation/dictionary/dddataset.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/mwst.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/core/decimaltext.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/qsdbgrid.h"
#include "foundation/ui/controls/qsdbnavigator.h"
#include "foundation/ui/forms/formroutines.h"

#include "db/tables/MWST.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
namespace M = tbl::MWST;

const QString kRateMandatory = MissingValueText(QStringLiteral("Steuersatz"));

// A value other than 1 counts as "von Hundert", and so does NULL, which toInt turns into 0.
// ShowOwnFields makes the same choice, so grid and combo box agree on such a row.
QString ImHundertText(int imHundert)
{
    return imHundert == 1 ? QStringLiteral("im Hundert") : QStringLiteral("von Hundert");
}

} // namespace

// The order of the steps matters: the binding needs the record of m_data, and BuildControls uses
// both the data set's model and the binding. m_kz is already valid when it becomes the query
// parameter, because a code refused by IsValidKz is replaced by 1 in the initializer list.
TDlgQSMwst::TDlgQSMwst(QWidget *owner, const QSqlDatabase &cnADO, int AktStKz)
    : TRowFormDialog(owner, QStringLiteral("DlgQSMwst"), QStringLiteral("Steuersätze bearbeiten"),
                     QStringLiteral("Die Steuersatztabelle kann nicht geöffnet werden !"))
    , m_kz(TMwst::IsValidKz(AktStKz) ? AktStKz : 1)
{
    Q_UNUSED(cnADO) // the record layer works on the dictionary's connection
    m_data = new TDDDataSet(M::TABLE, {M::MWST_STKZ, M::MWST_GUELTIGAB}, this);
    // Table and column names are put into the text, but the code stays a parameter. OnCodeChosen
    // can therefore switch codes by setting STKZ and refreshing, without building the statement
    // again.
    m_data->SetSQL(QStringLiteral("select * from %1 where %2 = :STKZ order by %3")
                       .arg(M::TABLE, M::MWST_STKZ, M::MWST_GUELTIGAB));
    m_data->SetParam(QStringLiteral("STKZ"), m_kz);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    m_data->SetGridColumns(
        {{M::MWST_GUELTIGAB, QStringLiteral("Gültig ab"), {}},
         {M::MWST_STSATZ, QStringLiteral("Satz in %"),
          [](const QVariant &v) -> QVariant { return DecimalText(v.toDouble(), 2); }, right},
         {M::MWST_IMHUNDERT, QStringLiteral("Im Hundert"),
          [](const QVariant &v) -> QVariant { return ImHundertText(v.toInt()); }},
         {M::MWST_TEXT, QStringLiteral("Bezeichnung"), {}},
         {M::MWST_EXTKZ, QStringLiteral("Ext. Kz."), {}}});
    m_binding = new TFieldBinding(m_data->Record(), this);
    BuildControls();
    FinishSetup();
}

void TDlgQSMwst::BuildControls()
{
    auto *warning = new QGroupBox(this);
    auto *warningLayout = new QVBoxLayout(warning);
    auto *achtung = new QLabel(QStringLiteral("Achtung !"), warning);
    QFont bold = achtung->font();
    bold.setBold(true);
    achtung->setFont(bold);
    warningLayout->addWidget(achtung);
    warningLayout->addWidget(new QLabel(
        QStringLiteral(
            "Sollte sich ein Steuersatz ändern, so löschen Sie keinesfalls den bisherigen"),
        warning));
    warningLayout->addWidget(new QLabel(
        QStringLiteral("Steuersatz, sondern fügen Sie einen neuen Eintrag in die Liste ein !"),
        warning));
    warningLayout->addWidget(new QLabel(
        QStringLiteral(
            "Setzen Sie das Datum im Feld 'Gültig ab' auf den ersten Tag der Gültigkeit !"),
        warning));

    cbSatz = new QComboBox(this);
    cbSatz->setObjectName(QStringLiteral("cbSatz"));
    auto *codeRow = new QHBoxLayout;
    auto *codeLabel
        = new QLabel(QStringLiteral("Werteliste für Steuersatz-Kennzeichen Nr.:"), this);
    codeLabel->setBuddy(cbSatz);
    codeRow->addWidget(codeLabel);
    codeRow->addWidget(cbSatz);
    codeRow->addStretch();

    grdMwst = new TQSDBGrid(this);
    grdMwst->setObjectName(QStringLiteral("grdMwst"));
    grdMwst->setModel(m_data->Model());
    SetupQSDBGrid(grdMwst, qsOptAll);
    grdMwst->setSortingEnabled(false); // the rows stand in the order of their first day
    grdMwst->setMinimumSize(520, 160);
    LinkGridToDataSet(grdMwst, m_data);

    edGueltigAb = new TDDDateEdit(this);
    edGueltigAb->setObjectName(QStringLiteral("edGueltigAb"));
    DBEdit3 = new QLineEdit(this);
    DBEdit3->setObjectName(QStringLiteral("DBEdit3"));
    cbBerechnungsart = new QComboBox(this);
    cbBerechnungsart->setObjectName(QStringLiteral("cbBerechnungsart"));
    // The position of an entry has to equal its data value: ShowOwnFields selects by index 0 or 1,
    // while CheckBeforePost stores currentData. Sorting the entries or putting one in between
    // would show one kind and store another.
    cbBerechnungsart->addItem(QStringLiteral("von Hundert"), 0);
    cbBerechnungsart->addItem(QStringLiteral("im Hundert"), 1);
    edBezeichnung = new QLineEdit(this);
    edBezeichnung->setObjectName(QStringLiteral("edBezeichnung"));
    edExtKz = new QLineEdit(this);
    edExtKz->setObjectName(QStringLiteral("edExtKz"));

    // The rate and its kind are shown and read in the editor's own form ("19,00", the kind's
    // name); the other fields are bound as the dictionary describes them.
    auto *fields = new QFormLayout;
    m_binding->AddRow(fields, edGueltigAb, M::MWST_GUELTIGAB);
    fields->addRow(m_binding->Caption(M::MWST_STSATZ) + u':', DBEdit3);
    fields->addRow(m_binding->Caption(M::MWST_IMHUNDERT) + u':', cbBerechnungsart);
    m_binding->AddRow(fields, edBezeichnung, M::MWST_TEXT);
    m_binding->AddRow(fields, edExtKz, M::MWST_EXTKZ);

    MakeButtons(this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnNeu);
    buttons->addWidget(btnSpeichern);
    buttons->addWidget(btnLoeschen);
    buttons->addStretch();
    buttons->addWidget(btnSchliessen);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(8, 8, 8, 8);
    main->addWidget(warning);
    main->addLayout(codeRow);
    main->addWidget(grdMwst);
    main->addLayout(fields);
    main->addLayout(buttons);

    // The signals activated and textEdited come from the user's own actions, not from
    // setCurrentIndex or setText. Showing another row therefore doesn't begin an edit; with
    // currentIndexChanged or textChanged it would.
    connect(cbSatz, &QComboBox::activated, this, &TDlgQSMwst::OnCodeChosen);
    connect(DBEdit3, &QLineEdit::textEdited, this, &TDlgQSMwst::OnUserEdit);
    // This signal comes on Return as well as on leaving the field, so OnSatzExit can run twice for
    // the same rate. The second run finds its own proposal in the text field and writes the same
    // text again.
    connect(DBEdit3, &QLineEdit::editingFinished, this, &TDlgQSMwst::OnSatzExit);
    connect(cbBerechnungsart, &QComboBox::activated, this, &TDlgQSMwst::OnUserEdit);
}

void TDlgQSMwst::BeforeOpen()
{
    QStringList codes;
    TMwst::KennzListe(codes);
    {
        const QSignalBlocker block(cbSatz);
        cbSatz->addItems(codes);
        // The index is used as the code itself, here and in OnCodeChosen, so the list has to hold
        // one entry per code, in order and starting with code 0.
        cbSatz->setCurrentIndex(m_kz);
    }
}

void TDlgQSMwst::ShowOwnFields(bool hasRow)
{
    // A proposal belongs to the row it was made for. If it were kept, an equal text in the next
    // row would pass for a proposal and be overwritten by OnSatzExit.
    m_proposedText.clear();
    TDDFieldValues &values = m_data->Record().FieldValues;
    DBEdit3->setText(hasRow ? DecimalText(values.GetValue(M::MWST_STSATZ).toDouble(), 2)
                            : QString());
    // Without a row, or with no kind stored, the value converts to 0 and the combo box shows "von
    // Hundert".
    cbBerechnungsart->setCurrentIndex(values.GetValue(M::MWST_IMHUNDERT).toInt() == 1 ? 1 : 0);
}

QList<QWidget *> TDlgQSMwst::FormControls() const
{
    return {edGueltigAb, DBEdit3, cbBerechnungsart, edBezeichnung, edExtKz};
}

// Puts the new row's defaults into the record first and then shows them from there. The rate isn't
// among them, since the user has to enter it.
void TDlgQSMwst::OnInsert()
{
    const TMwstRow row = TMwstTable::NewRow(m_kz, QDate::currentDate());
    TDDFieldValues &values = m_data->Record().FieldValues;
    values.SetValue(M::MWST_STKZ, row.Stkz);
    values.SetValue(M::MWST_GUELTIGAB, QVariant::fromValue(row.GueltigAb));
    values.SetValue(M::MWST_IMHUNDERT, row.ImHundert);
    ShowFields();
    // Has to follow ShowFields: an unset rate converts to 0 and would be shown as a zero with two
    // decimals. An empty field is refused by CheckBeforePost, whereas that zero would be read as
    // an entered rate.
    DBEdit3->clear();
    UpdateControls();
    DBEdit3->setFocus();
}

// Keeps the text in step with the rate while a row is edited. An empty or unreadable rate is
// passed over silently here; CheckBeforePost reports it when the row is to be stored.
void TDlgQSMwst::OnSatzExit()
{
    if (!m_data->Editing())
        return;
    double satz = 0;
    if (DBEdit3->text().trimmed().isEmpty() || !ParseDecimalText(DBEdit3->text(), satz))
        return;
    // A text the program proposed follows a corrected rate; one the user wrote stays.
    const QString text = edBezeichnung->text();
    // The rate field isn't bound, so the record still holds the old rate while the user types.
    // With 19 stored and the text equal to DefaultText(19), entering 20 replaces it with
    // DefaultText(20). A further change to 21 is recognized through m_proposedText. For a new row
    // there is no stored rate to compare with, hence the test for dsEdit.
    const double stored = m_data->Record().FieldValues.GetValue(M::MWST_STSATZ).toDouble();
    const bool proposal = text.trimmed().isEmpty() || text == m_proposedText
        || (m_data->State() == TQSDataSet::dsEdit && text == TMwstTable::DefaultText(stored));
    if (!proposal)
        return;
    m_proposedText = TMwstTable::DefaultText(satz);
    edBezeichnung->setText(m_proposedText);
}

// Returns true when the row may be stored. The rate is checked as text first, then the fields are
// moved into the record, and at last the table's rules judge the complete row. On a refusal the
// focus goes to a field to be corrected and the edit stays open.
bool TDlgQSMwst::CheckBeforePost()
{
    const QString satzText = DBEdit3->text().trimmed();
    if (satzText.isEmpty()) {
        ShowMsgDlg(kRateMandatory, mtInformation, mbOK, 0);
        DBEdit3->setFocus();
        return false;
    }
    double satz = 0;
    if (!ParseDecimalText(satzText, satz)) {
        ShowMsgDlg(QStringLiteral("\"%1\" ist kein gültiger Steuersatz.").arg(satzText), mtWarning,
                   mbOK, 0);
        DBEdit3->setFocus();
        return false;
    }
    m_binding->Take(); // a refused field has its message and the focus
    TDDAccess &record = m_data->Record();
    TDDFieldValues &values = record.FieldValues;
    // No field of the form shows the code, so it is written here. It comes from m_kz, which is why
    // OnCodeChosen may change m_kz only after posting.
    values.SetValue(M::MWST_STKZ, m_kz);
    values.SetValue(M::MWST_STSATZ, satz);
    values.SetValue(M::MWST_IMHUNDERT, cbBerechnungsart->currentData().toInt());
    // Built from the record after Take, so the rules see the values about to be stored and not an
    // earlier state of the form.
    const TMwstRow row {m_kz,
                        values.GetValue(M::MWST_GUELTIGAB).value<TDateTime>(),
                        satz,
                        values.GetValue(M::MWST_IMHUNDERT).toInt(),
                        values.GetValue(M::MWST_TEXT).toString(),
                        values.GetValue(M::MWST_EXTKZ).toString()};
    TMwstRow original;
    const bool editing = m_data->State() == TQSDataSet::dsEdit;
    if (editing) {
        // The positions follow the key list given to TDDDataSet in the constructor: 0 is the code,
        // 1 the first day. Changing the order there means changing it here. For a new row there is
        // no earlier key, and CheckRow gets a null pointer.
        original.Stkz = record.KeyFieldValues.value(0).toInt();
        original.GueltigAb = record.KeyFieldValues.value(1).value<TDateTime>();
    }
    // The result is empty when the row keeps the rules, otherwise it names the field at fault. A
    // fault in a field other than the date leads to the rate field.
    const QString fault = TMwstTable::CheckRow(row, editing ? &original : nullptr);
    if (fault.isEmpty())
        return true;
    if (fault == M::MWST_GUELTIGAB) {
        edGueltigAb->setFocus();
        edGueltigAb->selectAll(); // typed anew as a whole
    } else
        DBEdit3->setFocus();
    return false;
}

void TDlgQSMwst::OnCodeChosen(int comboIndex)
{
    if (comboIndex == m_kz)
        return;
    // Posting comes before m_kz changes, because CheckBeforePost writes m_kz into the row. Going
    // from code 1 to 2 during an edit stores the row under 1; in the reverse order it would move
    // to code 2. If the row can't be stored, the combo box returns to the old code and the row
    // stays on the form.
    if (!m_data->Post()) {
        const QSignalBlocker block(cbSatz);
        cbSatz->setCurrentIndex(m_kz);
        return;
    }
    m_kz = comboIndex;
    m_data->SetParam(QStringLiteral("STKZ"), m_kz);
    // The new parameter takes effect with this query. The form is then filled from the first row
    // of the new code, since the former position means nothing there.
    m_data->Refresh();
    m_data->First();
    ShowFields();
    UpdateControls();
}

void TDlgQSMwst::OnLoeschen()
{
    // A row not stored yet is dropped; the question is about the stored rate.
    if (m_data->State() == TQSDataSet::dsInsert) {
        DeleteCurrent();
        return;
    }
    // No and Cancel have the same effect: the row stays.
    if (ShowMsgDlg(QStringLiteral("Möchten Sie den Steuersatz wirklich löschen?"), mtConfirmation,
                   mbYes | mbNo | mbCancel, 0)
        != mrYes)
        return;
    DeleteCurrent();
}

int ExecMwstDlg(QWidget *owner, const QSqlDatabase &cn, int code)
{
    return ShowModalForm(
        owner, [&](QWidget *o) { return new TDlgQSMwst(o, cn, code); }, poOwnerFormCenter);
}

void ExecMwstDlg(QWidget *owner)
{
    // The modal result is ignored, since rows are stored while the editor is open. Even a dialog
    // that was cancelled can have changed rates, so the reload below doesn't depend on it.
    ExecMwstDlg(owner, DM->cnMain(), 0);
    if (!Mwst)
        return;
    // The changes are already in the database at this point. A failed reload is therefore reported
    // here and not passed on to the main window.
    try {
        Mwst->ReLoad();
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Die Steuersätze können nicht neu gelesen werden: ")
                       + ExceptionText(e),
                   mtError, mbOK, 0);
    }
}
