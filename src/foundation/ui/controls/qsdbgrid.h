#pragma once

#include <QColor>
#include <QFlags>
#include <QTableView>

// What a grid may offer. Every caller passes the full set; the common look does not depend on it.
enum TQSGridOption {
    qsOptUseRowColors = 0x01,
    qsOptShowMenu = 0x02,
    qsOptSort = 0x04,
    qsOptPrint = 0x08,
    qsOptExport = 0x10,
    qsOptRowSelect = 0x20,
    qsOptSetWidth = 0x40,
};
Q_DECLARE_FLAGS(TQSGridOptions, TQSGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TQSGridOptions)

inline constexpr TQSGridOptions qsOptAll
    = TQSGridOptions(qsOptUseRowColors | qsOptShowMenu | qsOptSort | qsOptPrint | qsOptExport
                     | qsOptRowSelect | qsOptSetWidth);

// The program's data grid. Sorting by a title calls the model's sort(); a query model that
// cannot sort itself is shown through a QSortFilterProxyModel.
class TQSDBGrid : public QTableView
{
    Q_OBJECT

public:
    explicit TQSDBGrid(QWidget *parent = nullptr) : QTableView(parent) { }
};

// The colour of every second row.
inline constexpr QRgb kQSGridAlternateRow = qRgb(240, 240, 240);

// Gives a grid the look every list of the program shares: read-only, one whole row selected,
// columns filling the width, sorting by a click on a title, every second row shaded; the arrows
// move within it and Tab goes on to the next control at once. The user may change the
// columns' widths; a grid with an object name in a window with one keeps them.
void SetupQSDBGrid(TQSDBGrid *Grid, TQSGridOptions Options);
