#pragma once

#include "billing/rechnummer.h"
#include "booking/buchung.h"

#include <QDialog>

#include <memory>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TDDDateEdit;
class TKndAccess;
class TRechnung;
class TZahlungsPos;

// "Abrechnung von Buchung Nr.: ": the invoices of one booking (or of a walk-in customer) for
// each of its persons. New invoices are made from the positions marked on the booking's
// accounts; payments, printing and the check-out of the rooms follow. The booking's accounts
// are loaded only while an invoice is written or changed.
class TdlgRechkonten : public QDialog
{
    Q_OBJECT
public:
    enum TMode { rm_Edit, rm_Insert, rm_Browse, rm_Init };

    // BuchNr 0: a walk-in invoice. AnzahlRech: a deposit invoice is started as soon as the
    // dialog shows.
    TdlgRechkonten(QWidget *owner, int BuchNr, bool AnzahlRech);
    // Opened on the stored invoice RNr: an unprinted one for changes, a printed one for
    // browsing (it is final).
    static std::unique_ptr<TdlgRechkonten> FuerRechnung(QWidget *owner, int RNr);
    // Opened on a cancellation invoice just made (TRechStorno::Erzeugen) and not
    // stored, with the booking whose accounts hold its counter-positions: "Erzeugte
    // Storno-Rechnung", its lines and payments fixed, to be saved or discarded as a whole.
    static std::unique_ptr<TdlgRechkonten> FuerStorno(QWidget *owner,
                                                      std::unique_ptr<TRechnung> Storno,
                                                      std::unique_ptr<TBuchung> Buchung);
    ~TdlgRechkonten() override;

    // Loads what the dialog shows; false (after the message) when it is not to be shown.
    bool Oeffnen();

