/*
 * Shows a parent position of a service account with its child positions and lets the user rename
 * the parent and detach, cancel or edit a child. The dialog works directly on the account and
 * position it was given, so both must outlive it, and closing it takes nothing back. The table is
 * the link between the two sides: a row's number is also the number of the child in the parent.
 * After a change to the children ShowUnterPos therefore builds the rows anew.
 */
#include "billing/ui/dlgeditoberpos.h"
#include "billing/ui/namedwidgets.h"

#include "billing/ktoposedit.h"
#include "billing/ui/dlgktoposedit.h"
#include "booking/accounts/leistkonto.h"
#include "foundation/money/money.h"
#include "foundation/ui/forms/formroutines.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TdlgEditOberPos::TdlgEditOberPos(QWidget *owner, TLeistKonto &kto, TLeistKontoPos &kpos)
    : QDialog(owner), kto(kto), kpos(kpos)
{
    setObjectName(QStringLiteral("dlgEditOberPos"));
    setWindowTitle(QStringLiteral("Oberposition bearbeiten"));
    // These texts are taken once: the labels made from them stay as they are while the dialog is
    // open, and only table, balance and buttons are refreshed.
    const TKtoPosAnsicht a = TKtoPosAnsicht::Of(kpos);

    auto *form = new QFormLayout;
    edBezeichnung = new QLineEdit(kpos.Text);
    edBezeichnung->setObjectName(QStringLiteral("edBezeichnung"));
    if (a.NurLesen) {
        // A read-only field sends no textEdited, so the rename connected below cannot happen. The
        // button colour as background shows the user that the field is locked.
        edBezeichnung->setReadOnly(true);
        QPalette p = edBezeichnung->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        edBezeichnung->setPalette(p);
    }
    form->addRow(QStringLiteral("&Bezeichnung der Oberposition"), edBezeichnung);
    form->addRow(QStringLiteral("Gebucht durch"),
                 NamedLabel(QStringLiteral("lbGebuchtDurch"), a.GebuchtDurch));
    form->addRow(QStringLiteral("Gebucht am"), NamedLabel(QStringLiteral("lbGebuchtAm"), a.GebuchtAm));
    form->addRow(QStringLiteral("Abgerechnet am"),
                 NamedLabel(QStringLiteral("lbAbgerechnetAm"), a.AbgerechnetAm));
    form->addRow(QStringLiteral("Auf Rech.-Nr"), NamedLabel(QStringLiteral("lbAufRechNr"), a.AufRechNr));

    sgUnterPos = new QTableWidget(0, 5);
    sgUnterPos->setObjectName(QStringLiteral("sgUnterPos"));
    sgUnterPos->setHorizontalHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Bezeichnung"),
                                           QStringLiteral("Menge"), QStringLiteral("Summe"),
                                           QStringLiteral("Abgerech.")});
    sgUnterPos->verticalHeader()->hide();
    sgUnterPos->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgUnterPos->setSelectionMode(QAbstractItemView::SingleSelection);
    sgUnterPos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgUnterPos->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the call for all columns, which would otherwise set the description column
    // back to the width of its contents.
    sgUnterPos->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    lbSaldo = NamedLabel(QStringLiteral("lbSaldo"), QString());

    btnHerausloesen = NamedButton(QStringLiteral("btnHerausloesen"),
                            QStringLiteral("<-- Pos. &herauslösen"));
    btnStornieren = NamedButton(QStringLiteral("btnStornieren"), QStringLiteral("Pos. s&tornieren"));
    btnBearbeiten = NamedButton(QStringLiteral("btnBearbeiten"), QStringLiteral("Pos. b&earbeiten"));
    auto *schliessen = NamedButton(QStringLiteral("btnSchliessen"), QStringLiteral("Schließen"));
    schliessen->setDefault(true);

    auto *aktionen = new QHBoxLayout;
    aktionen->addWidget(btnHerausloesen);
    aktionen->addWidget(btnStornieren);
    aktionen->addWidget(btnBearbeiten);
    aktionen->addStretch(1);
    aktionen->addWidget(lbSaldo);
    auto *unten = new QHBoxLayout;
    unten->addStretch(1);
    unten->addWidget(schliessen);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Enthaltene Unterpositionen")));
    layout->addWidget(sgUnterPos, 1);
    layout->addLayout(aktionen);
    layout->addLayout(unten);

    // Only what the user types renames the parent; showing it changes nothing.
    connect(edBezeichnung, &QLineEdit::textEdited, this,
            [this](const QString &text) { SetOberPosText(this->kpos, text); });
    // The edit button is left out here and stays enabled; Bearbeiten itself returns when no child
    // is selected.
    connect(sgUnterPos, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool frei = UnterPosAktionenFrei(this->kpos, GewaehlteZeile());
        btnHerausloesen->setEnabled(frei);
        btnStornieren->setEnabled(frei);
    });
    // The slot drops the row and column of the signal and goes by the selection, which the click
    // has already set.
    connect(sgUnterPos, &QTableWidget::cellDoubleClicked, this, &TdlgEditOberPos::Bearbeiten);
    connect(btnHerausloesen, &QPushButton::clicked, this, &TdlgEditOberPos::Herausloesen);
    connect(btnStornieren, &QPushButton::clicked, this, &TdlgEditOberPos::Stornieren);
    connect(btnBearbeiten, &QPushButton::clicked, this, &TdlgEditOberPos::Bearbeiten);
    connect(schliessen, &QPushButton::clicked, this, &QDialog::accept);

    // Only now, because it writes to the table, the balance label and the buttons created above.
    ShowUnterPos();
    // The larger value counts in each direction: a size hint of 520 by 300 gives a minimum of 520
    // by 320.
    setMinimumSize(QSize(480, 320).expandedTo(sizeHint()));
    AttachFormStorage(this, QStringLiteral("dlgEditOberPos\\"));
}

