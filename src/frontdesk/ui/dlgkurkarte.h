#pragma once

#include "foundation/ui/controls/editstatedialog.h"
#include "frontdesk/kurkarte.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableView;
class QTabWidget;

// The spa-card number blocks (NUMKREISE, name "Kurkarte"): inserted, changed and marked deleted
// in place. The dialog only keeps the blocks; no number is drawn from them here.
class TNumKreisEditor : public TEditStateDialog
{
    Q_OBJECT
public:
    explicit TNumKreisEditor(QWidget *parent);

    QRadioButton *Aufsteigend() const { return m_auf; }

protected:
    bool CheckBeforePost() override;

private:
    QRadioButton *m_auf = nullptr;
    QRadioButton *m_ab = nullptr;
};

// "Kurkarte erstellen": the reservation's customer and guests; the card of the chosen guest is
// printed with the levy per night. The page "Erweitert" keeps the number blocks.
class TdlgKurkarte : public QDialog
{
    Q_OBJECT
public:
    TdlgKurkarte(QWidget *owner, int ResNr);

    TKurkarte &Daten() { return m_daten; }
    TNumKreisEditor *Bloecke() const { return m_bloecke; }
    // "Drucken": checks the levy and the chosen guest (a message and the focus back when
    // refused) and prints; false when refused.
    bool Drucken();
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void Fill();

    TKurkarte m_daten;
    bool m_loaded = false;
    QTabWidget *m_tabs = nullptr;
    QLabel *m_lblBuchNr = nullptr;
    QLabel *m_lblResNr = nullptr;
    QLabel *m_lblKunde = nullptr;
    QTableView *m_gaeste = nullptr;
    QLineEdit *m_betrag = nullptr;
    QCheckBox *m_nummernblock = nullptr;
    TNumKreisEditor *m_bloecke = nullptr;
};

void ExecKurkarte(QWidget *owner, int ResNr);
