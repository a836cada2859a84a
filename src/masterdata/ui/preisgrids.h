#pragma once

#include "booking/prices/preisregel.h"
#include "booking/prices/verbuchung.h"

#include <QList>
#include <QObject>

#include <functional>

class QTableWidget;
class QTableWidgetItem;

// Edits a list of stay durations in a table: a count and the unit of the price's rhythm, so that
// every duration of a price is counted in the unit it is booked in.
class TAufenthaltsDauerGrid : public QObject
{
    Q_OBJECT

public:
    TAufenthaltsDauerGrid(QTableWidget *Grid, QList<TAufenthaltsDauer> &ValueList, int Rythmus);

    void Refresh();
    void Add();
    void Delete();
    bool validate() const;

private:
    void ItemChanged(QTableWidgetItem *item);

    QTableWidget *FGrid;
    QList<TAufenthaltsDauer> &FValueList;
    TZeitEinheit FUnit;
    bool FFilling = false;
};

// Shows one side of a rule list (base prices or surcharges) with the criteria read-only and the
// amount and the flat choice editable.
class TPreisGrid : public QObject
{
    Q_OBJECT

public:
    enum TColumn { gcSaison, gcMenge, gcEinheit, gcAnzahl, gcPersonen, gcPreis, gcPauschal };

    TPreisGrid(QTableWidget *Grid, bool Aufpreise, std::function<void()> OnChange);

    void Init(TPreisRegeln *Regeln, const QString &BerechnetPro, bool Edit);
    int RowCount() const { return FRows.size(); }
    // The rule shown in a data row (counting from 0).
    int RuleIndexOfRow(int Row) const { return FRows.value(Row, -1); }
    QList<TColumn> VisibleColumns() const { return FColumns; }
    void Refresh();

private:
    void ItemChanged(QTableWidgetItem *item);

    QTableWidget *FGrid;
    bool FAufpreise;
    std::function<void()> FOnChange;
    TPreisRegeln *FRegeln = nullptr;
    QString FProX;
    bool FEdit = false;
    bool FShowDauer = false;
    bool FFilling = false;
    QList<int> FRows;
    QList<TColumn> FColumns;
};

// The text of an amount in the matrix, and how a typed amount is read: a German decimal without
// group separators; what cannot be read counts as 0, which the closing check catches.
QString PreisBetragText(double Preis);
double ReadPreisBetrag(const QString &Text);
