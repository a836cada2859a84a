/*
 * Filters postal codes by country, code and town, and edits them one row at a time in the fields
 * below the grid. m_rows holds the records and m_model their visible text; row i of one must match
 * row i of the other, so changes are made to both. SetEditing switches between browsing and
 * editing, and ShowRow copies the current record into the fields while browsing. Speichern is the
 * gate out of editing: filtering and closing go through it, and its false stops them. Database
 * errors are caught here and shown as messages.
 */
#include "frontdesk/ui/dlgpostleitzahlen.h"

#include "db/tables/BUNDESLAENDER.h"
#include "db/tables/LAENDER.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/ddsearch.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/recordform.h"
#include "foundation/ui/forms/formroutines.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace LA = tbl::LAENDER;
namespace BL = tbl::BUNDESLAENDER;

TDlgPostleitzahlen::TDlgPostleitzahlen(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgPostleitzahlen"));
    setWindowTitle(QStringLiteral("Postleitzahlen"));

    auto *filter = new QGroupBox(QStringLiteral(" Daten filtern "));
    auto *ff = new QFormLayout(filter);
    m_landChoice = new TDDLookupComboBox;
    m_landChoice->setObjectName(QStringLiteral("cbLand"));
    QList<QPair<QString, QString>> laender;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1, %2 from %3 order by %1").arg(LA::Id, LA::Bezeichnung, LA::TABLE));
    // Pairs of shown text and key: an Id "D" with the Bezeichnung "Deutschland" is listed as "D -
    // Deutschland", while KeyValue gives "D".
    for (q->Open(); !q->Eof(); q->Next())
        laender.append({q->AsString(LA::Id) + QStringLiteral(" - ") + q->AsString(LA::Bezeichnung),
                        q->AsString(LA::Id)});
    m_landChoice->SetLookupRows(laender);
    ff->addRow(QStringLiteral("Land"), m_landChoice);
    m_filterPlz = new QLineEdit;
    m_filterPlz->setObjectName(QStringLiteral("edFilterPlz"));
    m_filterPlz->setMaxLength(10);
    m_filterOrt = new QLineEdit;
    m_filterOrt->setObjectName(QStringLiteral("edFilterOrt"));
    m_filterOrt->setMaxLength(50);
    auto *filterBtn = new QPushButton(QStringLiteral("Filtern"));
    filterBtn->setObjectName(QStringLiteral("btnFiltern"));
    // Push buttons in a QDialog are auto-default, so Enter in a filter field would also press one
    // of them. Enter already filters through editingFinished, hence this is switched off here and
    // in the button helper below.
    filterBtn->setAutoDefault(false);
    auto *row = new QHBoxLayout;
    row->addWidget(m_filterPlz, 1);
    row->addWidget(m_filterOrt, 3);
    row->addWidget(filterBtn);
    ff->addRow(QStringLiteral("Plz / Ort"), row);
    connect(filterBtn, &QPushButton::clicked, this, &TDlgPostleitzahlen::Filtern);
    connect(m_filterPlz, &QLineEdit::editingFinished, this, &TDlgPostleitzahlen::Filtern);
    connect(m_filterOrt, &QLineEdit::editingFinished, this, &TDlgPostleitzahlen::Filtern);
    connect(m_landChoice, &QComboBox::activated, this, &TDlgPostleitzahlen::Filtern);

    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("Plz "), QStringLiteral("Ort "), QStringLiteral("Ortszusatz")});
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("grid"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setTabKeyNavigation(false);
    // The selection model exists only once setModel has been called, so this connection has to
    // follow it; another setModel would need a new connection.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TDlgPostleitzahlen::ShowRow);
    connect(m_grid, &QTableView::doubleClicked, this, &TDlgPostleitzahlen::Bearbeiten);

    auto button = [](const char *name, const QString &text) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    btnEinfuegen = button("btnEinfuegen", QStringLiteral("Einfügen"));
    btnBearbeiten = button("btnBearbeiten", QStringLiteral("Bearbeiten"));
    btnLoeschen = button("btnLoeschen", QStringLiteral("Löschen"));
    btnSpeichern = button("btnSpeichern", QStringLiteral("Speichern"));
    btnVerwerfen = button("btnVerwerfen", QStringLiteral("Verwerfen"));
    connect(btnEinfuegen, &QPushButton::clicked, this, &TDlgPostleitzahlen::Einfuegen);
    connect(btnBearbeiten, &QPushButton::clicked, this, &TDlgPostleitzahlen::Bearbeiten);
    connect(btnLoeschen, &QPushButton::clicked, this, &TDlgPostleitzahlen::Loeschen);
    // The result can be dropped: on a refusal Speichern has shown the reason and the row is still
    // being edited.
    connect(btnSpeichern, &QPushButton::clicked, this, [this] { (void)Speichern(); });
    connect(btnVerwerfen, &QPushButton::clicked, this, &TDlgPostleitzahlen::Verwerfen);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {btnEinfuegen, btnBearbeiten, btnLoeschen, btnSpeichern, btnVerwerfen})
        buttons->addWidget(b);

    m_details = new QGroupBox(QStringLiteral(" Details "));
    m_details->setObjectName(QStringLiteral("gbDetails"));
    auto *df = new QFormLayout(m_details);
    m_plz = new QLineEdit;
    m_plz->setObjectName(QStringLiteral("PLZ"));
    m_plz->setMaxLength(10);
    m_ort = new QLineEdit;
    m_ort->setObjectName(QStringLiteral("ORT"));
    m_ort->setMaxLength(50);
    m_zusatz = new QLineEdit;
    m_zusatz->setObjectName(QStringLiteral("ZUSATZ"));
    m_zusatz->setMaxLength(50);
    m_bundesland = new TDDLookupComboBox;
    m_bundesland->setObjectName(QStringLiteral("BUNDESLAND"));
    m_postfach = new QCheckBox(QStringLiteral("Plz ist nur für die Zustellung an ein Postfach"));
    m_postfach->setObjectName(QStringLiteral("POSTFACH"));
    df->addRow(QStringLiteral("Plz"), m_plz);
    df->addRow(QStringLiteral("Ort"), m_ort);
    df->addRow(QStringLiteral("Ortszusatz"), m_zusatz);
    df->addRow(QStringLiteral("Bundesland"), m_bundesland);
    df->addRow(QString(), m_postfach);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lblStatus"));

    auto *close = button("pbClose", QStringLiteral("Schließen"));
    connect(close, &QPushButton::clicked, this, [this] {
        // A pending row is stored first; a refused one keeps the dialog open.
        if (m_editing && !Speichern())
            return;
        accept();
    });
    auto *closeRow = new QHBoxLayout;
    closeRow->addWidget(m_status);
    closeRow->addStretch();
    closeRow->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(filter);
    layout->addWidget(m_grid, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_details);
    layout->addLayout(closeRow);
    layout->activate();
    setMinimumSize(qMax(460, sizeHint().width()), sizeHint().height() + 60);
    SetFormStorage(this, QStringLiteral("dlgPostleitzahlen\\"));

    // The first load starts with the country from MandantVorgaben, or with none when DMCommon is
    // null. It comes last because SetFilter fills the grid and fields and sets the first state of
    // the buttons.
    const QString land = DMCommon ? DMCommon->temp_GetLandID(MandantVorgaben->VGLAND) : QString();
    SetFilter(land, QString(), QString());
}

