/*
 * Edits the currency table in a modal dialog: a grid and an entry form work on the same data set,
 * with the row handling in the base class. The binding carries code, display text and name between
 * form and record, while the rate travels by hand: ShowOwnFields writes it into edKurs and
 * CheckBeforePost checks it and puts it into the record. The lead and second currency come from
 * the calculator; they are shown as labels and passed to the checks as protected codes. After the
 * dialog ends, ExecCurrencyDlg has the calculator read its list again.
 */
#include "foundation/ui/money/dlgqscurrency.h"

#include "foundation/db/dberror.h"
#include "foundation/db/dm.h"
#include "foundation/dictionary/dddataset.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/currencycalc.h"
#include "foundation/money/currencytable.h"
#include "foundation/ui/controls/charcase.h"
#include "foundation/core/decimaltext.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/controls/qsdbgrid.h"
#include "foundation/ui/controls/qsdbnavigator.h"
#include "foundation/ui/forms/formroutines.h"

#include "db/tables/WAEHRUNG.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
namespace W = tbl::WAEHRUNG;

QLineEdit *MakeEdit(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// The rate as typed; false when the text is no number.
bool ParseKurs(const QString &text, double &kurs)
{
    kurs = 0;
    const QString t = text.trimmed();
    // Empty text passes with the rate 0, and the callers decide what that means: OnKursExit
    // ignores it, CheckBeforePost hands the 0 to CheckRow. Infinity and NaN count as no number.
    return t.isEmpty() || (ParseDecimalText(t, kurs) && std::isfinite(kurs));
}
} // namespace

TDlgQSCurrency::TDlgQSCurrency(QWidget *owner, const QSqlDatabase &cn, const TQSCurrencyCalc *calc)
    : TRowFormDialog(owner, QStringLiteral("DlgQSCurrency"), QStringLiteral("Währungen"),
                     QStringLiteral("Die Währungstabelle kann nicht geöffnet werden!"))
{
    Q_UNUSED(cn) // the record layer works on the dictionary's connection
    if (calc) {
        // Read before BuildControls, which puts both codes into labels. Without a calculator they
        // stay empty.
        m_firstCurr = calc->FirstCurr();
        m_secondCurr = calc->SecondCurr();
    }
    m_data = new TDDDataSet(W::TABLE, {W::WR_KUERZEL}, this);
    m_data->SetSQL(QStringLiteral("select * from %1 order by %2").arg(W::TABLE, W::WR_KUERZEL));
    m_data->SetGridColumns(
        {{W::WR_KUERZEL, QStringLiteral("Kürzel"), {}},
         {W::WR_ANZEIGE, QStringLiteral("Anzeige"), {}},
         {W::WR_BEZ, QStringLiteral("Bezeichnung"), {}},
         {W::WR_KURS, QStringLiteral("Kurs in Leitw."),
          [](const QVariant &v) -> QVariant { return DecimalText(v.toDouble()); },
          Qt::AlignRight | Qt::AlignVCenter}});
    // The binding works on the data set's own record, so the data set has to exist first, and
    // BuildControls then adds the edits to the binding.
    m_binding = new TFieldBinding(m_data->Record(), this);
    BuildControls();
    FinishSetup();
}

