#include "foundation/ui/money/dlgqscurrency.h"

#include "foundation/money/currencycalc.h"
#include "foundation/db/dberror.h"
#include "foundation/db/dm.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/decimaltext.h"
#include "foundation/ui/forms/formroutines.h"
#include "foundation/ui/controls/qsdbgrid.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kRowIndexRole = Qt::UserRole + 1;
constexpr int kSortRole = Qt::UserRole + 2;

QPushButton *MakeButton(const QString &caption, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false); // Return in a field stores nothing by itself
    return b;
}

QLineEdit *MakeEdit(const QString &name, int maxLength, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}
} // namespace

TDlgQSCurrency::TDlgQSCurrency(QWidget *owner, const QSqlDatabase &cn, const TQSCurrencyCalc *calc)
    : TRowEditDialog(owner), m_table(cn)
{
    if (calc) {
        m_firstCurr = calc->FirstCurr();
        m_secondCurr = calc->SecondCurr();
    }
    setObjectName(QStringLiteral("DlgQSCurrency"));
    setWindowTitle(QStringLiteral("Währungen"));
    BuildControls();
    adjustSize();
    layout()->activate(); // places the buttons, so that they can be measured
    FitClientToControl(this, btnSchliessen, 8, 8);
    setFixedSize(size());
    EnableFields();
    UpdateButtons();
}

void TDlgQSCurrency::BuildControls()
{
    grdCurrency = new TQSDBGrid(this);
    grdCurrency->setObjectName(QStringLiteral("grdCurrency"));
    m_model = new QStandardItemModel(0, 4, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Kürzel"), QStringLiteral("Anzeige"),
                                        QStringLiteral("Bezeichnung"),
                                        QStringLiteral("Kurs in Leitw.")});
    m_model->horizontalHeaderItem(3)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_model->setSortRole(kSortRole);
    grdCurrency->setModel(m_model);
    SetupQSDBGrid(grdCurrency, qsOptAll);
    grdCurrency->setMinimumSize(380, 200);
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
    for (int i = 0; i < hint.size(); ++i)
        currLayout->addWidget(new QLabel(hint[i], currencies), 2 + i, 0, 1, 2);

    auto *entry = new QGroupBox(QStringLiteral("Währungseintrag bearbeiten"), this);
    auto *entryLayout = new QGridLayout(entry);
    edKuerzel = MakeEdit(QStringLiteral("edKuerzel"), 3, entry);
    edAnzeige = MakeEdit(QStringLiteral("edAnzeige"), 3, entry);
    edBez = MakeEdit(QStringLiteral("edBez"), 30, entry);
    edKurs = MakeEdit(QStringLiteral("edKurs"), 0, entry);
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
    btnNeu = MakeButton(QStringLiteral("Neu"), QStringLiteral("btnNeu"), entry);
    btnSpeichern = MakeButton(QStringLiteral("Speichern"), QStringLiteral("btnSpeichern"), entry);
    btnLoeschen = MakeButton(QStringLiteral("Löschen"), QStringLiteral("btnLoeschen"), entry);
    auto *entryButtons = new QHBoxLayout;
    entryButtons->addWidget(btnNeu);
    entryButtons->addWidget(btnSpeichern);
    entryButtons->addWidget(btnLoeschen);
    entryLayout->addLayout(entryButtons, int(fields.size()), 0, 1, 2);

    auto *sideColumn = new QVBoxLayout;
    sideColumn->addWidget(currencies);
    sideColumn->addWidget(entry);
    sideColumn->addStretch();

    btnSchliessen = MakeButton(QStringLiteral("Schließen"), QStringLiteral("btnSchliessen"), this);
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

    connect(grdCurrency->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { OnCurrentRowChanged(current.row()); });
    for (QLineEdit *e : {edKuerzel, edAnzeige, edBez, edKurs})
        connect(e, &QLineEdit::textEdited, this, &TDlgQSCurrency::OnFieldEdited);
    edKurs->installEventFilter(this);
    connect(btnNeu, &QPushButton::clicked, this, &TDlgQSCurrency::OnNeu);
    connect(btnSpeichern, &QPushButton::clicked, this, &TDlgQSCurrency::OnSpeichern);
    connect(btnLoeschen, &QPushButton::clicked, this, &TDlgQSCurrency::OnLoeschen);
    connect(btnSchliessen, &QPushButton::clicked, this, &TDlgQSCurrency::reject);
}

