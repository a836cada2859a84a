/*
 * Shows the open invoices in a grid and hands the chosen one back by number and booking.
 * OpenList() alone fills the model; it runs once at the end of construction, on each change of the
 * sort order and after an accepted filter. Sorting is done by the database, while the filter is
 * applied to each row as it is read. accept() copies the chosen row into the public members, from
 * which ExecRechAuswahl() passes it on.
 */
#include "billing/ui/dlgrechauswahl.h"

#include "billing/ui/dlgrechfilter.h"
#include "db/tables/RECHNUNG.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/ui/forms/formroutines.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace R = tbl::RECHNUNG;

TdlgRechAuswahl::TdlgRechAuswahl(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgRechAuswahl"));
    setWindowTitle(QStringLiteral("Rechnung auswählen"));
    const QLocale german(QLocale::German, QLocale::Germany);
    // The lambdas outlive the constructor, so they capture the locale by value. The column order
    // matters further down, where the two name columns are addressed as 4 and 5.
    m_model.SetColumns({
        {QStringLiteral("R-Nr."), [](const TRechZeile &r) { return r.Nr; }},
        {QStringLiteral("Buch-Nr."), [](const TRechZeile &r) { return r.BuchNr; }},
        {QStringLiteral("Knd-Nr."), [](const TRechZeile &r) { return r.KndNr; }},
        {QStringLiteral("Datum"),
         [german](const TRechZeile &r) {
             // A zero date means no date and gives an empty cell.
             return r.Datum.isZero() ? QString()
                                     : german.toString(r.Datum.date(), QLocale::ShortFormat);
         }},
        {QStringLiteral("Name 1"), [](const TRechZeile &r) { return r.Name1; }},
        {QStringLiteral("Name 2"), [](const TRechZeile &r) { return r.Name2; }},
        {QStringLiteral("Saldo"),
         [german](const TRechZeile &r) { return german.toString(r.Saldo, 'f', 2); },
         Qt::AlignRight | Qt::AlignVCenter},
    });
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Sortierung")));
    m_sort = new QComboBox;
    m_sort->setObjectName(QStringLiteral("cbSortierung"));
    // Entries are added in list order, because OpenList() uses the combo position as an index into
    // the same list. The change signal is connected only later: adding the first entry changes the
    // current index and would otherwise call OpenList() before the filter, grid and OK button
    // exist.
    for (const TRechIndex &i : RechIndexListe())
        m_sort->addItem(i.Name);
    top->addWidget(m_sort, 1);
    auto *filtern = new QPushButton(QStringLiteral("&Filtern"));
    filtern->setObjectName(QStringLiteral("pbFiltern"));
    // Return takes the highlighted invoice; the filter is only opened on purpose.
    filtern->setAutoDefault(false);
    top->addWidget(filtern);
    layout->addLayout(top);
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("grdRechnungen"));
    m_grid->setModel(&m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    // Numbers, date and balance as wide as they need; the names share the rest, so that every
    // column is seen without scrolling.
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    for (int c : {4, 5})
        m_grid->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
    layout->addWidget(m_grid, 1);
    auto *buttons = new QDialogButtonBox;
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("pbOK"));
    m_ok->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("pbAbbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Must exist before the first OpenList(), which reads its values for each row. The dialog is
    // its parent and deletes it.
    m_filter = new TDlgRechFilter(this);
    m_filter->Werte.Filter = false; // the list starts unfiltered
    connect(m_sort, &QComboBox::currentIndexChanged, this, &TdlgRechAuswahl::OpenList);
    connect(filtern, &QPushButton::clicked, this, &TdlgRechAuswahl::Filtern);
    // A double click works like OK and respects its disabled state.
    connect(m_grid, &QTableView::doubleClicked, this, [this] {
        if (m_ok->isEnabled())
            accept();
    });
    // The layout's own size need wins over 525 by 250 where it is larger, so no control is cut
    // off.
    setMinimumSize(QSize(525, 250).expandedTo(sizeHint()));
    resize(640, 320);
    AttachFormStorage(this, QStringLiteral("dlgRechAuswahl\\"));
    // Filling the combo box came before its connection, so the first read has to be started
    // explicitly.
    OpenList();
    m_grid->setFocus();
}

