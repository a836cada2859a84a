/*
 * Shows and changes the per-date details of one reservation in a grid with a column for each day
 * and a row for each kind of value. The constructor loads the pick lists, and Layout then fills
 * the grid for a window of days that starts at aktvon. A confirmed cell goes from itemChanged to
 * CellEdited, which reads the text, changes the reservation and queues a new Layout, so the grid
 * is only a view of the reservation. Vor and Zurueck move the window by one day. The dialog keeps
 * the caller's pointer to the reservation and does not own it.
 */
#include "frontdesk/ui/dlgeditresdet.h"

#include "booking/buchung.h"
#include "booking/prices/preis.h"
#include "foundation/lookups/arrliste.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/core/decimaltext.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/resdetedit.h"
#include "frontdesk/reslistzeile.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order must follow TResDetZeile: the grid row number is cast to that type to choose the value
// shown and the one changed.
const QStringList kRowCaptions = {QStringLiteral("Datum"), QStringLiteral("Anzahl Erw."),
                                  QStringLiteral("Kind 1"), QStringLiteral("Kind 2"),
                                  QStringLiteral("Preisliste"), QStringLiteral("Arrangement"),
                                  QStringLiteral("Preis")};

// Price lists and packages are picked from their lists; the other rows are typed.
class TPickDelegate : public QStyledItemDelegate
{
public:
    // Keeps pointers to the lists, not copies, so both must stay alive as long as a cell can be
    // opened for editing.
    TPickDelegate(QObject *parent, const QStringList *preislisten, const QStringList *arr)
        : QStyledItemDelegate(parent), m_preislisten(preislisten), m_arr(arr)
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        if (index.row() == rdPreisliste || index.row() == rdArrangement) {
            auto *cb = new QComboBox(parent);
            cb->addItems(index.row() == rdPreisliste ? *m_preislisten : *m_arr);
            return cb;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *cb = qobject_cast<QComboBox *>(editor)) {
            // findText gives -1 for a text that is not in the list, which is raised to entry 0. In
            // the package row that entry is the empty one, so a day without a package opens on it.
            cb->setCurrentIndex(std::max(0, cb->findText(index.data().toString())));
            return;
        }
        // A price from the price list is edited as 0,00.
        if (index.row() == rdPreis && index.data().toString() == QStringLiteral("AUTOM.")) {
            // Confirmed unchanged, this text is read back as a price of 0.
            editor->setProperty("text", QStringLiteral("0,00"));
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

private:
    const QStringList *m_preislisten;
    const QStringList *m_arr;
};

} // namespace

// Each row kind fills its own field of wert: Zahl for persons, Preis for the price, Text for the
// price list. The date and package rows return false here; CellEdited looks the package up itself.
bool ResDetWertLesen(int zeile, const QString &text, TResDetWert &wert)
{
    const QString t = text.trimmed();
    switch (zeile) {
    case rdAnzErw:
    case rdAnzAK1:
    case rdAnzAK2: {
        bool ok = false;
        const int n = t.toInt(&ok);
        // An empty text fails toInt, so a cleared cell is refused and not taken as 0 persons.
        if (!ok || n < 0 || n > 999)
            return false;
        wert.Zahl = n;
        return true;
    }
    case rdPreis: {
        // With a comma present the dots can only be separators: "1.234,50" becomes "1234,50". A
        // text without a comma keeps its dots and goes to ParseDecimalText as typed.
        double p = 0;
        // Shown with thousands separators, typed without.
        const QString plain = t.contains(u',') ? QString(t).remove(u'.') : t;
        if (!ParseDecimalText(plain, p) || p < 0)
            return false;
        wert.Preis = p;
        return true;
    }
    case rdPreisliste:
        wert.Text = t;
        return !t.isEmpty();
    }
    return false;
}

