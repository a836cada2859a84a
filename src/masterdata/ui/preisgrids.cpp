/*
 * Binds two table widgets to lists in memory: one edits lengths of stay, the other the amounts of
 * price rules. Both follow the same cycle: Refresh rebuilds the table from the list, and an edited
 * cell or combo box writes straight back into the list entry behind its row. FFilling marks the
 * rebuilding, so that cells set by the program are not taken for input. Amounts pass through
 * PreisBetragText and ReadPreisBetrag on their way to and from the cells.
 */
#include "masterdata/ui/preisgrids.h"

#include "booking/prices/pricerulesgenerator.h"
#include "booking/prices/zeiteinheit.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/core/decimaltext.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLocale>
#include <QSignalBlocker>
#include <QTableWidget>

namespace {

// Pale yellow background that sets read-only cells apart from those for input.
const QColor InfoBk(255, 255, 225);

// Leaving out Qt::ItemIsEditable is what blocks typing; the cell can still be selected. The table
// owns the item once setItem has taken it.
QTableWidgetItem *ReadOnlyItem(const QString &text, Qt::Alignment align)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setBackground(InfoBk);
    item->setTextAlignment(align | Qt::AlignVCenter);
    return item;
}

// Units from tuHour up to, but not including, tuWeekend index the list of texts directly; any
// other value gets the last text, so the index stays within the checked range.
QString UnitName(TZeitEinheit unit)
{
    const QStringList &texts = ZeitEinheitTexte();
    return unit >= tuHour && unit < tuWeekend ? texts.at(unit) : texts.last();
}

} // namespace