void TdlgRechAuswahl::OpenList()
{
    // An empty combo box reports -1, which becomes 0; the order list must therefore have at least
    // one entry.
    const int index = std::max(m_sort->currentIndex(), 0);
    // The order column comes from the program's own list, never from the user's text.
    const QString order = RechIndexListe()[index].FieldName;
    const QString shown = QStringList {R::R_NR, R::R_BUCHNR, R::R_KNDNR, R::R_DATUM, R::R_NAME1,
                                       R::R_NAME2, R::R_SALDO}
                              .join(QStringLiteral(", "));
    // The outer query can sort only by columns the inner one delivers, so an order column that is
    // not displayed is added to the inner select, and only there. One already displayed is not
    // read twice. The invoice number follows as second sort key, which gives rows with equal
    // values, such as the same date, a fixed order.
    const QString read = shown.split(QStringLiteral(", ")).contains(order)
        ? shown
        : shown + QStringLiteral(", ") + order;
    // The open invoices are read first, through their index, and sorted after: asked for in
    // order at once, SQLite walks the whole invoice file along the order's index instead.
    auto q = DDBasic->NewQuery(
        QStringLiteral("with O as materialized (select %1 from %2 where %3) select %4 from O "
                       "order by %5, %6")
            .arg(read, R::TABLE, OffenSql(), shown, order, R::R_NR));
    QList<TRechZeile> rows;
    for (q->Open(); !q->Eof(); q->Next()) {
        TRechZeile r;
        r.Nr = q->AsInteger(R::R_NR);
        r.BuchNr = q->AsInteger(R::R_BUCHNR);
        r.KndNr = q->AsInteger(R::R_KNDNR);
        r.Datum = q->AsDateTime(R::R_DATUM);
        r.Name1 = q->AsString(R::R_NAME1);
        r.Name2 = q->AsString(R::R_NAME2);
        r.Saldo = q->AsFloat(R::R_SALDO);
        // The balance is tested once more on the value as read, and a row also has to pass the
        // user's number and date filter.
        if (IsOffen(r.Saldo) && m_filter->Werte.Passt(r.Nr, r.Datum))
            rows << r;
    }
    m_model.SetRows(rows);
    // With no rows there is nothing to accept, so OK is disabled. Otherwise the first row is
    // selected, and Return can take it at once.
    m_ok->setEnabled(!rows.isEmpty());
    if (!rows.isEmpty())
        m_grid->selectRow(0);
}

void TdlgRechAuswahl::Filtern()
{
    // Cancelling the filter dialog leaves the displayed list as it is, without another read.
    if (m_filter->exec() == QDialog::Accepted)
        OpenList();
}

void TdlgRechAuswahl::accept()
{
    const QModelIndex current = m_grid->currentIndex();
    // The empty list is ruled out before RowAt() is called, since the fallback to row 0 needs at
    // least one row.
    if (m_model.Count() == 0)
        return;
    // Without a current cell the first row counts as chosen. Both numbers are stored before the
    // base class closes the dialog, so they are ready when exec() returns.
    const TRechZeile &r = m_model.RowAt(current.isValid() ? current.row() : 0);
    RechNr = r.Nr;
    BuchNr = r.BuchNr;
    QDialog::accept();
}

bool ExecRechAuswahl(QWidget *owner, int &RechNr, int &BuchNr)
{
    RechNr = -1;
    BuchNr = -1;
    // The dialog lives on the stack, so its results are copied out before the function ends and
    // destroys it.
    TdlgRechAuswahl dlg(owner);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    RechNr = dlg.RechNr;
    BuchNr = dlg.BuchNr;
    return true;
}