TdlgEditResDet::TdlgEditResDet(QWidget *owner, TReserv *res)
    : QDialog(owner), Res(res), ArrangListe(std::make_unique<TArrListe>())
{
    setObjectName(QStringLiteral("dlgEditResDet"));
    setWindowTitle(QStringLiteral("Logispreise anpassen"));
    auto *head = new QGridLayout;
    auto label = [&](int row, int col, const QString &caption, const QString &value) {
        head->addWidget(new QLabel(caption), row, col);
        auto *v = new QLabel(value);
        v->setStyleSheet(QStringLiteral("font-weight: bold;"));
        head->addWidget(v, row, col + 1);
    };
    const auto moment
        = [](const TDateTime &d) { return d.toString(QStringLiteral("dd.MM.yyyy hh:mm")); };
    label(0, 0, QStringLiteral("Zimmerkategorie"), Res->ObjTyp);
    label(0, 2, QStringLiteral("Zimmer Nr."), QString::number(Res->ObjNr));
    label(1, 0, QStringLiteral("Reserviert vom"), moment(Res->von));
    label(1, 2, QStringLiteral("Reserviert bis"), moment(Res->bis));
    label(2, 0, QStringLiteral("Dauer"), QString::number(ResNaechte(Res->von, Res->bis)));

    TPreisListe().FillPreisListen(m_preislisten);
    ArrangListe->Load(true, Res->ObjTyp);
    // The empty entry comes first so that a package can be taken away again: CellEdited turns an
    // empty text into package number 0.
    m_arrangements << QString();
    QStringList names;
    ArrangListe->FillListe(names);
    m_arrangements << names;

    m_grid = new QTableWidget(7, 0);
    m_grid->setObjectName(QStringLiteral("grdDetails"));
    m_grid->setVerticalHeaderLabels(kRowCaptions);
    m_grid->horizontalHeader()->hide();
    // The grid does not take ownership of a delegate; making it the parent is what frees the
    // delegate.
    m_grid->setItemDelegate(new TPickDelegate(m_grid, &m_preislisten, &m_arrangements));
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->setRowHeight(0, 30);
    for (int r = 1; r < 7; ++r)
        m_grid->setRowHeight(r, 18);
    m_grid->setMinimumWidth(600);
    m_grid->setTextElideMode(Qt::ElideRight);
    // Layout's setItem calls raise this signal too. Without the m_filling check each refill would
    // be taken for user input and written back. Grid columns count from 0, CellEdited's from 1.
    connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_filling)
            CellEdited(item->column() + 1, item->row(), item->text());
    });

    btnZurueck = new QPushButton(QStringLiteral("&Zurück"));
    btnZurueck->setObjectName(QStringLiteral("btnZurueck"));
    btnVor = new QPushButton(QStringLiteral("&Vor"));
    btnVor->setObjectName(QStringLiteral("btnVor"));
    btnFortfuehren = new QPushButton(QStringLiteral("Aktuelle Werte &fortführen"));
    btnFortfuehren->setObjectName(QStringLiteral("btnFortfuehren"));
    auto *btnSchliessen = new QPushButton(QStringLiteral("Schließen"));
    btnSchliessen->setObjectName(QStringLiteral("btnSchliessen"));
    // Buttons in a QDialog are auto-default, so Enter pressed in the grid could otherwise trigger
    // one of them.
    for (QPushButton *b : {btnZurueck, btnVor, btnFortfuehren, btnSchliessen})
        b->setAutoDefault(false);
    connect(btnZurueck, &QPushButton::clicked, this, &TdlgEditResDet::Zurueck);
    connect(btnVor, &QPushButton::clicked, this, &TdlgEditResDet::Vor);
    connect(btnFortfuehren, &QPushButton::clicked, this, &TdlgEditResDet::Fortfuehren);
    connect(btnSchliessen, &QPushButton::clicked, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnZurueck);
    buttons->addWidget(btnVor);
    buttons->addWidget(btnFortfuehren);
    buttons->addStretch();
    buttons->addWidget(btnSchliessen);
    auto *top = new QVBoxLayout(this);
    top->addLayout(head);
    top->addWidget(m_grid, 1);
    top->addLayout(buttons);

    // Layout reads aktvon, so the first day must be set before the first call.
    aktvon = Res->von;
    Layout();
    SetFormStorage(this, QStringLiteral("dlgEditResDet\\"));
}

// Defined here because the header only declares TArrListe, and the unique_ptr needs the full type
// to delete it.
TdlgEditResDet::~TdlgEditResDet() = default;

// Column 1 is aktvon itself: with a window from 10.05., column 3 is 12.05.
TDateTime TdlgEditResDet::DayOf(int column) const
{
    return aktvon.addDays(column - 1);
}

