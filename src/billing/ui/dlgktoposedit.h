#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class TLeistKontoPos;

// "Eigenschaften Kontoposition": where one position comes from, with its text and amount to
// change. A position that may not change shows both read-only, and OK then writes nothing.
class TdlgKtoPosEdit : public QDialog
{
    Q_OBJECT
public:
    TdlgKtoPosEdit(QWidget *owner, TLeistKontoPos &kpos);

    void accept() override;

private:
    TLeistKontoPos &kpos;
    QLineEdit *edBezeichnung = nullptr;
    QLineEdit *edSumme = nullptr;
};

// True when the editor closed with OK.
bool ExecKtoPosEdit(QWidget *owner, TLeistKontoPos &kpos);
