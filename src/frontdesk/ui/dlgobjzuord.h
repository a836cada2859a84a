#pragma once

#include <QDialog>

class QPushButton;
class QTableWidget;
class TBuchung;
class TReserv;

// "Zimmer- / Objektzuordnung": gives each reservation of the booking a room by hand, or takes
// it away, in memory. Only rooms listed as free can be given.
class TdlgObjZuord : public QDialog
{
    Q_OBJECT

public:
    TdlgObjZuord(QWidget *owner, TBuchung *Buch);

    QTableWidget *Reservierungen() const { return grdRes; }
    QTableWidget *FreieZimmerGrid() const { return grdFrei; }
    // "<" and ">".
    void Zuordnen();
    void Entfernen();
    void SelectRes(int row);

private:
    void FillRes(int select);
    void FillFrei();
    TReserv *CurrentRes() const;

    TBuchung *Buch;
    QTableWidget *grdRes = nullptr;
    QTableWidget *grdFrei = nullptr;
    QPushButton *btnZuordnen = nullptr;
    QPushButton *btnEntfernen = nullptr;
};

void ExecObjZuord(QWidget *owner, TBuchung *Buch);