void TDlgQSCurrency::BuildControls()
{
    grdCurrency = new TQSDBGrid(this);
    grdCurrency->setObjectName(QStringLiteral("grdCurrency"));
    grdCurrency->setModel(m_data->Model());
    SetupQSDBGrid(grdCurrency, qsOptAll);
    // Set after SetupQSDBGrid so that the grid's general options do not have the last word on
    // sorting.
    grdCurrency->setSortingEnabled(false); // the rows stand in the order of their code
    grdCurrency->setMinimumSize(380, 200);
    LinkGridToDataSet(grdCurrency, m_data);
    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(new QLabel(QStringLiteral("Währungen "), this));
    listColumn->addWidget(grdCurrency);

    auto *currencies = new QGroupBox(this);
    auto *currLayout = new QGridLayout(currencies);
    lblFirstCurr = new QLabel(m_firstCurr, currencies);
    lblFirstCurr->setObjectName(QStringLiteral("lblFirstCurr"));
    lblSecCurr = new QLabel(m_secondCurr, currencies);
    lblSecCurr->setObjectName(QStringLiteral("lblSecCurr"));
    currLayout->addWidget(new QLabel(QStringLiteral("Leitwährung:"), currencies), 0, 0);
    currLayout->addWidget(lblFirstCurr, 0, 1);
    currLayout->addWidget(new QLabel(QStringLiteral("Zweitwährung:"), currencies), 1, 0);
    currLayout->addWidget(lblSecCurr, 1, 1);
    const QStringList hint {
        QStringLiteral("Hinweis:"),
        QStringLiteral(
            "Die Leitwährung und die Zweitwährung können Sie in den Firmendaten festlegen."),
        QStringLiteral("Die Kurse müssen immer der Leitwährung entsprechen.")};
    // The hint lines follow the two currency rows, in grid rows 2 to 4, and span both columns.
    for (int i = 0; i < hint.size(); ++i)
        currLayout->addWidget(new QLabel(hint[i], currencies), 2 + i, 0, 1, 2);

    auto *entry = new QGroupBox(QStringLiteral("Währungseintrag bearbeiten"), this);
    auto *entryLayout = new QGridLayout(entry);
    edKuerzel = m_binding->Add(MakeEdit(QStringLiteral("edKuerzel"), entry), W::WR_KUERZEL);
    SetCharCaseUpper(edKuerzel);
    edAnzeige = m_binding->Add(MakeEdit(QStringLiteral("edAnzeige"), entry), W::WR_ANZEIGE);
    edBez = m_binding->Add(MakeEdit(QStringLiteral("edBez"), entry), W::WR_BEZ);
    // The rate is shown and read in the editor's own form ("0,9").
    edKurs = MakeEdit(QStringLiteral("edKurs"), entry);
    edKurs->setAlignment(Qt::AlignRight);
    const QList<QPair<QString, QLineEdit *>> fields {{QStringLiteral("Kürzel:"), edKuerzel},
                                                     {QStringLiteral("Anzeige:"), edAnzeige},
                                                     {QStringLiteral("Bezeichnung:"), edBez},
                                                     {QStringLiteral("Kurs:"), edKurs}};
    for (int i = 0; i < fields.size(); ++i) {
        auto *label = new QLabel(fields[i].first, entry);
        label->setBuddy(fields[i].second);
        entryLayout->addWidget(label, i, 0);
        entryLayout->addWidget(fields[i].second, i, 1);
    }
    MakeButtons(entry);
    auto *entryButtons = new QHBoxLayout;
    entryButtons->addWidget(btnNeu);
    entryButtons->addWidget(btnSpeichern);
    entryButtons->addWidget(btnLoeschen);
    // The field count is the first free row: four fields take rows 0 to 3, the buttons row 4.
    entryLayout->addLayout(entryButtons, int(fields.size()), 0, 1, 2);

    auto *sideColumn = new QVBoxLayout;
    sideColumn->addWidget(currencies);
    sideColumn->addWidget(entry);
    sideColumn->addStretch();

    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(btnSchliessen);

    auto *columns = new QHBoxLayout;
    columns->addLayout(listColumn, 1);
    columns->addLayout(sideColumn);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(8, 8, 8, 8);
    main->addLayout(columns);
    main->addLayout(closeRow);

    // The binding does not know edKurs, so its changes are reported here. textEdited fires for
    // typing but not for setText, so showing a row does not count as an edit.
    connect(edKurs, &QLineEdit::textEdited, this, &TDlgQSCurrency::OnUserEdit);
    edKurs->installEventFilter(this);
}

bool TDlgQSCurrency::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the field, not the window: another window taking the focus is no exit.
    if (watched == edKurs && event->type() == QEvent::FocusOut) {
        // The popup reason covers the field's own context menu. The event is only observed and
        // still goes on to the base class, so the edit handles its focus loss as usual.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            OnKursExit();
    }
    return TRowFormDialog::eventFilter(watched, event);
}

void TDlgQSCurrency::ShowOwnFields(bool hasRow)
{
    // A new currency or an empty table shows a blank field rather than a rate of 0.
    edKurs->setText(m_data->State() != TQSDataSet::dsInsert && hasRow
                        ? DecimalText(m_data->Record().FieldValues.GetValue(W::WR_KURS).toDouble())
                        : QString());
}

QList<QWidget *> TDlgQSCurrency::FormControls() const
{
    return {edKuerzel, edAnzeige, edBez, edKurs};
}

void TDlgQSCurrency::OnInsert()
{
    ShowFields();
    UpdateControls();
    // The focus comes last, since a control that is still disabled would not take it.
    edKuerzel->setFocus();
}