// Two decimals in German notation: 1234.5 becomes "1234,50", not "1.234,50".
QString PreisBetragText(double Preis)
{
    // Without group separators, so that the text reads back as typed.
    static const QLocale german = [] {
        QLocale l(QLocale::German, QLocale::Germany);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return german.toString(Preis, 'f', 2);
}

// Text that cannot be read as a number counts as 0, without a message.
double ReadPreisBetrag(const QString &Text)
{
    double value = 0;
    if (!ParseDecimalText(Text, value))
        return 0;
    return value;
}

// The table is the QObject parent, so this object is deleted together with it. The rhythm fixes
// the one unit that new entries get.
TAufenthaltsDauerGrid::TAufenthaltsDauerGrid(QTableWidget *Grid, QList<TAufenthaltsDauer> &ValueList,
                                             int Rythmus)
    : QObject(Grid), FGrid(Grid), FValueList(ValueList), FUnit(LogisRhythmusToZeitEinheit(Rythmus))
{
    FGrid->setColumnCount(2);
    FGrid->setHorizontalHeaderLabels({QStringLiteral("ab Anzahl"), QStringLiteral("Zeiteinheit")});
    FGrid->verticalHeader()->hide();
    FGrid->horizontalHeader()->setStretchLastSection(true);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(FGrid, &QTableWidget::itemChanged, this, &TAufenthaltsDauerGrid::ItemChanged);
    Refresh();
}

// Rebuilds all rows, and with them the combo boxes, whose handlers remember their row number. It
// must therefore run after each change in the number of entries.
void TAufenthaltsDauerGrid::Refresh()
{
    // Setting items emits itemChanged; without the flag ItemChanged would treat the filling as
    // typed input.
    FFilling = true;
    FGrid->setRowCount(int(FValueList.size()));
    for (int row = 0; row < FValueList.size(); ++row) {
        const TAufenthaltsDauer &d = FValueList.at(row);
        auto *count = new QTableWidgetItem(QString::number(d.Menge));
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        FGrid->setItem(row, 0, count);
        // The only unit offered is the rhythm's; an entry with another unit shows its own name.
        auto *unit = new QComboBox(FGrid);
        unit->addItem(UnitName(FUnit));
        if (d.Zeiteinheit != FUnit)
            unit->insertItem(0, UnitName(d.Zeiteinheit));
        unit->setCurrentIndex(0);
        // Connected after the index is set, so filling does not trigger it. An entry in another
        // unit lists its own name first and the rhythm's second; picking the second converts the
        // entry to the rhythm's unit.
        connect(unit, &QComboBox::currentIndexChanged, this, [this, row, unit] {
            if (row < FValueList.size())
                FValueList[row].Zeiteinheit =
                    unit->currentText() == UnitName(FUnit) ? FUnit : tuUndefined;
        });
        FGrid->setCellWidget(row, 1, unit);
    }
    // Can switch the table off but never on: once an empty list has disabled it, Add enables it
    // again.
    FGrid->setEnabled(!FValueList.isEmpty() && FGrid->isEnabled());
    FFilling = false;
}

// Takes over a typed count. Text that is no whole number is reported and replaced by the stored
// count, leaving the entry as it was.
void TAufenthaltsDauerGrid::ItemChanged(QTableWidgetItem *item)
{
    if (FFilling || item->column() != 0 || item->row() >= FValueList.size())
        return;
    bool ok = false;
    const int value = item->text().trimmed().toInt(&ok);
    if (!ok) {
        ShowMsgDlg(QStringLiteral("\"%1\" ist keine gültige Anzahl.").arg(item->text()), mtError, mbOK);
        // Restoring the text would emit itemChanged again and re-enter this method.
        const QSignalBlocker block(FGrid);
        item->setText(QString::number(FValueList.at(item->row()).Menge));
        return;
    }
    FValueList[item->row()].Menge = value;
    const QSignalBlocker block(FGrid);
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// Appends an entry of 1 in the rhythm's unit and opens its count for typing at once. The table is
// enabled before Refresh, which would otherwise keep it disabled after an empty list.
void TAufenthaltsDauerGrid::Add()
{
    FValueList.append(TAufenthaltsDauer{1, FUnit});
    FGrid->setEnabled(true);
    Refresh();
    const int last = int(FValueList.size()) - 1;
    FGrid->setCurrentCell(last, 0);
    FGrid->setFocus();
    FGrid->editItem(FGrid->item(last, 0));
}

// Does nothing without a current row, where currentRow() is -1, and asks before removing.
// Afterwards the first remaining row becomes current.
void TAufenthaltsDauerGrid::Delete()
{
    const int row = FGrid->currentRow();
    if (FValueList.isEmpty() || row < 0 || row >= FValueList.size())
        return;
    if (ShowMsgDlg(QStringLiteral("Löschen ?"), mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    FValueList.removeAt(row);
    Refresh();
    if (!FValueList.isEmpty()) {
        FGrid->setCurrentCell(0, 0);
        FGrid->setFocus();
    }
}

bool TAufenthaltsDauerGrid::validate() const
{
    return ValidateAufenthaltsDauern(FValueList);
}

// Aufpreise decides for good which rules this grid shows: surcharges or base prices. OnChange may
// be empty.
TPreisGrid::TPreisGrid(QTableWidget *Grid, bool Aufpreise, std::function<void()> OnChange)
    : QObject(Grid), FGrid(Grid), FAufpreise(Aufpreise), FOnChange(std::move(OnChange))
{
    FGrid->verticalHeader()->hide();
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(FGrid, &QTableWidget::itemChanged, this, &TPreisGrid::ItemChanged);
}

// Keeps the pointer and edits the rules through it, so the list must outlive its use here. A null
// pointer is allowed and leaves the grid empty and hidden. BerechnetPro is the text of the second
// choice beside "pauschal".
void TPreisGrid::Init(TPreisRegeln *Regeln, const QString &BerechnetPro, bool Edit)
{
    FRegeln = Regeln;
    FProX = BerechnetPro;
    FEdit = Edit;
    Refresh();
}

// First collects the matching rules and the columns they need, then fills the table. Call it again
// when rules are added, removed or reordered, as rows refer to rules by index.
void TPreisGrid::Refresh()
{
    FRows.clear();
    FColumns.clear();
    bool saison = false, anzahl = false, menge = false;
    FShowDauer = false;
    if (FRegeln) {
        for (int i = 0; i < FRegeln->size(); ++i) {
            const TPreisRegel &r = FRegeln->at(i);
            if (r.addieren != FAufpreise)
                continue;
            // Maps table row to rule index: if rules 0 and 2 are base prices and 1 is a surcharge,
            // the base grid holds {0, 2} and its row 1 edits rule 2.
            FRows << i;
            saison = saison || !r.GetEvent().isEmpty();
            anzahl = anzahl || r.Anzahl > 0;
            menge = menge || r.Menge > 0;
            FShowDauer = FShowDauer || !r.Zeiteinheit.isEmpty();
        }
    }
    if (saison)
        FColumns << gcSaison;
    if (menge)
        FColumns << gcMenge;
    if (FShowDauer)
        FColumns << gcEinheit;
    // Number and kind of persons appear together as soon as one rule has a number; amount and way
    // of charging are shown regardless.
    if (anzahl)
        FColumns << gcAnzahl << gcPersonen;
    FColumns << gcPreis << gcPauschal;

    FFilling = true;
    FGrid->clear();
    FGrid->setRowCount(int(FRows.size()));
    FGrid->setColumnCount(int(FColumns.size()));
    QStringList titles;
    for (TColumn c : std::as_const(FColumns)) {
        switch (c) {
        case gcSaison: titles << QStringLiteral("für Saison/Veranst."); break;
        // With a unit column beside it the quantity reads as a duration, otherwise as a minimum
        // amount.
        case gcMenge: titles << (FShowDauer ? QStringLiteral("Dauer von") : QStringLiteral("ab Menge")); break;
        case gcEinheit: titles << QStringLiteral("Zeiteinheit"); break;
        case gcAnzahl: titles << QStringLiteral("ab Anz."); break;
        case gcPersonen: titles << QStringLiteral("Personen"); break;
        case gcPreis: titles << QStringLiteral("Betrag"); break;
        case gcPauschal: titles << QStringLiteral("berechnet"); break;
        }
    }
    FGrid->setHorizontalHeaderLabels(titles);
    // Indexed by the TColumn value, not by the position in the table, so the order here must match
    // the enum.
    static const int widths[] = {125, 70, 80, 55, 90, 70, 95};
    for (int col = 0; col < FColumns.size(); ++col)
        FGrid->setColumnWidth(col, widths[FColumns.at(col)]);

    for (int row = 0; row < FRows.size(); ++row) {
        const TPreisRegel &r = FRegeln->at(FRows.at(row));
        for (int col = 0; col < FColumns.size(); ++col) {
            switch (FColumns.at(col)) {
            case gcSaison: FGrid->setItem(row, col, ReadOnlyItem(r.GetEventWithPrefix(), Qt::AlignLeft)); break;
            case gcMenge: FGrid->setItem(row, col, ReadOnlyItem(QString::number(r.Menge), Qt::AlignHCenter)); break;
            case gcEinheit: FGrid->setItem(row, col, ReadOnlyItem(r.Zeiteinheit, Qt::AlignLeft)); break;
            case gcAnzahl: FGrid->setItem(row, col, ReadOnlyItem(QString::number(r.Anzahl), Qt::AlignHCenter)); break;
            case gcPersonen: FGrid->setItem(row, col, ReadOnlyItem(r.Personenart, Qt::AlignLeft)); break;
            case gcPreis: {
                auto *item = new QTableWidgetItem(PreisBetragText(r.Preis));
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // Outside edit mode the amount is locked by its flags, the combo box below by
                // being disabled.
                if (!FEdit)
                    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                FGrid->setItem(row, col, item);
                break;
            }
            case gcPauschal: {
                auto *combo = new QComboBox(FGrid);
                combo->addItems({QStringLiteral("pauschal"), FProX});
                combo->setCurrentIndex(r.Pauschal ? 0 : 1);
                combo->setEnabled(FEdit);
                // The handler keeps the rule's index instead of a reference, which could dangle
                // once the list changes; it checks the index against the size before writing.
                const int index = FRows.at(row);
                connect(combo, &QComboBox::currentIndexChanged, this, [this, index](int i) {
                    if (FFilling || !FRegeln || index >= FRegeln->size())
                        return;
                    (*FRegeln)[index].Pauschal = i == 0;
                    if (FOnChange)
                        FOnChange();
                });
                FGrid->setCellWidget(row, col, combo);
                break;
            }
            }
        }
    }
    // Without a matching rule the whole table disappears instead of showing bare headings.
    const bool any = !FRows.isEmpty();
    FGrid->setVisible(any);
    FGrid->setEnabled(any);
    FFilling = false;
}

// Stores an edited amount in its rule and reports the change through FOnChange.
void TPreisGrid::ItemChanged(QTableWidgetItem *item)
{
    if (FFilling || !FRegeln || item->row() >= FRows.size())
        return;
    // The amount's column moves with the optional columns before it, so the kind is looked up, not
    // a fixed number.
    if (FColumns.value(item->column()) != gcPreis)
        return;
    TPreisRegel &r = (*FRegeln)[FRows.at(item->row())];
    r.Preis = ReadPreisBetrag(item->text());
    {
        const QSignalBlocker block(FGrid);
        // Shows the amount as it was understood: 12.5 appears as "12,50", unreadable input as
        // "0,00". The blocker above keeps this from calling ItemChanged again.
        item->setText(PreisBetragText(r.Preis));
    }
    if (FOnChange)
        FOnChange();
}
