#include "foundation/ui/money/dlgqsmwst.h"

#include "foundation/db/dberror.h"
#include "foundation/db/dm.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/money/mwst.h"
#include "foundation/ui/controls/decimaltext.h"
#include "foundation/ui/forms/formroutines.h"
#include "foundation/ui/controls/qsdbgrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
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
const QDate kNoDate(1899, 12, 30); // day 0: shown empty
constexpr int kRowIndexRole = Qt::UserRole + 1;
constexpr int kSortRole = Qt::UserRole + 2;

QString ImHundertText(int imHundert)
{
    return imHundert == 1 ? QStringLiteral("im Hundert") : QStringLiteral("von Hundert");
}

QPushButton *MakeButton(const QString &caption, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false); // Return in a field stores nothing by itself
    return b;
}
} // namespace

TDlgQSMwst::TDlgQSMwst(QWidget *owner, const QSqlDatabase &cnADO, int AktStKz)
    : TRowEditDialog(owner), m_table(cnADO), m_kz(TMwst::IsValidKz(AktStKz) ? AktStKz : 1)
{
    setObjectName(QStringLiteral("DlgQSMwst"));
    setWindowTitle(QStringLiteral("Steuersätze bearbeiten"));
    BuildControls();
    adjustSize();
    layout()->activate(); // places the buttons, so that they can be measured
    FitClientToControl(this, btnSchliessen, 8, 8);
    setFixedSize(size());
    EnableFields();
    UpdateButtons();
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
    m_model = new QStandardItemModel(0, 5, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Gültig ab"), QStringLiteral("Satz in %"),
                                        QStringLiteral("Im Hundert"), QStringLiteral("Bezeichnung"),
                                        QStringLiteral("Ext. Kz.")});
    m_model->setSortRole(kSortRole);
    grdMwst->setModel(m_model);
    SetupQSDBGrid(grdMwst, qsOptAll);
    grdMwst->setMinimumSize(520, 160);

    edGueltigAb = new QDateEdit(this);
    edGueltigAb->setObjectName(QStringLiteral("edGueltigAb"));
    edGueltigAb->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edGueltigAb->setCalendarPopup(true);
    edGueltigAb->setMinimumDate(kNoDate);
    edGueltigAb->setSpecialValueText(QStringLiteral(" ")); // day 0 shows empty
    DBEdit3 = new QLineEdit(this);
    DBEdit3->setObjectName(QStringLiteral("DBEdit3"));
    cbBerechnungsart = new QComboBox(this);
    cbBerechnungsart->setObjectName(QStringLiteral("cbBerechnungsart"));
    cbBerechnungsart->addItem(QStringLiteral("von Hundert"), 0);
    cbBerechnungsart->addItem(QStringLiteral("im Hundert"), 1);
    edBezeichnung = new QLineEdit(this);
    edBezeichnung->setObjectName(QStringLiteral("edBezeichnung"));
    edBezeichnung->setMaxLength(30);
    edExtKz = new QLineEdit(this);
    edExtKz->setObjectName(QStringLiteral("edExtKz"));
    edExtKz->setMaxLength(2);

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Gültig ab:"), edGueltigAb);
    fields->addRow(QStringLiteral("Steuersatz:"), DBEdit3);
    fields->addRow(QStringLiteral("Berechnungsart:"), cbBerechnungsart);
    fields->addRow(QStringLiteral("Bezeichnung:"), edBezeichnung);
    fields->addRow(QStringLiteral("Ext. Kennzeichen:"), edExtKz);

    btnNeu = MakeButton(QStringLiteral("Neu"), QStringLiteral("btnNeu"), this);
    btnSpeichern = MakeButton(QStringLiteral("Speichern"), QStringLiteral("btnSpeichern"), this);
    btnLoeschen = MakeButton(QStringLiteral("Löschen"), QStringLiteral("btnLoeschen"), this);
    btnSchliessen = MakeButton(QStringLiteral("Schließen"), QStringLiteral("btnSchliessen"), this);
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

    connect(cbSatz, &QComboBox::activated, this, &TDlgQSMwst::OnCodeChosen);
    connect(grdMwst->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { OnCurrentRowChanged(current.row()); });
    connect(edGueltigAb, &QDateEdit::dateChanged, this, &TDlgQSMwst::OnFieldEdited);
    connect(DBEdit3, &QLineEdit::textEdited, this, &TDlgQSMwst::OnFieldEdited);
    connect(DBEdit3, &QLineEdit::editingFinished, this, &TDlgQSMwst::OnSatzExit);
    connect(cbBerechnungsart, &QComboBox::activated, this, &TDlgQSMwst::OnFieldEdited);
    connect(edBezeichnung, &QLineEdit::textEdited, this, &TDlgQSMwst::OnFieldEdited);
    connect(edExtKz, &QLineEdit::textEdited, this, &TDlgQSMwst::OnFieldEdited);
    connect(btnNeu, &QPushButton::clicked, this, &TDlgQSMwst::OnNeu);
    connect(btnSpeichern, &QPushButton::clicked, this, &TDlgQSMwst::OnSpeichern);
    connect(btnLoeschen, &QPushButton::clicked, this, &TDlgQSMwst::OnLoeschen);
    connect(btnSchliessen, &QPushButton::clicked, this, &TDlgQSMwst::reject);
}