void TDlgQSCurrency::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    try {
        m_rows = m_table.LoadRows();
    } catch (const std::exception &) {
        ShowMsgDlg(QStringLiteral("Die Währungstabelle kann nicht geöffnet werden!"), mtError, mbOK,
                   0);
        // Closing inside the show would end the dialog before its modal loop runs.
        QTimer::singleShot(0, this, &TDlgQSCurrency::reject);
        return;
    }
    m_current = m_rows.isEmpty() ? -1 : 0;
    FillGrid();
}

bool TDlgQSCurrency::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the field, not the window: another window taking the focus is no exit.
    if (watched == edKurs && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            OnKursExit();
    }
    return QDialog::eventFilter(watched, event);
}

bool TDlgQSCurrency::LoadRows(const QString &select)
{
    QList<TCurrItem> rows;
    try {
        rows = m_table.LoadRows();
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Die Währungstabelle kann nicht geöffnet werden!\r")
                       + ExceptionText(e),
                   mtError, mbOK, 0);
        return false;
    }
    m_rows = rows;
    m_current = m_rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_rows.size(); ++i)
        if (!select.isEmpty() && m_rows[i].Kuerzel.compare(select, Qt::CaseInsensitive) == 0)
            m_current = i;
    FillGrid();
    return true;
}

void TDlgQSCurrency::FillGrid()
{
    const QSignalBlocker blockSelection(grdCurrency->selectionModel());
    m_model->removeRows(0, m_model->rowCount());
    for (int i = 0; i < m_rows.size(); ++i) {
        const TCurrItem &r = m_rows[i];
        QList<QStandardItem *> items {new QStandardItem(r.Kuerzel), new QStandardItem(r.Anzeige),
                                      new QStandardItem(r.Bez),
                                      new QStandardItem(DecimalText(r.Kurs))};
        items[0]->setData(i, kRowIndexRole);
        items[0]->setData(r.Kuerzel, kSortRole);
        items[1]->setData(r.Anzeige, kSortRole);
        items[2]->setData(r.Bez, kSortRole);
        items[3]->setData(r.Kurs, kSortRole);
        items[3]->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        m_model->appendRow(items);
    }
    SelectRow(m_current);
}

QVariant TDlgQSCurrency::RowKey(int index) const
{
    return m_rows[index].Kuerzel;
}

int TDlgQSCurrency::RowIndexOfGridRow(int gridRow) const
{
    const QStandardItem *item = gridRow >= 0 ? m_model->item(gridRow, 0) : nullptr;
    return item ? item->data(kRowIndexRole).toInt() : -1;
}

void TDlgQSCurrency::SelectGridRow(int index)
{
    const QSignalBlocker block(grdCurrency->selectionModel());
    grdCurrency->selectionModel()->clearSelection();
    grdCurrency->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    for (int gridRow = 0; gridRow < m_model->rowCount(); ++gridRow)
        if (RowIndexOfGridRow(gridRow) == index) {
            grdCurrency->selectionModel()->setCurrentIndex(m_model->index(gridRow, 0),
                                                           QItemSelectionModel::ClearAndSelect
                                                               | QItemSelectionModel::Rows);
            grdCurrency->scrollTo(m_model->index(gridRow, 0));
        }
    grdCurrency->viewport()->update();
}

void TDlgQSCurrency::SelectRow(int index)
{
    SelectGridRow(index);
    m_current = index;
    ShowFields(index >= 0 && index < m_rows.size() ? m_rows[index] : TCurrItem {});
    EnableFields();
    UpdateButtons();
}

void TDlgQSCurrency::ShowFields(const TCurrItem &row)
{
    const bool wasFilling = m_filling;
    m_filling = true;
    edKuerzel->setText(row.Kuerzel);
    edAnzeige->setText(row.Anzeige);
    edBez->setText(row.Bez);
    edKurs->setText(m_current >= 0 ? DecimalText(row.Kurs) : QString());
    m_filling = wasFilling;
}

