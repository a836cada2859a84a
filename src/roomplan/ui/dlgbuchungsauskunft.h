#pragma once

#include "roomplan/buchungsauskunft.h"

#include <QWidget>

#include <functional>

class QDateEdit;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabBar;
class QTableWidget;
class TQSDBNavigator;

// "Buchungsauskunft": the free rooms of a period by category; the ticked rooms become a new
// booking in the booking dialog.
class TDlgBuchungsAuskunft : public QWidget
{
    Q_OBJECT

public:
    explicit TDlgBuchungsAuskunft(QWidget *owner = nullptr);

    const TBuchungsAuskunft &Auskunft() const { return FAuskunft; }
    void SetPeriod(const QDate &anreise, int naechte);
    void SelectTab(int tab);
    // Ticks or unticks the shown row.
    void ToggleRow(int row);
    void Buchen();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Calculate();
    void ShowRows();
    void ShowSummary();
    void AnreiseChanged();
    void AbreiseChanged();

    TBuchungsAuskunft FAuskunft;
    bool InChange = false;
    QList<int> FShown; // SelListe indexes of the shown rows
    QDateEdit *dtAnreise = nullptr;
    QDateEdit *dtAbreise = nullptr;
    QSpinBox *seNaechte = nullptr;
    QTableWidget *Grid = nullptr;
    TQSDBNavigator *Navigator = nullptr;
    bool m_maximised = false;
    QTabBar *tsKategorie = nullptr;
    QLabel *lblGewaehlt = nullptr;
    QPlainTextEdit *memGewaehlt = nullptr;
    QPushButton *btnBuchen = nullptr;
};
