#pragma once

#include "billing/kontoposops.h"
#include "billing/leistkontenansicht.h"
#include "foundation/dictionary/ddsearch.h"

#include <QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;
class TBuchung;
class TDDAccess;
class TDDDateEdit;
class TDDLookupComboBox;
class TReserv;

// "Leistungen & Logis": the service accounts of one booking, their positions and the posting
// of a service. Accounts the caller loaded are worked on in memory and saved by the caller;
// accounts the dialog loads itself it saves on OK and frees when it closes.
class TdlgLeistKonten : public QDialog
{
    Q_OBJECT
public:
    TdlgLeistKonten(QWidget *owner, TBuchung &Buchung, int SelKndNr, int SelResNr,
                    TReserv *SelResRef, bool CheckBoxes, bool UseResult);
    ~TdlgLeistKonten() override;

    // Loads the accounts when the booking has none, builds the tree and chooses the account
    // and view to start with. False (after the load's message) when the accounts cannot be
    // loaded; the dialog is then not to be shown.
    bool Oeffnen();

    void accept() override;
    void reject() override;

    TLeistKonto *AktKto() const { return aktkto; }
    bool Gesamtueberblick() const;
    void SetGesamtueberblick(bool on);
    // The positions of the selected rows, in list order.
    QList<TLeistKontoPos *> GewaehltePositionen() const;
    // The list row of a position; null when it is not listed.
    QTreeWidgetItem *ZeileVon(const TLeistKontoPos *kpos) const;
    // The tree node of an account (its last node); null when none shows it.
    QTreeWidgetItem *KnotenVon(const TLeistKonto *Konto) const;
    // What dragging the selected rows onto a node or a row does.
    bool KannAufKontoZiehen(QTreeWidgetItem *Knoten) const;
    void AufKontoZiehen(QTreeWidgetItem *Knoten);
    bool KannAufPosZiehen(QTreeWidgetItem *Zeile) const;
    void AufPosZiehen(QTreeWidgetItem *Zeile);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void BuildKontenTree(const TLeistKonto *Waehlen);
    void KontoGewaehlt(QTreeWidgetItem *Knoten);
    void FillPosListe(const TLeistKontoPos *Waehlen = nullptr);
    void RefreshTreeMarks();
    void ButtonStates();
    void AnsichtGewechselt(int index);
    void SpaltenSetzen();
    void Sortieren(int Spalte);
    void PosMarkeGeaendert(QTreeWidgetItem *Zeile);
    void KontoMarkeGeaendert(QTreeWidgetItem *Knoten);
    void AlleMarkieren(bool Mark);
    TKontoPosOps Ops() const;

    void Splitten();
    void Gruppieren();
    void Aufloesen();
    void Stornieren();
    void Bearbeiten();
    void NeuesKonto();

    void LeistungGewaehlt();
    void LeistungSuchen();
    void RhythmusGewaehlt();
    void PreisManuellGeklickt();
    void Buchen();
    void DatenVonRes(const TReserv *Res);
    const TReserv *ResVon(const TLeistKonto *Konto) const;

    TBuchung &Buchung;
    int SelKndNr;
    int SelResNr;
    TReserv *SelResRef;
    bool CheckBoxes;
    bool UseResult;
    bool KontenLoaded = false;
    bool NoChange = true;
    int SortColumn = 1;
    bool showAbgerechnet = false;
    TLeistKonto *aktkto = nullptr;
    std::vector<TKontoKnoten> m_baum;
    std::vector<TPosZeile> m_zeilen;
    THeldDigits m_ziffern;
    std::unique_ptr<TDDAccess> daLeistung;
    TLastSearchInputs m_suche;
    int m_lstNr = -1;
    bool m_logis = false;
    bool m_zusammen = false;

    QTabBar *tcAnsicht = nullptr;
    QTreeWidget *tvLeistKonto = nullptr;
    QTreeWidget *lvLeistKonto = nullptr;
    QLabel *lbHinweis = nullptr;
    QCheckBox *chbAbgerechnet = nullptr;
    QLabel *lbKontoSaldo = nullptr;
    QLabel *lbGesamtSaldo = nullptr;
    QLabel *lbAusgewaehlt = nullptr;
    QPushButton *btnEditKtoPos = nullptr;
    QPushButton *btnMakeOberPos = nullptr;
    QPushButton *btnResolvePos = nullptr;
    QPushButton *btnDeleteKtoPos = nullptr;
    QPushButton *btnSplitKtoPos = nullptr;
    QPushButton *btnAddKonto = nullptr;
    QPushButton *btnAlleWaehlen = nullptr;
    QPushButton *btnAlleAbwaehlen = nullptr;
    TDDLookupComboBox *leLeistung = nullptr;
    QPushButton *btnLeistSuche = nullptr;
    QLineEdit *edLeistText = nullptr;
    QComboBox *cbRhythmus = nullptr;
    QLabel *lbVon = nullptr;
    TDDDateEdit *devon = nullptr;
    QLabel *lbBis = nullptr;
    TDDDateEdit *debis = nullptr;
    QSpinBox *speMenge = nullptr;
    QCheckBox *chbPreisManuell = nullptr;
    QDoubleSpinBox *cePreis = nullptr;
    QComboBox *cbPreisl = nullptr;
    QPushButton *btnBuchen = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnAbbrechen = nullptr;
};

// Shows the dialog on the booking. With UseResult true only after OK; otherwise always true,
// unless the accounts could not be loaded and the dialog was not shown.
bool ExecLeistKonten(QWidget *owner, TBuchung &Buchung, int SelKndNr, int SelResNr,
                     bool UseResult, bool CheckBoxes, TReserv *SelResRef);
