#pragma once

#include "booking/prices/preis.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QToolButton;

// Asks which kind of price the price-list window shows: all kinds or one.
class TdlgPreisListenFilter : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgPreisListenFilter(QWidget *owner = nullptr);

    QCheckBox *cbAll = nullptr;
    QList<QRadioButton *> rgStammdatentyp;
    QPushButton *btnOK = nullptr;
    QPushButton *CloseBtn = nullptr;
};

// The filter's state, kept between its showings.
class TPreisListenFilter
{
public:
    // True when the user confirmed a filter; Kenner then holds it.
    bool Show(QWidget *owner);

    bool checked = true;
    int ItemIndex = 0;
    TPreisKenner Kenner = pkAll;
};

// The price lists and the prices of one list: creates and removes lists, and creates, edits and
// removes single prices through the price editor. Every change is written at once.
class TFrmPreisListe : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmPreisListe(QWidget *owner = nullptr);

    void init();
    const TPreisListe &Liste() const { return FPreisListe; }
    void SetFilterKenner(TPreisKenner Kenner);

    QComboBox *cbPreisliste = nullptr;
    QPushButton *btnInsert = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnClose = nullptr;
    QToolButton *sbFilter = nullptr;
    QToolButton *sbAddPrice = nullptr;
    QToolButton *sbRmPrice = nullptr;
    QToolButton *btnPreisEdit = nullptr;
    QTableWidget *gpPreisListe = nullptr;

private:
    void cbPreislisteChange();
    void btnInsertClick();
    void btnDeleteClick();
    void sbAddPriceClick();
    void btnPreisEditClick();
    void sbRmPriceClick();
    void sbFilterClick();
    void FillListNames(const QString &select);
    void Repaint();
    int CurrentEntry() const;
    QString ChosenList() const;

    TPreisListe FPreisListe;
    TPreisListenFilter Filter;
    TPreisKenner FilterKenner = pkAll;
};

// Opens the price-list window modally.
void ShowPreisliste(QWidget *owner);
