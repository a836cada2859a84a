/*
 * Moves rooms between a list of free ones and the booking's reservations, working directly on the
 * TReserv objects of the booking. Grid row i stands for Buch->ReservList[i], so the current row is
 * the link to the data. A change of selection runs FillFrei, which lists the rooms for that
 * reservation and sets the buttons; a successful change of room runs FillRes, which redraws both
 * grids and keeps the row. Changes take effect at once, so closing the dialog undoes nothing.
 */
#include "frontdesk/ui/dlgobjzuord.h"

#include "booking/buchung.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/objzuord.h"
#include "frontdesk/reslistzeile.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QTableWidget *Grid(const char *name, const QStringList &captions)
{
    auto *g = new QTableWidget(0, int(captions.size()));
    g->setObjectName(QLatin1String(name));
    g->setHorizontalHeaderLabels(captions);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

void SetRow(QTableWidget *g, int row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c)
        g->setItem(row, c, new QTableWidgetItem(cells[c]));
}

// Room number 0 means no room: 12 gives "12", 0 gives "---".
QString RoomText(int nr)
{
    return nr != 0 ? QString::number(nr) : QStringLiteral("---");
}

} // namespace

TdlgObjZuord::TdlgObjZuord(QWidget *owner, TBuchung *buch) : QDialog(owner), Buch(buch)
{
    setObjectName(QStringLiteral("dlgObjZuord"));
    setWindowTitle(QStringLiteral("Zimmer- / Objektzuordnung"));
    grdRes = Grid("grdRes", {QStringLiteral("Nr."), QStringLiteral("Kateg."), QStringLiteral("Von"),
                             QStringLiteral("Bis"), QStringLiteral("Status"),
                             QStringLiteral("Wunsch"), QStringLiteral("Zugeord.")});
    grdFrei = Grid("grdFrei", {QStringLiteral("Nr."), QStringLiteral("Kateg.")});
    btnZuordnen = new QPushButton(QStringLiteral("<"));
    btnZuordnen->setObjectName(QStringLiteral("btnZuordnen"));
    btnEntfernen = new QPushButton(QStringLiteral(">"));
    btnEntfernen->setObjectName(QStringLiteral("btnEntfernen"));
    auto *btnSchliessen = new QPushButton(QStringLiteral("Schließen"));
    btnSchliessen->setObjectName(QStringLiteral("btnSchliessen"));
    connect(btnZuordnen, &QPushButton::clicked, this, &TdlgObjZuord::Zuordnen);
    connect(btnEntfernen, &QPushButton::clicked, this, &TdlgObjZuord::Entfernen);
    connect(btnSchliessen, &QPushButton::clicked, this, &QDialog::accept);
    connect(grdRes, &QTableWidget::itemSelectionChanged, this, &TdlgObjZuord::FillFrei);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("Reservierungen")));
    left->addWidget(grdRes, 1);
    auto *mid = new QVBoxLayout;
    mid->addStretch();
    mid->addWidget(btnZuordnen);
    mid->addWidget(btnEntfernen);
    mid->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("Freie Zimmer")));
    right->addWidget(grdFrei, 1);
    auto *grids = new QHBoxLayout;
    grids->addLayout(left, 3);
    grids->addLayout(mid);
    grids->addLayout(right, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSchliessen);
    auto *top = new QVBoxLayout(this);
    top->addLayout(grids, 1);
    top->addLayout(buttons);
    resize(640, 360);
    SetFormStorage(this, QStringLiteral("dlgObjZuord\\"));
    // Comes last because it fills both grids and sets the buttons, which must exist by then. A
    // booking without reservations has no row 0, so nothing is selected and both buttons are off.
    FillRes(0);
}

// Null when no row is current, so callers must test the result. The object stays owned by the
// booking's list.
TReserv *TdlgObjZuord::CurrentRes() const
{
    const int row = grdRes->currentRow();
    return row >= 0 && row < int(Buch->ReservList.size()) ? Buch->ReservList[row].get() : nullptr;
}

void TdlgObjZuord::FillRes(int select)
{
    {
        // Refilling and reselecting would emit itemSelectionChanged and run FillFrei in the middle
        // of it. With the signals held back it runs once, after this block.
        const QSignalBlocker block(grdRes);
        grdRes->setRowCount(int(Buch->ReservList.size()));
        for (int i = 0; i < int(Buch->ReservList.size()); ++i) {
            const TReserv &r = *Buch->ReservList[i];
            SetRow(grdRes, i,
                   {QString::number(i + 1), r.ObjTyp.trimmed(), DatumText(r.von), DatumText(r.bis),
                    ResTypText(r.Typ), RoomText(r.WunschObj), RoomText(r.ObjNr)});
        }
        grdRes->resizeColumnsToContents();
        if (select >= 0 && select < grdRes->rowCount())
            grdRes->selectRow(select);
    }
    FillFrei();
}

void TdlgObjZuord::FillFrei()
{
    const TReserv *r = CurrentRes();
    const QStringList rooms = r ? FreieZimmer(*Buch, *r) : QStringList();
    grdFrei->setRowCount(int(rooms.size()));
    for (int i = 0; i < rooms.size(); ++i)
        SetRow(grdFrei, i, {rooms[i], r->ObjTyp.trimmed()});
    if (!rooms.isEmpty())
        grdFrei->selectRow(0);
    // "<" needs a changeable reservation and at least one free room, ">" a changeable one that has
    // a room. With ObjNr 12 and no free rooms just ">" is enabled. Without a reservation this is
    // false, which also keeps r->ObjNr below from being read through null.
    const bool changeable = r && ZimmerAenderbar(*r);
    btnZuordnen->setEnabled(changeable && !rooms.isEmpty());
    btnEntfernen->setEnabled(changeable && r->ObjNr != 0);
}

void TdlgObjZuord::SelectRes(int row)
{
    grdRes->selectRow(row);
}

void TdlgObjZuord::Zuordnen()
{
    TReserv *r = CurrentRes();
    const int row = grdFrei->currentRow();
    if (!r || row < 0 || !grdFrei->item(row, 0))
        return;
    // The number is read back from the grid's text, so column 0 must stay a plain number. The
    // refill shows the new room on the left and asks for the free rooms again.
    if (ZimmerZuordnen(*r, grdFrei->item(row, 0)->text().toInt()))
        FillRes(grdRes->currentRow());
}

// Takes the room away by assigning number 0; a refusal leaves the grids untouched.
void TdlgObjZuord::Entfernen()
{
    TReserv *r = CurrentRes();
    if (r && ZimmerZuordnen(*r, 0))
        FillRes(grdRes->currentRow());
}

void ExecObjZuord(QWidget *owner, TBuchung *Buch)
{
    auto *dlg = new TdlgObjZuord(owner, Buch);
    const TFormReleaser release(dlg);
    ExecModalForm(dlg, owner, poOwnerFormCenter);
}