// Rebuilds the window from the reservation: its end, the two step buttons, and a new item for each
// cell. It must run after every change of aktvon or of the details, as nothing else refreshes the
// grid.
void TdlgEditResDet::Layout()
{
    aktbis = ResDetFensterEnde(aktvon, Res->bis);
    const int days = std::clamp(ResNaechte(aktvon, aktbis), 0, 7);
    btnZurueck->setEnabled(aktvon > Res->von);
    btnVor->setEnabled(aktbis < Res->bis);
    m_filling = true;
    m_grid->setColumnCount(days);
    const QLocale german(QLocale::German, QLocale::Germany);
    for (int c = 0; c < days; ++c) {
        const TDateTime day = DayOf(c + 1);
        const TResDetail *d = Res->Details.GetResDetByDate(day);
        auto *head = new QTableWidgetItem(german.dayName(day.date().dayOfWeek(), QLocale::ShortFormat)
                                          + QStringLiteral("\n") + DatumText(day));
        head->setFlags(Qt::ItemIsEnabled);
        head->setTextAlignment(Qt::AlignCenter);
        m_grid->setItem(0, c, head);
        for (int r = 1; r < 7; ++r) {
            const QString arr = d && d->Arrang != 0 ? ArrangListe->GetArrBezByNr(d->Arrang) : QString();
            auto *item = new QTableWidgetItem(ResDetZellText(d, TResDetZeile(r), arr));
            item->setTextAlignment(Qt::AlignCenter);
            // Leaving out the editable flag locks the cell: a date without details has nothing to
            // change.
            if (!d)
                item->setFlags(Qt::ItemIsEnabled);
            m_grid->setItem(r, c, item);
        }
    }
    // The date must show in full: a column is at least 72 pixels and as wide as its date.
    for (int c = 0; c < days; ++c) {
        // Measured only after all rows are filled. A content width of 60 gives 68 and is raised to
        // 72; one of 90 gives 98.
        m_grid->resizeColumnToContents(c);
        m_grid->setColumnWidth(c, std::max(72, m_grid->columnWidth(c) + 8));
    }
    m_filling = false;
}

// Changes the reservation directly, with no later save step. The refill is queued, not called,
// because this runs inside itemChanged and Layout deletes the very item that sent the signal.
bool TdlgEditResDet::CellEdited(int column, int row, const QString &text)
{
    // Row 0 holds the dates and is refused here along with columns before the first day.
    if (row < rdAnzErw || row > rdPreis || column < 1)
        return false;
    TResDetWert wert;
    bool ok = true;
    if (row == rdArrangement)
        wert.Zahl = text.isEmpty() ? 0 : ArrangListe->GetArrNrByBez(text);
    else
        ok = ResDetWertLesen(row, text, wert);
    if (!ok) {
        ShowMsgDlg(row == rdPreis
                       ? QStringLiteral("Bitte einen gültigen Preis eingeben (z. B. 89,50).")
                       : QStringLiteral("Bitte eine Personenzahl von 0 bis 999 eingeben."),
                   mtError, mbOK);
    } else {
        ResDetAendern(*Res, DayOf(column), TResDetZeile(row), wert);
    }
    // The grid shows the details as they are, a refused value included.
    QMetaObject::invokeMethod(this, [this] { Layout(); }, Qt::QueuedConnection);
    return ok;
}

// Repeats the condition that enables the button, so a direct call cannot move the window past the
// end of the stay. aktbis is the value from the last Layout.
void TdlgEditResDet::Vor()
{
    if (aktbis >= Res->bis)
        return;
    aktvon = aktvon.addDays(1);
    Layout();
}

void TdlgEditResDet::Zurueck()
{
    if (aktvon <= Res->von)
        return;
    aktvon = aktvon.addDays(-1);
    Layout();
}

void TdlgEditResDet::Fortfuehren()
{
    // Without a current cell currentColumn is -1, which gives 0 and is raised to 1, the first day
    // shown. Grid column 2 gives 3, the third day.
    const int column = std::max(1, m_grid->currentColumn() + 1);
    ResDetFortfuehren(*Res, DayOf(column));
    Layout();
}

// The result of the modal run is not looked at: confirmed cells are already in the reservation, so
// no way of closing takes them back.
bool ExecEditResDet(QWidget *owner, TReserv *Res)
{
    auto *dlg = new TdlgEditResDet(owner, Res);
    const TFormReleaser release(dlg);
    ExecModalForm(dlg, owner, poOwnerFormCenter);
    return true;
}
