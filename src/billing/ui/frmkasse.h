#pragma once

#include "billing/kasse.h"
#include "foundation/core/listmodel.h"
#include "frontdesk/zahlungen.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTableView;

// The reception cash desk "Rezeptionskasse": the desk's state, its open movements (everything
// no closing covers yet) and the buttons to open and close it, to report on the shift and to
// take receipts, expenses and cash in and out. One window at a time; the user-defaults dialog
// closes it when the user's desk changes.
class TfrmKasse : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmKasse(QWidget *owner = nullptr);
    ~TfrmKasse() override;

    // The open window, null when none is.
    static TfrmKasse *Offen();

    const TKassenStand &Stand() const { return m_stand; }
    TListModel<TKassenBewegung> &Bewegungen() { return m_model; }

    void btnKasseOffenClick();
    void btnKasseSchliessenClick();
    void btnZwischenberichtClick();
    void btnEinnahmeClick();
    void btnAnzahlungClick();
    void btnAusgabeClick();
    void btnEinlageClick();
    void btnEntnahmeClick();

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void ShowState();
    void LoadBewegungen();
    void Bewegung(TZahlungsTyp Typ);
    // Runs the save of Zahlung; when it found the desk closed meanwhile, shows the desk as it
    // stands, says that the movement was not booked and asks to open the desk, then saves
    // again. True once the save stored; after No the window says again that it was not.
    bool SpeichernBeiOffenerKasse(const TZahlungsPos &Zahlung,
                                  const std::function<bool()> &speichern);
    // The desk's row and its open movements as they stand now.
    void Neuladen();
    QPushButton *Button(const char *name, const QString &caption, void (TfrmKasse::*slot)());

    TKassenStand m_stand;
    bool m_loaded = false;
    bool m_registered = false;
    QLabel *m_lblKasse = nullptr;
    QLabel *m_lblOffenSeit = nullptr;
    QLabel *m_lblAbschluss = nullptr;
    QTableView *m_grid = nullptr;
    TListModel<TKassenBewegung> m_model;
    QList<QPushButton *> m_geldButtons; // enabled only while the desk is open
    QPushButton *m_btnKasseOffen = nullptr;
};

// Asks whether the user's closed desk should be opened now and opens it; true when it is open
// afterwards.
bool AskKasseOeffnen();