    TMode RechMode() const { return m_mode; }
    const TRechnung &Rechnung() const { return *curRech; }
    TBuchung &Buchung() { return *m_buchung; }
    int KNDNr() const { return m_kndNr; }
    bool RechChanged() const { return m_changed; }
    // The customer number of the chosen person, as the tree shows it.
    void SelectPerson(int KndNr);

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Opening and showing.
    bool OeffneBuchung();
    bool OeffneRechnung();
    bool OeffneStorno();
    bool InitPassant();
    // The booking's customer (or, on a walk-in booking, the invoice's) as the root of the
    // person tree.
    void LadeMaster(int KndNr);
    void BuildPersonTree();
    void PersonGewaehlt(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    // The person's invoices; the list stands on RNr when it is listed, else on the first, and
    // that invoice is loaded and shown (not while the list is only being filled).
    void OpenRechQry(int RNr = -1);
    void LocateRechnung(int RNr);
    bool LoadRechnung(int RNr);
    void RechnungGewaehlt();
    void ShowRechnung();
    void FillRechPos();
    void FillZahlungen();
    void ShowSums();
    void SetButtons(TMode mode);
    void ClearRechFields();
    void InitRechKopf(int KndNr);
    void FillAnschrift(int KndNr);
    void FillGaeste(int KndNr);
    void LoadKondition(const QString &Bez);
    void GetRechData();
    void SetCaption();
    void Geaendert();
    void AdressformatGewaehlt();
    void AnredeGewaehlt();
    void FillPlzOrt(bool Plz);
    // Asks whether to save changes before the person, the invoice or the window changes:
    // true when it may change.
    bool FrageSpeichern();

    // Writing invoices.
    void NeueRechnung();
    void PositionenWaehlen();
    void ZeilenHerausnehmen();
    void ZeilenStornieren();
    void Bearbeiten();
    bool Speichern();
    // Where new invoices take their numbers from ranges, the user picks the range of a new one
    // (Kreis), a cancellation's starting on the range of the invoice it cancels; false when
    // none was picked, and then nothing is to be stored. Nothing to pick for a stored invoice
    // or without ranges.
    bool NummernkreisWaehlen(std::optional<TNumKreis> &Kreis);
    // After a failed save in range Kreis: when another desk took its last number since the
    // pick, the user picks again; false when the save failed for another reason or nothing
    // was picked.
    bool NummernkreisErneutWaehlen(std::optional<TNumKreis> &Kreis);
    // Drops the changes; false when the user keeps them because a payment taken is not stored.
    bool Verwerfen();
    // Whether Zahlung was taken on this invoice and is not stored: money in the drawer that no
    // row records (a payment waiting for its desk to open, or for the next save after a
    // failure). A cancellation's payments are mirrors stored with it: no money was taken.
    bool NichtGebucht(const TZahlungsPos &Zahlung) const;
    // The sum of those payments.
    double UngespeicherteZahlungen() const;
    // Their amount as the user reads it: one payment as it was handed over ("20,00 EUR"),
    // several as their sum in the lead currency; empty when there is none.
    QString NichtGebuchtBetrag() const;
    void AnschriftWaehlen();
    void GaesteAktualisieren();
    void RabattVerlassen();
    void DatumVerlassen();
    void NachSpeichern(int RNr);

    // Payments, printing and check-out.
    // Takes a payment on the invoice being written. A stored invoice with unsaved changes is
    // stored whole with it: unless the save itself asked for the payment (NachSaldoFrage), the
    // user is asked first, and No takes nothing.
    void ZahlungBuchen(bool NachSaldoFrage = false);
    // After a save that found desk Kasse closed by another workstation: says that the payment
    // waiting in the window was not booked and asks to open the desk; true when it is open,
    // else it says again that the payment was not booked.
    bool KasseNachAbweisungOeffnen(int Kasse);
    void ZahlungLoeschen();
    void Drucken();
    void GedrucktGeklickt();
    // After marking printed: the stored invoice, loaded again, in the window and its list.
    void GedrucktZeigen();
    void AuscheckenAnbieten();
    void KassenDisplayRuhe();

    QList<int> GewaehlteZeilen(QTreeWidget *list) const;

    std::unique_ptr<TRechnung> curRech;
    std::unique_ptr<TBuchung> m_buchung;
    std::unique_ptr<TKndAccess> m_knd;
    TGast Master;
    QString KondBez;
    int m_oeffneBuchNr = -1; // what the caller asked for
    int m_oeffneRNr = -1;
    int m_buchNr = -1;
    int m_rechNr = -1;
    int m_kndNr = -1;
    TMode m_mode = rm_Init;
    bool m_changed = false;
    bool Passant = false;
    bool Abgerechnet = false;
    bool MarkTilNow = false;
    bool AnzahlungLoaded = false;
    bool DirectEdit = false;
    bool StornoRech = false; // a cancellation invoice not stored yet: save or discard only
    bool AnzahlRech = false;
    bool m_gezeigt = false;
    bool m_fuellt = false; // fields are being filled, not edited

    QTreeWidget *tvPersonen = nullptr;
    QTableWidget *grdRechnungen = nullptr;
    QTabWidget *pcRechnung = nullptr;
    QButtonGroup *rgAdressformat = nullptr;
    QLabel *lbName[4] = {};
    QLineEdit *edName[4] = {};
    QComboBox *cbAnrede = nullptr;
    QLineEdit *edBriefanrede = nullptr;
    QComboBox *cbTitel = nullptr;
    QLineEdit *edStrasse = nullptr;
    QLineEdit *edHausNr = nullptr;
    QComboBox *cbPLZ = nullptr;
    QComboBox *cbOrt = nullptr;
    QComboBox *cbLand = nullptr;
    QLineEdit *edBemerkung = nullptr;
    TDDDateEdit *deDatum = nullptr;
    QDoubleSpinBox *edRabatt = nullptr;
    QSpinBox *edSkontoTage = nullptr;
    QDoubleSpinBox *edSkontoSatz = nullptr;
    QSpinBox *edNettoTage = nullptr;
    QPlainTextEdit *memGaeste = nullptr;
    QButtonGroup *rgGaesteAusweis = nullptr;
    QLineEdit *edHinweis = nullptr;
    QComboBox *cbTextOben = nullptr;
    QComboBox *cbTextUnten = nullptr;
    QButtonGroup *rgObjText = nullptr;
    QTreeWidget *lvRechPos = nullptr;
    QTreeWidget *lvZahlungen = nullptr;
    QLabel *lbSumPos = nullptr;
    QLabel *lbSumZahl = nullptr;
    QLabel *lbSaldo = nullptr;
    QPushButton *btnNewRech = nullptr;
    QPushButton *btnEditRech = nullptr;
    QPushButton *btnUpdate = nullptr;
    QPushButton *btnCancelEdit = nullptr;
    QPushButton *btnLeistLogis = nullptr;
    QPushButton *btnEntfernen = nullptr;
    QPushButton *btnPosStorno = nullptr;
    QPushButton *btnGetRAnschr = nullptr;
    QPushButton *pbGaeste = nullptr;
    QPushButton *btnSteuerVert = nullptr;
    QPushButton *btnAddZahlung = nullptr;
    QPushButton *btnDelZahlung = nullptr;
    QPushButton *btnDruckeRech = nullptr;
    QCheckBox *cbDruck = nullptr;
    QPushButton *btnStornoGutschrift = nullptr;
    QPushButton *btnSchliessen = nullptr;
};

// The dialog of booking BuchNr (0: a walk-in invoice), modal.
void ExecRechKonten(QWidget *owner, int BuchNr, bool AnzahlRech);
// The dialog on the stored invoice RNr, modal.
void ExecRechKontenForRechnung(QWidget *owner, int RNr);
// The dialog on a cancellation invoice not stored yet, modal.
void ExecRechKontenForStorno(QWidget *owner, std::unique_ptr<TRechnung> Storno,
                             std::unique_ptr<TBuchung> Buchung);
