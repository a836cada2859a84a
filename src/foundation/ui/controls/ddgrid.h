#pragma once

class QTableView;
class QWidget;
class TDDDataSet;
class TDDTblDescList;

// Gives the grid over a data set one column per visible column of its table (none that is
// secret, IsSecretField), in the dictionary's order, titled with the caption (centred, navy on
// the tooltip colour) and as wide as its type asks: text as wide as its maximum length in "x"
// (at most 150 pixels), whole numbers in "0", moments as the current date and time, never
// narrower than the caption with two blanks; other types take the grid's default width.
void SetupDDGridColumns(QTableView *grid, TDDDataSet &data);
// The same titles and widths for a grid whose model already shows the visible columns of the
// descriptions, in their order.
void SetupDDGridColumns(QTableView *grid, const TDDTblDescList &desc);

// The width the columns need, with the row header when it is shown.
int NeededGridWidth(const QTableView *grid);
// With SetWidth the grid is made as wide as its columns need; otherwise the widest column (the
// first of equal ones) takes up the difference, so that the columns fill the grid.
void FitGridToColumns(QTableView *grid, bool SetWidth);

// Moves every button of the form to 5 pixels right of the grid and makes the form as wide as
// the grid and the widest button with 15 pixels to spare.
void PlaceButtonsBesideGrid(QWidget *form, QWidget *grid);
