#pragma once

#include "foundation/core/datetime.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QLabel;
class QPushButton;
class QTableWidget;
class TArrListe;
class TReserv;
struct TResDetWert;

// "Logispreise anpassen": the per-date details of a reservation as a grid of up to seven days;
// a changed cell holds for its day alone, "Aktuelle Werte fortführen" carries a day's values to
// the end of the stay. It changes the reservation it was given at once.
class TdlgEditResDet : public QDialog
{
    Q_OBJECT

public:
    TdlgEditResDet(QWidget *owner, TReserv *Res);
    ~TdlgEditResDet() override;

    QTableWidget *Grid() const { return m_grid; }
    TDateTime AktVon() const { return aktvon; }
    // What the user confirmed in a cell (column 1 is the first day shown); false after a
    // message when the text is no value of that row.
    bool CellEdited(int column, int row, const QString &text);
    void Vor();
    void Zurueck();
    void Fortfuehren();

private:
    void Layout();
    TDateTime DayOf(int column) const;

    TReserv *Res;
    std::unique_ptr<TArrListe> ArrangListe;
    QStringList m_preislisten;
    QStringList m_arrangements;
    TDateTime aktvon, aktbis;
    bool m_filling = false;

    QTableWidget *m_grid = nullptr;
    QPushButton *btnZurueck = nullptr;
    QPushButton *btnVor = nullptr;
    QPushButton *btnFortfuehren = nullptr;
};

// Reads what was typed into a cell of a person or price row: persons are whole numbers from 0
// to 999, a price a number in German notation (a price of 0 comes from the price list).
bool ResDetWertLesen(int zeile, const QString &text, TResDetWert &wert);

// Shows the editor on the reservation; true when it was closed.
bool ExecEditResDet(QWidget *owner, TReserv *Res);