void TDlgQSCurrency::EnableFields()
{
    const bool enabled = m_state == esInsert || m_current >= 0;
    for (QLineEdit *e : {edKuerzel, edAnzeige, edBez, edKurs})
        e->setEnabled(enabled);
}

void TDlgQSCurrency::UpdateButtons()
{
    const bool editing = m_state != esBrowse;
    btnSpeichern->setEnabled(editing);
    btnNeu->setEnabled(true);
    btnLoeschen->setEnabled(editing || !m_rows.isEmpty());
}

void TDlgQSCurrency::OnFieldEdited()
{
    if (m_filling || m_state != esBrowse || m_current < 0)
        return;
    m_state = esEdit;
    UpdateButtons();
}

void TDlgQSCurrency::OnKursExit()
{
    if (m_kursMessage || m_state == esBrowse)
        return;
    double kurs = 0;
    if (edKurs->text().trimmed().isEmpty() || !ParseDecimalText(edKurs->text(), kurs) || kurs != 0)
        return;
    m_kursMessage = true;
    ShowMsgDlg(QStringLiteral("Der Kurs darf nicht 0 sein!"), mtError, mbOK, 0);
    m_kursMessage = false;
    // Back to the field once the focus change that left it is over.
    QTimer::singleShot(0, edKurs, [this] { edKurs->setFocus(); });
}

bool TDlgQSCurrency::ReadFields(TCurrItem &row) const
{
    row.Kuerzel = edKuerzel->text().trimmed();
    row.Anzeige = edAnzeige->text();
    row.Bez = edBez->text();
    const QString kurs = edKurs->text().trimmed();
    if (!kurs.isEmpty() && !ParseDecimalText(kurs, row.Kurs)) {
        ShowMsgDlg(QStringLiteral("\"%1\" ist kein gültiger Kurs.").arg(kurs), mtError, mbOK, 0);
        return false;
    }
    if (kurs.isEmpty())
        row.Kurs = 0; // refused by the check as a rate of 0
    return true;
}

bool TDlgQSCurrency::Post()
{
    if (m_state == esBrowse)
        return true;
    TCurrItem row;
    if (!ReadFields(row))
        return false;
    const TCurrItem *original = m_state == esEdit ? &m_rows[m_current] : nullptr;
    if (!m_table.SaveRow(row, original))
        return false;
    m_state = esBrowse;
    LoadRows(row.Kuerzel);
    return true;
}

void TDlgQSCurrency::StartInsert()
{
    m_beforeInsert = m_current;
    m_state = esInsert;
    SelectRow(-1);
    edKuerzel->setFocus();
}

void TDlgQSCurrency::OnLoeschen()
{
    const QString code = m_state == esInsert ? edKuerzel->text().trimmed()
        : m_current >= 0                     ? m_rows[m_current].Kuerzel
                                             : QString();
    if (!TCurrencyTable::CheckDelete(code, m_firstCurr, m_secondCurr))
        return;
    if (ShowMsgDlg(QStringLiteral("Möchten Sie die Währung \"%1\" wirklich löschen?").arg(code),
                   mtConfirmation, mbYes | mbNo | mbCancel, 0)
        != mrYes)
        return;
    if (m_state == esInsert) {
        Cancel();
        return;
    }
    if (m_current < 0 || !m_table.DeleteRow(code))
        return;
    m_state = esBrowse;
    LoadRows();
}

int ExecCurrencyDlg(QWidget *owner, const QSqlDatabase &cn, TQSCurrencyCalc *calc)
{
    const int result = ShowModalForm(
        owner, [&](QWidget *o) { return new TDlgQSCurrency(o, cn, calc); }, poOwnerFormCenter);
    if (calc)
        calc->ReloadCurrList();
    return result;
}

void ExecCurrencyDlg(QWidget *owner)
{
    try {
        ExecCurrencyDlg(owner, DM->cnMain(), CurrencyCalc);
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Die Währungen können nicht neu gelesen werden: ")
                       + ExceptionText(e),
                   mtError, mbOK, 0);
    }
}