void TDlgQSMwst::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_opened)
        return;
    m_opened = true;
    if (!OpenData()) {
        ShowMsgDlg(QStringLiteral("Die Steuersatztabelle kann nicht geöffnet werden !"), mtError,
                   mbOK, 0);
        // Closing inside the show would end the dialog before its modal loop runs.
        QTimer::singleShot(0, this, &TDlgQSMwst::reject);
    }
}

bool TDlgQSMwst::OpenData()
{
    QStringList codes;
    TMwst::KennzListe(codes);
    {
        const QSignalBlocker block(cbSatz);
        cbSatz->addItems(codes);
        cbSatz->setCurrentIndex(m_kz);
    }
    try {
        m_rows = m_table.LoadRows(m_kz);
    } catch (const std::exception &) {
        return false;
    }
    m_current = m_rows.isEmpty() ? -1 : 0;
    FillGrid();
    return true;
}

bool TDlgQSMwst::LoadRows(int kz, const TDateTime &select)
{
    QList<TMwstRow> rows;
    try {
        rows = m_table.LoadRows(kz);
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Die Steuersatztabelle kann nicht geöffnet werden !\r")
                       + ExceptionText(e),
                   mtError, mbOK, 0);
        return false;
    }
    m_kz = kz;
    m_rows = rows;
    m_current = m_rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_rows.size(); ++i)
        if (!select.isZero() && m_rows[i].GueltigAb == select)
            m_current = i;
    FillGrid();
    return true;
}

void TDlgQSMwst::FillGrid()
{
    const QSignalBlocker blockSelection(grdMwst->selectionModel());
    m_model->removeRows(0, m_model->rowCount());
    for (int i = 0; i < m_rows.size(); ++i) {
        const TMwstRow &r = m_rows[i];
        const QDate date = r.GueltigAb.date();
        QList<QStandardItem *> items {
            new QStandardItem(date.toString(QStringLiteral("dd.MM.yyyy"))),
            new QStandardItem(DecimalText(r.Satz, 2)),
            new QStandardItem(ImHundertText(r.ImHundert)),
            new QStandardItem(r.Text),
            new QStandardItem(r.ExtKz),
        };
        items[0]->setData(i, kRowIndexRole);
        items[0]->setData(r.GueltigAb.msecs(), kSortRole);
        items[1]->setData(r.Satz, kSortRole);
        items[1]->setData(int(Qt::AlignRight | Qt::AlignVCenter), Qt::TextAlignmentRole);
        items[2]->setData(r.ImHundert, kSortRole);
        items[3]->setData(r.Text, kSortRole);
        items[4]->setData(r.ExtKz, kSortRole);
        m_model->appendRow(items);
    }
    SelectRow(m_current);
}

QVariant TDlgQSMwst::RowKey(int index) const
{
    return QVariant::fromValue(m_rows[index].GueltigAb);
}

int TDlgQSMwst::RowIndexOfGridRow(int gridRow) const
{
    const QStandardItem *item = gridRow >= 0 ? m_model->item(gridRow, 0) : nullptr;
    return item ? item->data(kRowIndexRole).toInt() : -1;
}

void TDlgQSMwst::SelectGridRow(int index)
{
    const QSignalBlocker block(grdMwst->selectionModel());
    grdMwst->selectionModel()->clearSelection();
    grdMwst->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    for (int gridRow = 0; gridRow < m_model->rowCount(); ++gridRow)
        if (RowIndexOfGridRow(gridRow) == index) {
            grdMwst->selectionModel()->setCurrentIndex(m_model->index(gridRow, 0),
                                                       QItemSelectionModel::ClearAndSelect
                                                           | QItemSelectionModel::Rows);
            grdMwst->scrollTo(m_model->index(gridRow, 0));
        }
    grdMwst->viewport()->update();
}

void TDlgQSMwst::SelectRow(int index)
{
    SelectGridRow(index);
    m_current = index;
    ShowFields(index >= 0 && index < m_rows.size() ? m_rows[index]
                                                   : TMwstRow {m_kz, {}, 0, 1, {}, {}});
    EnableFields();
    UpdateButtons();
}

void TDlgQSMwst::ShowFields(const TMwstRow &row)
{
    const bool wasFilling = m_filling;
    m_filling = true;
    edGueltigAb->setDate(row.GueltigAb.isZero() ? kNoDate : row.GueltigAb.date());
    const bool hasRow = m_state == esInsert || m_current >= 0;
    DBEdit3->setText(hasRow ? DecimalText(row.Satz, 2) : QString());
    cbBerechnungsart->setCurrentIndex(row.ImHundert == 1 ? 1 : 0);
    edBezeichnung->setText(row.Text);
    edExtKz->setText(row.ExtKz);
    m_filling = wasFilling;
}