// Gives an index that can be used on m_rows, or -1. The size check matters because the grid can
// report a row while m_rows has already been replaced or shortened.
int TDlgPostleitzahlen::CurrentRow() const
{
    const QModelIndex i = m_grid->currentIndex();
    return i.isValid() && i.row() < m_rows.size() ? i.row() : -1;
}

// Lists the states of m_land, so m_land must be set before the call. The leading empty pair lets a
// record have no state.
void TDlgPostleitzahlen::FillBundeslaender()
{
    QList<QPair<QString, QString>> rows {{QString(), QString()}};
    auto q = DDBasic->NewQuery(QStringLiteral("select %1, %2 from %3 where %4 = :LAND order by %1")
                                   .arg(BL::Id, BL::Bezeichnung, BL::TABLE, BL::Land));
    q->SetParam(QStringLiteral("LAND"), m_land);
    for (q->Open(); !q->Eof(); q->Next())
        rows.append({q->AsString(BL::Id) + QStringLiteral(" - ") + q->AsString(BL::Bezeichnung),
                     q->AsString(BL::Id)});
    m_bundesland->SetLookupRows(rows);
}

void TDlgPostleitzahlen::Filtern()
{
    SetFilter(m_landChoice->KeyValue().toString(), m_filterPlz->text(), m_filterOrt->text());
}

