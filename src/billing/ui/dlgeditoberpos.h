#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TLeistKonto;
class TLeistKontoPos;

// "Oberposition bearbeiten": a parent position with its children; renames the parent and takes
// children out, cancels or edits them.
class TdlgEditOberPos : public QDialog
{
    Q_OBJECT
public:
    TdlgEditOberPos(QWidget *owner, TLeistKonto &kto, TLeistKontoPos &kpos);

private:
    void ShowUnterPos();
    int GewaehlteZeile() const;
    void Herausloesen();
    void Stornieren();
    void Bearbeiten();

    TLeistKonto &kto;
    TLeistKontoPos &kpos;
    QLineEdit *edBezeichnung = nullptr;
    QTableWidget *sgUnterPos = nullptr;
    QLabel *lbSaldo = nullptr;
    QPushButton *btnHerausloesen = nullptr;
    QPushButton *btnStornieren = nullptr;
    QPushButton *btnBearbeiten = nullptr;
};

// Always true.
bool ExecEditOberPos(QWidget *owner, TLeistKonto &kto, TLeistKontoPos &kpos);
