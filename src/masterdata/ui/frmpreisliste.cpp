/*
 * Shows one price list at a time in a modal window and writes changes to lists and prices as the
 * user makes them. FPreisListe holds the loaded entries, and table row n shows entry n, so a row
 * number doubles as an index into the list. Changing the list or the filter reloads FPreisListe,
 * while adding, editing or removing a price patches it in memory and redraws. The edit and delete
 * handlers take the key from the selected entry and load the full price from it. The constructor
 * leaves the combo box empty, so init() has to run before the window is shown.
 */
#include "masterdata/ui/frmpreisliste.h"

#include "booking/prices/preisstamm.h"

#include "booking/accounts/leistkontostkz.h"
#include "booking/prices/zeiteinheit.h"
#include "foundation/core/decimaltext.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/forms/formroutines.h"
#include "masterdata/preislisten.h"
#include "masterdata/ui/frmpreis.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// FilterKenner and FilterTexte run in parallel: an index means the same kind in both, and it is
// also the position of the radio button and the value of ItemIndex. Index 3, for example, is
// pkLeistung with the text "Leistungen". The dialog's loop counts to 6, so a new kind needs an
// entry in both arrays and a higher bound.
const TPreisKenner FilterKenner[] = {pkObjektTyp, pkObjekt, pkLeistungstyp, pkLeistung, pkArrangement, pkRoomRate};
const char *const FilterTexte[] = {"Zimmer / Objekttypen", "Zimmer / Objekte", "Leistungstypen",
                                   "Leistungen", "Arrangements", "Room Rates"};