void TdlgEditOberPos::ShowUnterPos()
{
    const std::vector<TUnterPosZeile> zeilen = UnterPosZeilen(kpos);
    sgUnterPos->clearContents();
    // One empty row below the children, so that the grid never has none.
    sgUnterPos->setRowCount(int(zeilen.size()) + 1);
    auto cell = [this](int row, int col, const QString &text, Qt::Alignment align) {
        auto *item = new QTableWidgetItem(text);
        item->setTextAlignment(align | Qt::AlignVCenter);
        sgUnterPos->setItem(row, col, item);
    };
    for (int i = 0; i < int(zeilen.size()); ++i) {
        // Row i must show child i, because the actions look the child up by the row's number.
        const TUnterPosZeile &z = zeilen[size_t(i)];
        cell(i, 0, z.Datum, Qt::AlignLeft);
        cell(i, 1, z.Bezeichnung, Qt::AlignLeft);
        cell(i, 2, z.Menge, Qt::AlignRight);
        cell(i, 3, z.Summe, Qt::AlignRight);
        cell(i, 4, z.Abgerech, Qt::AlignHCenter);
    }
    sgUnterPos->clearSelection();
    lbSaldo->setText(OberPosSaldoText(kpos));
    // Set directly as well, since clearing an already empty selection sends no signal, as on the
    // first call from the constructor.
    const bool frei = UnterPosAktionenFrei(kpos, GewaehlteZeile());
    btnHerausloesen->setEnabled(frei);
    btnStornieren->setEnabled(frei);
}

// The number of the selected child, or -1. The empty last row has no items, so selecting it gives
// an empty list and -1 too; the lookup in the parent also rules out a row without a child.
int TdlgEditOberPos::GewaehlteZeile() const
{
    const QList<QTableWidgetItem *> sel = sgUnterPos->selectedItems();
    if (sel.isEmpty())
        return -1;
    const int row = sel.first()->row();
    return kpos.GetLstUnterPosByNr(row) ? row : -1;
}

void TdlgEditOberPos::Herausloesen()
{
    const int row = GewaehlteZeile();
    // Asked again at the moment of the action, so that the result does not depend on the button's
    // state being up to date.
    if (!UnterPosAktionenFrei(kpos, row))
        return;
    kto.ResolveUnterPos(&kpos, kpos.GetLstUnterPosByNr(row));
    ShowUnterPos();
}

void TdlgEditOberPos::Stornieren()
{
    const int row = GewaehlteZeile();
    if (row < 0)
        return;
    // The table is filled again only when the cancellation took place; otherwise the rows and the
    // selection stay as they were.
    if (StorniereUnterPos(kto, kpos, row))
        ShowUnterPos();
}

void TdlgEditOberPos::Bearbeiten()
{
    TLeistKontoPos *child = kpos.GetLstUnterPosByNr(GewaehlteZeile());
    if (!child)
        return;
    // Copied before the edit dialog opens, because that dialog changes the child in place. From
    // 20.00 to 25.00 the parent is summed again; after a mere change of text it is not.
    const double vorher = child->Summe;
    if (!ExecKtoPosEdit(this, *child))
        return;
    // The parent is summed again only when a child's amount changed: an unchanged OK must not
    // flag an invoiced parent for writing.
    if (!SameMoney(child->Summe, vorher))
        kpos.SumOberPos();
    // Needed even with an unchanged amount, as other columns of the row may show new values.
    ShowUnterPos();
}

bool ExecEditOberPos(QWidget *owner, TLeistKonto &kto, TLeistKontoPos &kpos)
{
    TdlgEditOberPos dlg(owner, kto, kpos);
    dlg.exec();
    // True however the dialog was closed, since the changes are already in the account's objects
    // by then; the result does not say whether anything changed.
    return true;
}