// Loads the rows for a new filter and selects the first. A refused filter text or a refused save
// returns early and leaves the rows as they were; a failed query leaves an empty list.
void TDlgPostleitzahlen::SetFilter(const QString &Land, const QString &Plz, const QString &Ort)
{
    if (m_filtering)
        return;
    // Both texts are tested in one go and before anything is changed, so a refusal costs neither
    // the rows nor a pending edit.
    if (const QString why = WildcardText(Plz + Ort); !why.isEmpty()) {
        ShowMsgDlg(why, mtWarning, mbOK, 0);
        return;
    }
    // Work below can move the focus out of a filter field, for example when Speichern refuses a
    // row and focuses m_plz. That can emit editingFinished and call Filtern again; the flag drops
    // the nested call. Each way out from here on must reset it.
    m_filtering = true;
    const TWaitCursor wait;
    // The filter fields stay usable during editing, so a row may be pending here. It is stored
    // before m_land changes, because Speichern takes the country from m_land.
    if (m_editing && !Speichern()) {
        m_filtering = false;
        return;
    }
    m_land = Land;
    m_landChoice->SetKeyValue(Land);
    try {
        FillBundeslaender();
        m_rows = FilterPostleitzahlen(Land, Plz, Ort);
    } catch (const std::exception &e) {
        // Old rows must not remain under the newly chosen country.
        m_rows.clear();
        ShowMsgDlg(ExceptionText(e), mtError, mbOK, 0);
    }
    m_model->removeRows(0, m_model->rowCount());
    for (const TPlzZeile &r : std::as_const(m_rows))
        m_model->appendRow({new QStandardItem(r.Plz), new QStandardItem(r.Ort),
                            new QStandardItem(r.Zusatz)});
    if (!m_rows.isEmpty())
        m_grid->setCurrentIndex(m_model->index(0, 0));
    // Runs after the selection, since it enables Bearbeiten and Löschen by the current row.
    // ShowRow is then called explicitly: an empty result selects nothing, so no signal might
    // arrive to clear the fields.
    SetEditing(false, false);
    ShowRow();
    m_filtering = false;
}

// Does nothing while editing, so a change of row cannot overwrite typed text. Without a current
// row the fields take the values of a default TPlzZeile, and Bearbeiten and Löschen are off.
void TDlgPostleitzahlen::ShowRow()
{
    if (m_editing)
        return;
    const int row = CurrentRow();
    const TPlzZeile r = row >= 0 ? m_rows[row] : TPlzZeile();
    m_plz->setText(r.Plz);
    m_ort->setText(r.Ort);
    m_zusatz->setText(r.Zusatz);
    m_bundesland->SetKeyValue(r.Bundesland);
    m_postfach->setChecked(r.Postfach);
    btnBearbeiten->setEnabled(row >= 0);
    btnLoeschen->setEnabled(row >= 0);
}

// Locks the grid and the country during editing, so the record being changed and its country stay
// fixed until it is stored or dropped. isNew decides between insert and update in Speichern.
void TDlgPostleitzahlen::SetEditing(bool editing, bool isNew)
{
    m_editing = editing;
    m_isNew = isNew;
    m_details->setEnabled(editing);
    m_grid->setEnabled(!editing);
    m_landChoice->setEnabled(!editing);
    m_status->setText(editing ? (isNew ? QStringLiteral("Status: Neu") : QStringLiteral("Status: Geändert"))
                              : QString());
    btnEinfuegen->setEnabled(!editing);
    btnBearbeiten->setEnabled(!editing && CurrentRow() >= 0);
    btnLoeschen->setEnabled(!editing && CurrentRow() >= 0);
    btnSpeichern->setEnabled(editing);
    btnVerwerfen->setEnabled(editing);
    // The field can take the focus only because m_details was enabled above.
    if (editing)
        m_plz->setFocus();
}