QToolButton *ToolButton(const QString &text, const QString &hint, const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// The radio buttons share the group box as parent, which makes Qt keep them mutually exclusive.
// The state set here is just a start; TPreisListenFilter::Show overwrites it before the dialog
// appears.
TdlgPreisListenFilter::TdlgPreisListenFilter(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("dlgPreisListenFilter"));
    setWindowTitle(QStringLiteral("Preislisten filtern"));
    cbAll = new QCheckBox(QStringLiteral("alle Stammdaten-Typen anzeigen"), this);
    cbAll->setObjectName(QStringLiteral("cbAll"));
    cbAll->setChecked(true);
    auto *group = new QGroupBox(QStringLiteral("Wählen Sie einen Stammdaten-Typ aus:"), this);
    auto *grid = new QGridLayout(group);
    for (int i = 0; i < 6; ++i) {
        auto *rb = new QRadioButton(QString::fromUtf8(FilterTexte[i]), group);
        // Fills the grid column by column, three to a column: button 1 lands in row 1, column 0,
        // and button 4 in row 1, column 1.
        grid->addWidget(rb, i % 3, i / 3);
        // The order of appending matters, because Show uses the position in this list as
        // ItemIndex.
        rgStammdatentyp << rb;
        // Choosing a kind means a single kind.
        connect(rb, &QRadioButton::clicked, cbAll, [this] { cbAll->setChecked(false); });
    }
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    CloseBtn = new QPushButton(QStringLiteral("Abbruch"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(CloseBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(cbAll);
    layout->addWidget(group);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    SetFormStorage(this, QStringLiteral("dlgPreisListenFilter"));
}

// The dialog is built anew for each showing, so the remembered state is copied into it first and
// copied back after OK. On cancel the members keep their former values and the caller has nothing
// to apply.
bool TPreisListenFilter::Show(QWidget *owner)
{
    TdlgPreisListenFilter dlg(owner);
    dlg.cbAll->setChecked(checked);
    // An ItemIndex outside the list falls back to the first button. setChecked does not emit
    // clicked, so this preselection leaves cbAll as it was set just before; a real click would
    // clear it.
    dlg.rgStammdatentyp.value(ItemIndex, dlg.rgStammdatentyp.first())->setChecked(true);
    if (ExecModalForm(&dlg, owner, poOwnerFormCenter) != QDialog::Accepted)
        return false;
    checked = dlg.cbAll->isChecked();
    // The button is remembered even while cbAll is ticked, so the earlier choice is preselected at
    // the next showing.
    for (int i = 0; i < dlg.rgStammdatentyp.size(); ++i)
        if (dlg.rgStammdatentyp.at(i)->isChecked())
            ItemIndex = i;
    // The leading :: reaches the array at the top. With cbAll cleared and ItemIndex 4 the result
    // is pkArrangement; with cbAll ticked it is pkAll whatever the index.
    Kenner = checked ? pkAll : ::FilterKenner[ItemIndex];
    return true;
}

// Builds and connects the widgets but loads no prices. The layouts give the widgets their places;
// the parents passed here own them.
TFrmPreisListe::TFrmPreisListe(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FrmPreisListe"));
    setWindowTitle(QStringLiteral("Preislisten"));

    cbPreisliste = new QComboBox(this);
    cbPreisliste->setObjectName(QStringLiteral("cbPreisliste"));
    cbPreisliste->setMinimumWidth(220);
    btnInsert = new QPushButton(QStringLiteral("&Neu"), this);
    btnInsert->setObjectName(QStringLiteral("btnInsert"));
    btnDelete = new QPushButton(QStringLiteral("&Löschen"), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnClose = new QPushButton(QStringLiteral("Schließen"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    sbFilter = ToolButton(QStringLiteral("Filter setzen"), QString(), QStringLiteral("sbFilter"), this);
    sbFilter->setAutoRaise(false);

    auto *prices = new QGroupBox(QStringLiteral("Preise"), this);
    sbAddPrice = ToolButton(QStringLiteral("+"), QStringLiteral("Preis anlegen"), QStringLiteral("sbAddPrice"), prices);
    sbRmPrice = ToolButton(QStringLiteral("−"), QStringLiteral("Preis löschen"), QStringLiteral("sbRmPrice"), prices);
    btnPreisEdit = ToolButton(QStringLiteral("Bearbeiten"), QStringLiteral("Preis bearbeiten"), QStringLiteral("btnPreisEdit"), prices);
    gpPreisListe = new QTableWidget(prices);
    gpPreisListe->setObjectName(QStringLiteral("gpPreisListe"));
    gpPreisListe->setColumnCount(5);
    gpPreisListe->setHorizontalHeaderLabels({QStringLiteral("Stammdaten-Typ"), QStringLiteral("Wert"),
                                             QStringLiteral("Bezeichnung"), QStringLiteral("Regeln"),
                                             QStringLiteral("Preis")});
    gpPreisListe->verticalHeader()->hide();
    gpPreisListe->setSelectionBehavior(QAbstractItemView::SelectRows);
    gpPreisListe->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be edited in place; a price is changed through EditPreis, so the table stays a
    // plain view of FPreisListe.
    gpPreisListe->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (auto [col, width] :
         {std::pair {0, 170}, std::pair {1, 80}, std::pair {2, 190}, std::pair {3, 50}, std::pair {4, 80}})
        gpPreisListe->setColumnWidth(col, width);
    auto *priceButtons = new QHBoxLayout;
    priceButtons->addWidget(sbAddPrice);
    priceButtons->addWidget(sbRmPrice);
    priceButtons->addWidget(btnPreisEdit);
    priceButtons->addStretch();
    auto *pricesLayout = new QVBoxLayout(prices);
    pricesLayout->addLayout(priceButtons);
    pricesLayout->addWidget(gpPreisListe);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Wählen Sie eine Preisliste aus"), this));
    top->addWidget(cbPreisliste, 1);
    top->addWidget(btnInsert);
    top->addWidget(btnDelete);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(sbFilter);
    bottom->addStretch();
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(prices, 1);
    layout->addLayout(bottom);

    // The signal also carries the new index, which Qt drops because the slot takes no argument;
    // the slot reads the chosen text instead.
    connect(cbPreisliste, &QComboBox::currentIndexChanged, this, &TFrmPreisListe::cbPreislisteChange);
    connect(btnInsert, &QPushButton::clicked, this, &TFrmPreisListe::btnInsertClick);
    connect(btnDelete, &QPushButton::clicked, this, &TFrmPreisListe::btnDeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(sbFilter, &QToolButton::clicked, this, &TFrmPreisListe::sbFilterClick);
    connect(sbAddPrice, &QToolButton::clicked, this, &TFrmPreisListe::sbAddPriceClick);
    connect(sbRmPrice, &QToolButton::clicked, this, &TFrmPreisListe::sbRmPriceClick);
    connect(btnPreisEdit, &QToolButton::clicked, this, &TFrmPreisListe::btnPreisEditClick);
    // Row and column of the signal are dropped as well. The double click has already made its cell
    // current, so CurrentEntry finds the right row.
    connect(gpPreisListe, &QTableWidget::cellDoubleClicked, this, &TFrmPreisListe::btnPreisEditClick);

    resize(560, 420);
    SetFormStorage(this, QStringLiteral("FrmPreisListe"));
}

// Needed once after construction. Lifts the filter in effect and fills the combo box, which in
// turn loads the prices of the standard list.
void TFrmPreisListe::init()
{
    FilterKenner = pkAll;
    FillListNames(StandardPreisliste);
}

void TFrmPreisListe::SetFilterKenner(TPreisKenner Kenner)
{
    FilterKenner = Kenner;
    cbPreislisteChange();
}

QString TFrmPreisListe::ChosenList() const
{
    return cbPreisliste->currentText();
}

// Rebuilds the combo box and loads the prices of the selected list exactly once. Used at the start
// and after a list was created or deleted, as both change the names on offer.
void TFrmPreisListe::FillListNames(const QString &select)
{
    {
        // Clearing, adding and selecting can each emit currentIndexChanged, and each would load a
        // price list on the way. The blocker ends with the inner braces, and the call after them
        // does the single load.
        const QSignalBlocker block(cbPreisliste);
        cbPreisliste->clear();
        cbPreisliste->addItems(FPreisListe.GetPreisListen());
        // findText gives -1 for an unknown name, which max turns into 0, the first list. If there
        // are no lists at all, the combo box stays without a selection and ChosenList returns an
        // empty string.
        cbPreisliste->setCurrentIndex(std::max(0, cbPreisliste->findText(select)));
    }
    cbPreislisteChange();
}

// Replaces the entries by those of the chosen list under the current filter. Row numbers taken
// before this call no longer apply afterwards.
void TFrmPreisListe::cbPreislisteChange()
{
    FPreisListe.Init();
    if (FilterKenner == pkAll)
        FPreisListe.LoadPreisListe(ChosenList());
    else
        FPreisListe.LoadPreisListeDetails(ChosenList(), FilterKenner, false);
    Repaint();
    // selectRow also moves the current cell, which is what CurrentEntry reads.
    if (!FPreisListe.isEmpty())
        gpPreisListe->selectRow(0);
}

// Redraws from memory without loading anything, so callers patch FPreisListe first and then call
// this. The table owns its items, and setItem deletes the one it replaces.
void TFrmPreisListe::Repaint()
{
    gpPreisListe->setRowCount(int(FPreisListe.size()));
    for (int row = 0; row < FPreisListe.size(); ++row) {
        const TPreisInfo &info = FPreisListe.at(row);
        const QStringList cells = {TPreisStamm::GetStammdatenNameFromKenner(info.Kenner), info.KeyValue.toString(),
                                   info.LUBez, info.HasRules ? QStringLiteral("Ja") : QStringLiteral("Nein")};
        // The four texts fill columns 0 to 3; the price follows separately in column 4 because it
        // is right-aligned.
        for (int col = 0; col < cells.size(); ++col)
            gpPreisListe->setItem(row, col, new QTableWidgetItem(cells.at(col)));
        auto *price = new QTableWidgetItem(DecimalText(info.VGPreis, 2));
        price->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        gpPreisListe->setItem(row, 4, price);
    }
    gpPreisListe->setEnabled(!FPreisListe.isEmpty());
}

// Gives the index into FPreisListe for the selected row, or -1 without one. The upper bound
// protects callers that index the list straight away.
int TFrmPreisListe::CurrentEntry() const
{
    const int row = gpPreisListe->currentRow();
    return row >= 0 && row < FPreisListe.size() ? row : -1;
}

// A cancelled or empty input ends quietly, whereas a text of which PreislistenName leaves nothing
// gets a message. From there on the converted name counts, not the typed one: it is checked for
// duplicates, inserted and then selected in the combo box.
void TFrmPreisListe::btnInsertClick()
{
    bool ok = false;
    const QString typed = QInputDialog::getText(this, QStringLiteral("Neue Preisliste"),
                                                QStringLiteral("Geben Sie den Preislistenamen ein: "),
                                                QLineEdit::Normal, QString(), &ok);
    if (!ok || typed.isEmpty())
        return;
    const QString name = PreislistenName(typed);
    if (name.isEmpty()) {
        ShowMsgDlg(QStringLiteral("Bitte geben Sie einen Namen für die Preisliste ein."), mtInformation, mbOK);
        return;
    }
    if (PreislisteExists(name)) {
        ShowMsgDlg(QStringLiteral("Preisliste schon vorhanden!"), mtError, mbOK);
        return;
    }
    if (!FPreisListe.InsertPreisliste(name))
        return;
    FillListNames(name);
}

// The standard list is refused before any question is asked. For other lists two confirmations are
// needed, and the second appears only after a yes to the first.
void TFrmPreisListe::btnDeleteClick()
{
    const QString name = ChosenList();
    if (name == StandardPreisliste) {
        ShowMsgDlg(PreislisteNichtLoeschbarText(name), mtError, mbOK);
        return;
    }
    if (ShowMsgDlg(QStringLiteral("Möchten Sie die aktuell gewählte Preisliste wirklich löschen ?"),
                   mtConfirmation, mbYes | mbNo)
            != mrYes
        || ShowMsgDlg(QStringLiteral("Sind Sie sicher das Sie alle Preise dieser Preisliste löschen wollen ?"),
                      mtConfirmation, mbYes | mbNo)
            != mrYes)
        return;
    if (!DeletePreislisteMitPreisen(name)) {
        cbPreislisteChange(); // the whole list is still there
        return;
    }
    FillListNames(StandardPreisliste);
}

// Shows the new price by appending an entry to the loaded list instead of reloading it. The entry
// therefore stands last until the next load, and nothing is appended if the editor is cancelled or
// saving fails.
void TFrmPreisListe::sbAddPriceClick()
{
    TPreis preis;
    preis.PriceListName = ChosenList();
    if (!EditPreis(this, preis, true, true))
        return;
    if (!preis.SavePreis())
        return;
    TPreisInfo info;
    info.PLName = preis.PriceListName;
    info.Kenner = preis.Kenner;
    info.KeyValue = preis.KeyValue;
    info.LUBez = preis.LuBez;
    info.HasRules = !preis.PreisRegeln.isEmpty();
    FPreisListe.append(info);
    Repaint();
    // The new entry is the last one: with 7 entries before, the size is now 8 and row 7 gets
    // selected.
    gpPreisListe->selectRow(int(FPreisListe.size()) - 1);
}

void TFrmPreisListe::btnPreisEditClick()
{
    const int row = CurrentEntry();
    if (row < 0)
        return;
    // A copy of the entry supplies the three parts of the key: list name, kind and key value.
    const TPreisInfo info = FPreisListe.at(row);
    TPreis preis;
    if (!preis.LoadPreis(info.PLName, info.Kenner, info.KeyValue))
        return;
    // Has to be read before the editor opens, since EditPreis changes preis itself and the old
    // value is needed for the comparison at the end.
    const int oldStKz = preis.SteuerKZ;
    if (!EditPreis(this, preis, false, true))
        return;
    if (!preis.UpdatePreis())
        return;
    FPreisListe[row].HasRules = !preis.PreisRegeln.isEmpty();
    Repaint();
    gpPreisListe->selectRow(row);
    // Asked after the commit: the question must not hold the price's transaction open.
    if (preis.SteuerKZ != oldStKz)
        (void)UpdatePreisSteuerKz(preis, oldStKz, TDateTime::Today());
}

void TFrmPreisListe::sbRmPriceClick()
{
    const int row = CurrentEntry();
    if (row < 0)
        return;
    if (ShowMsgDlg(QStringLiteral("Möchten Sie den aktuell gewählten Preis wirklich löschen ?"),
                   mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    const TPreisInfo info = FPreisListe.at(row);
    TPreis preis;
    // If the price cannot be loaded, there is nothing to delete and just the entry is dropped. A
    // failed delete keeps the row in the table.
    if (preis.LoadPreis(info.PLName, info.Kenner, info.KeyValue) && !preis.deletePreis())
        return;
    FPreisListe.removeAt(row);
    Repaint();
}

// A cancelled filter causes no reload, so the selected row stays selected.
void TFrmPreisListe::sbFilterClick()
{
    if (Filter.Show(this))
        SetFilterKenner(Filter.Kenner);
}

// The window lives on the stack and is gone when the modal loop returns. init() comes before the
// loop so that the user sees a filled window.
void ShowPreisliste(QWidget *owner)
{
    TFrmPreisListe frm(owner);
    frm.init();
    ExecModalForm(&frm, owner, poOwnerFormCenter);
}