void TDlgQSCurrency::OnKursExit()
{
    // Only a row being edited is checked. m_kursMessage is set while CheckKurs runs, so a focus
    // loss during that time does not start a second check.
    if (m_kursMessage || !m_data->Editing())
        return;
    double kurs = 0;
    // Blank or unreadable text does not hold the user in the field. "abc" passes here in silence
    // and is named by CheckBeforePost when the row is to be stored.
    if (edKurs->text().trimmed().isEmpty() || !ParseKurs(edKurs->text(), kurs))
        return;
    m_kursMessage = true;
    const bool taken = TCurrencyTable::CheckKurs(kurs);
    m_kursMessage = false;
    // Back to the field once the focus change that left it is over.
    if (!taken)
        QTimer::singleShot(0, edKurs, [this] { edKurs->setFocus(); });
}

// Returning false keeps the row from being posted. Nothing is written into the record until the
// rate has been parsed and CheckRow has accepted the row, so a refused input leaves the record as
// it was.
bool TDlgQSCurrency::CheckBeforePost()
{
    double kurs = 0;
    const QString kursText = edKurs->text().trimmed();
    if (!ParseKurs(kursText, kurs)) {
        ShowMsgDlg(QStringLiteral("\"%1\" ist kein gültiger Kurs.").arg(kursText), mtWarning, mbOK,
                   0);
        edKurs->setFocus();
        return false;
    }
    TDDAccess &record = m_data->Record();
    // Codes are matched by exact case ("EUR" in the company row), so they are stored in capitals.
    TCurrItem row {edKuerzel->text().trimmed().toUpper(), edAnzeige->text(), edBez->text(), kurs};
    TCurrItem original;
    const bool editing = m_data->State() == TQSDataSet::dsEdit;
    // The key values hold the code as stored, even if the user has typed another one, so CheckRow
    // can compare old and new. Only the code of the original is filled in.
    if (editing)
        original.Kuerzel = record.KeyFieldValues.value(0).toString();
    // A new row has no original and passes null. The result is the name of the column at fault, or
    // empty if the row is accepted.
    const QString fault
        = TCurrencyTable::CheckRow(row, editing ? &original : nullptr,
                                   TCurrencyTable::ProtectedCodes(m_firstCurr, m_secondCurr));
    if (!fault.isEmpty()) {
        (fault == W::WR_KURS ? edKurs : edKuerzel)->setFocus();
        return false;
    }
    // Take comes first because it brings in the code as typed. The next line replaces it with the
    // trimmed capitals that were checked, so " eur " is stored as "EUR". The rate is not bound and
    // reaches the record only through SetValue.
    m_binding->Take();
    record.FieldValues.SetValue(W::WR_KUERZEL, row.Kuerzel);
    record.FieldValues.SetValue(W::WR_KURS, kurs);
    return true;
}

void TDlgQSCurrency::OnLoeschen()
{
    // A currency not stored yet is dropped without a question.
    if (m_data->State() == TQSDataSet::dsInsert) {
        DeleteCurrent();
        return;
    }
    // While editing, the question names the code in the field, otherwise the one in the record.
    const QString code = m_data->Editing()
        ? edKuerzel->text().trimmed()
        : m_data->Record().FieldValues.GetValue(W::WR_KUERZEL).toString();
    const QString stored = m_data->State() == TQSDataSet::dsInsert
        ? QString()
        : m_data->Record().KeyFieldValues.value(0).toString();
    // The stored code decides, not the typed one: if the protected "EUR" has been overwritten with
    // "XYZ" in the field, the check still gets "EUR".
    if (!TCurrencyTable::CheckDelete(stored.isEmpty() ? code : stored,
                                     TCurrencyTable::ProtectedCodes(m_firstCurr, m_secondCurr)))
        return;
    // Any answer but Yes, closing the box included, keeps the currency.
    if (ShowMsgDlg(QStringLiteral("Möchten Sie die Währung \"%1\" wirklich löschen?").arg(code),
                   mtConfirmation, mbYes | mbNo | mbCancel, 0)
        != mrYes)
        return;
    DeleteCurrent();
}

int ExecCurrencyDlg(QWidget *owner, const QSqlDatabase &cn, TQSCurrencyCalc *calc)
{
    const int result = ShowModalForm(
        owner, [&](QWidget *o) { return new TDlgQSCurrency(o, cn, calc); }, poOwnerFormCenter);
    // Done whatever the result, because rows stored while the dialog was open remain stored even
    // if it is then closed without OK.
    if (calc)
        calc->ReloadCurrList();
    return result;
}

void ExecCurrencyDlg(QWidget *owner)
{
    // The overload above lets exceptions through, from the dialog as well as from the reload; here
    // they end in a message instead of reaching the caller.
    try {
        ExecCurrencyDlg(owner, DM->cnMain(), CurrencyCalc);
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Die Währungen können nicht neu gelesen werden: ")
                       + ExceptionText(e),
                   mtError, mbOK, 0);
    }
}