void TDlgQSMwst::EnableFields()
{
    const bool enabled = m_state == esInsert || m_current >= 0;
    for (QWidget *w : {static_cast<QWidget *>(edGueltigAb), static_cast<QWidget *>(DBEdit3),
                       static_cast<QWidget *>(cbBerechnungsart),
                       static_cast<QWidget *>(edBezeichnung), static_cast<QWidget *>(edExtKz)})
        w->setEnabled(enabled);
}

void TDlgQSMwst::UpdateButtons()
{
    const bool editing = m_state != esBrowse;
    btnSpeichern->setEnabled(editing);
    btnNeu->setEnabled(true);
    btnLoeschen->setEnabled(editing || !m_rows.isEmpty());
}

void TDlgQSMwst::OnFieldEdited()
{
    if (m_filling || m_state != esBrowse || m_current < 0)
        return;
    m_state = esEdit;
    UpdateButtons();
}

void TDlgQSMwst::OnSatzExit()
{
    if (m_state == esBrowse || !edBezeichnung->text().trimmed().isEmpty())
        return;
    double satz = 0;
    if (DBEdit3->text().trimmed().isEmpty() || !ParseDecimalText(DBEdit3->text(), satz))
        return;
    edBezeichnung->setText(TMwstTable::DefaultText(satz));
}

bool TDlgQSMwst::ReadFields(TMwstRow &row) const
{
    row.Stkz = m_kz;
    const QDate date = edGueltigAb->date();
    row.GueltigAb = date == kNoDate ? TDateTime() : TDateTime::fromDate(date);
    if (DBEdit3->text().trimmed().isEmpty()) {
        ShowMsgDlg(
            QStringLiteral(
                "Das Feld \"Steuersatz\" muß einen Wert besitzen. Bitte ergänzen Sie die Angaben."),
            mtInformation, mbOK, 0);
        return false;
    }
    if (!ParseDecimalText(DBEdit3->text(), row.Satz)) {
        ShowMsgDlg(
            QStringLiteral("\"%1\" ist kein gültiger Steuersatz.").arg(DBEdit3->text().trimmed()),
            mtError, mbOK, 0);
        return false;
    }
    row.ImHundert = cbBerechnungsart->currentData().toInt();
    row.Text = edBezeichnung->text();
    row.ExtKz = edExtKz->text();
    return true;
}

bool TDlgQSMwst::Post()
{
    if (m_state == esBrowse)
        return true;
    TMwstRow row;
    if (!ReadFields(row)) {
        DBEdit3->setFocus();
        return false;
    }
    const TMwstRow *original = m_state == esEdit ? &m_rows[m_current] : nullptr;
    if (!m_table.SaveRow(row, original))
        return false;
    m_state = esBrowse;
    LoadRows(m_kz, row.GueltigAb);
    return true;
}

void TDlgQSMwst::StartInsert()
{
    m_beforeInsert = m_current;
    m_state = esInsert;
    SelectRow(-1);
    m_filling = true;
    ShowFields(TMwstTable::NewRow(m_kz, QDate::currentDate()));
    DBEdit3->clear();
    m_filling = false;
    EnableFields();
    UpdateButtons();
    DBEdit3->setFocus();
}

void TDlgQSMwst::OnCodeChosen(int comboIndex)
{
    if (comboIndex == m_kz)
        return;
    if (!Post()) {
        const QSignalBlocker block(cbSatz);
        cbSatz->setCurrentIndex(m_kz);
        return;
    }
    if (!LoadRows(comboIndex)) {
        const QSignalBlocker block(cbSatz);
        cbSatz->setCurrentIndex(m_kz);
    }
}

void TDlgQSMwst::OnLoeschen()
{
    if (ShowMsgDlg(QStringLiteral("Möchten Sie den Steuersatz wirklich löschen?"), mtConfirmation,
                   mbYes | mbNo | mbCancel, 0)
        != mrYes)
        return;
    if (m_state == esInsert) {
        Cancel();
        return;
    }
    if (m_current < 0)
        return;
    const TMwstRow row = m_rows[m_current];
    if (!m_table.DeleteRow(row))
        return;
    m_state = esBrowse;
    LoadRows(m_kz);
}

int ExecMwstDlg(QWidget *owner, const QSqlDatabase &cn, int code)
{
    return ShowModalForm(
        owner, [&](QWidget *o) { return new TDlgQSMwst(o, cn, code); }, poOwnerFormCenter);
}

void ExecMwstDlg(QWidget *owner)
{
    ExecMwstDlg(owner, DM->cnMain(), 0);
    if (!Mwst)
        return;
    try {
        Mwst->ReLoad();
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Die Steuersätze können nicht neu gelesen werden: ")
                       + ExceptionText(e),
                   mtError, mbOK, 0);
    }
}