void TDlgPostleitzahlen::Einfuegen()
{
    // The new record gets its country from m_land, as the detail fields have none, so one must be
    // chosen first.
    if (m_land.isEmpty()) {
        ShowMsgDlg(QStringLiteral("Bitte wählen Sie zuerst ein Land."), mtWarning, mbOK, 0);
        return;
    }
    SetEditing(true, true);
    m_plz->clear();
    m_ort->clear();
    m_zusatz->clear();
    m_bundesland->SetKeyValue(QString());
    m_postfach->setChecked(false);
}

void TDlgPostleitzahlen::Bearbeiten()
{
    if (CurrentRow() >= 0)
        SetEditing(true, false);
}

// True means nothing is pending any more, either because nothing was being edited or because the
// row was stored. On false the typed values stay in the fields and editing goes on.
bool TDlgPostleitzahlen::Speichern()
{
    if (!m_editing)
        return true;
    TPlzZeile row {m_land, m_plz->text().trimmed(), m_ort->text().trimmed(),
                   m_zusatz->text().trimmed(), m_bundesland->KeyValue().toString(),
                   m_postfach->isChecked()};
    // The focus goes to the field to correct: an empty Plz leads to m_plz, while a refused row
    // with a five-character Plz leads to m_ort.
    if (const QString why = CheckPlzZeile(row); !why.isEmpty()) {
        ShowMsgDlg(why, mtWarning, mbOK, 0);
        (row.Plz.isEmpty() || row.Plz.size() > 10 ? m_plz : m_ort)->setFocus();
        return false;
    }
    const int current = CurrentRow();
    try {
        // A null first argument stands for a new record; otherwise the record as last loaded or
        // stored goes along with the new values. m_rows and the grid change only after this call,
        // so an exception leaves them as they were.
        SavePlzZeile(m_isNew || current < 0 ? nullptr : &m_rows[current], row);
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Fehler beim Speichern der Postleitzahl: ") + ExceptionText(e),
                   mtError, mbOK, 0);
        return false;
    }
    // A new row goes to the end, whatever its place in the filter's order: with two rows present
    // it gets index 2.
    if (m_isNew || current < 0) {
        m_rows.append(row);
        m_model->appendRow({new QStandardItem(row.Plz), new QStandardItem(row.Ort),
                            new QStandardItem(row.Zusatz)});
        // Editing ends before the row is selected, as ShowRow ignores row changes while it lasts.
        // For the first row of an empty list SetEditing still finds no current row; the ShowRow
        // that follows enables Bearbeiten and Löschen.
        SetEditing(false, false);
        m_grid->setCurrentIndex(m_model->index(m_rows.size() - 1, 0));
    } else {
        m_rows[current] = row;
        m_model->item(current, 0)->setText(row.Plz);
        m_model->item(current, 1)->setText(row.Ort);
        m_model->item(current, 2)->setText(row.Zusatz);
        SetEditing(false, false);
    }
    ShowRow();
    return true;
}

// The order matters: ShowRow returns at once during editing, so the mode is left first and the
// fields are then refilled from m_rows. For a new row this brings back the record that was current
// before.
void TDlgPostleitzahlen::Verwerfen()
{
    SetEditing(false, false);
    ShowRow();
}

void TDlgPostleitzahlen::Loeschen()
{
    const int current = CurrentRow();
    if (current < 0 || !TRecordFormState::ConfirmDelete())
        return;
    try {
        // Deleted in the database first; if that throws, the record stays in m_rows and in the
        // grid.
        DeletePlzZeile(m_rows[current]);
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Fehler beim Löschen der Postleitzahl: ") + ExceptionText(e),
                   mtError, mbOK, 0);
        return;
    }
    m_rows.removeAt(current);
    m_model->removeRow(current);
    // removeRow can report a new current row before the rows below have moved up. Deleting row 0
    // of three may report row 1, which is row 0 once the removal is done; this call shows the
    // record at the final position.
    ShowRow();
}

// Reached by Esc or the window's close button. Unlike Schließen, which stores a pending row
// without asking, this asks first: Stay keeps the dialog open, Dropped discards the edit and
// closes.
void TDlgPostleitzahlen::reject()
{
    if (m_editing) {
        const TPendingClose close = AskToStorePendingChange([this] { return Speichern(); });
        if (close == TPendingClose::Stay)
            return;
        if (close == TPendingClose::Dropped)
            Verwerfen();
    }
    QDialog::reject();
}
