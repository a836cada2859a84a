#pragma once

#include "foundation/dictionary/ddsearch.h"
#include "frontdesk/anzahlungkasse.h"
#include "frontdesk/ui/frontdeskentries.h"

#include <QDialog>
#include <QIcon>
#include <QList>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TDDDateEdit;
class TDDLookupComboBox;
class TGast;
class TGastTree;
class TKndAccess;
class TKonditionAccess;
class TReserv;
struct TGastAdresse;

// "Buchung": one booking with its customer, deposit terms, room reservations and arriving
// guests, changed in memory and written as a whole on "OK". A booking handed in stays the
// caller's and keeps what was changed in memory also when the user cancels.
class TdlgBuchung : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgBuchung(QWidget *owner);
    ~TdlgBuchung() override;

    int BuchNr = 0;
    int SelResNr = -1;
    TBuchMode BuchMode = bmNew;
    // The booking worked on; null until shown without one handed in.
    TBuchung *Buch = nullptr;
    TKndAccess &Kunde() { return *daknd; }
    bool UseKond() const { return useKond; }

    // The customer search and the address form; tests script them.
    std::function<QVariant(QWidget *owner, int KndTyp, TDDAccess &DA, bool adhoc,
                           TLastSearchInputs *LSI)>
        KndSuche;
    std::function<bool(QWidget *owner, TKndDlgMode Mode, int KndNr, TDDAccess *Knd,
                       const QVariantMap &NeueWerte)>
        KundeDlg;

    // The cash desk and the payment dialog of "Bezahlt"; billing's routines where a test sets
    // none.
    TKassenWege Kasse;
    // A deposit payment was taken in this dialog: it is written with the booking, or not at all.
    bool AnzahlungVerbuchen = false;
    const TZahlungen &AnzahlungsPos() const { return m_anzahlung; }

    // "OK": validates and writes the booking; the dialog closes only when it was written.
    bool WriteBuchung();
    // "Bezahlt": takes the deposit at the cash desk.
    void BezahltClick();
    // "&Drucken", "Angebot", "&Rechnung": the booking is written first; then the confirmation
    // or the offer is printed, or the booking is billed, and the dialog closes.
    void DruckenClick();
    void AngebotClick();
    void RechnungClick();
    // "L&ogis/Leist.": the service accounts of the booking in memory.
    void LogisClick();

    void KundeSuchen();
    // What "Neu" hands the address form: the name typed ("Name, Vorname" is split), and
    // while the booking has no customer the first name, postcode and town typed.
    QVariantMap NeuerKundeWerte() const;
    void KundeNeu();
    void KundeEdit();
    void ResNeu();
    void ResAendern();
    void ResStornieren();
    void ZimmerZuordnung();
    void GastNeu();
    void GastSuchen(bool Mitarbeiter);
    void GastEdit();
    void GastLoeschen();
    void GastVonBis();
    void GastSteuer();
    void KundeAlsGast();
    // A guest node dropped on a node of the tree; false when the drop is not taken.
    bool GastDrop(QTreeWidgetItem *dragged, QTreeWidgetItem *target);
    // A name typed in place into a guest or free slot: it searches, and never renames a guest.
    void GastNameEingegeben(QTreeWidgetItem *item, const QString &text);
    void AnzahlungVerlassen();
    void AnzBerechnen();

    QTreeWidget *ResListe() const;
    QTreeWidget *GastBaum() const;
    // The reservation of the selected row, or null.
    TReserv *SelectedRes() const;
    // The guest of a node, or null.
    TGast *GastOf(QTreeWidgetItem *item) const;
    // The list's and the tree's images.
    static const QList<QIcon> &Images();

    // Something was changed since the dialog showed the booking: a field of the booking, its
    // customer, a reservation, a stay, a posting or a deposit taken.
    bool Geaendert();

public slots:
    void accept() override;
    // "Abbrechen", Escape and the title bar: a change is not dropped without the question
    // "Möchten Sie die Änderungen speichern ?"; "Ja" writes as "OK" does.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildHeader(QWidget *parent);
    QWidget *BuildKundePanel();
    QWidget *BuildResPage();
    QWidget *BuildGastPage();
    QWidget *BuildInfoPage();
    QWidget *BuildResInfoPage();
    bool Prepare();
    void ShowBuchung();
    void FillBuchung();
    // What FillBuchung takes from the controls, as texts.
    QStringList KopfWerte() const;
    void ClearKunde();
    void ShowKunde();
    void LoadKondition();
    void CheckKundeAlsGast();
    void AddKundeAsGast();
    void EnableResButtons();
    void FillResListe(const TReserv *select);
    void ResSelected();
    void ResInfoToRes();
    void EnableGastButtons();
    void FillGastTree(const TGast *select = nullptr);
    TReserv *TargetRes() const;
    TGast *SelectedGast() const;
    void GastPlaced(TGast *g);
    // Searches a guest address and places it as a stay under the target reservation; when none
    // is chosen, offers a new address with the proposed name.
    void GastSuche(TLastSearchInputs &presets, bool adhoc, TReserv *target,
                   const QString &proposedName);
    void GastNeuMit(const QString &name, TReserv *target);
    void ChooseColor(bool buchung);
    void SetSwatch(QLabel *swatch, int color);
    void SetDepositEnabled(bool enabled);
    // Writes the booking after the question; true when the user said Yes and it was written.
    bool FrageUndSchreibe(const QString &frage, int buttons);
    void AnzahlungsRechnung(double betrag);
    TKassenWege KassenWege();

    std::unique_ptr<TBuchung> m_ownBuch;
    TZahlungen m_anzahlung;
    std::unique_ptr<TKndAccess> daknd;
    std::unique_ptr<TKndAccess> daGast;
    std::unique_ptr<TKonditionAccess> daKond;
    TLastSearchInputs LastSearchInput;
    bool useKond = false;
    int tmpWunschObj = 0;
    bool m_prepared = false;
    // The booking and the controls as shown, for Geaendert.
    QString m_stand;
    QStringList m_kopf;
    int m_buchColor = 0;
    int m_resColor = 0;

    QLabel *lblStatus = nullptr;
    QLabel *lblDatum = nullptr;
    QLabel *lblBuchNr = nullptr;
    QLabel *lblResNr = nullptr;
    QLabel *lblPortal = nullptr;
    QLabel *lblPortalID = nullptr;
    QLineEdit *edBText = nullptr;
    QLineEdit *edName1 = nullptr;
    QLineEdit *edName2 = nullptr;
    QLineEdit *edPlz = nullptr;
    QLineEdit *edOrt = nullptr;
    QLineEdit *edLand = nullptr;
    QLabel *lblName1 = nullptr;
    QLabel *lblName2 = nullptr;
    QLabel *lblKndNr = nullptr;
    QPushButton *btnKndNeu = nullptr;
    QPushButton *btnKndEdit = nullptr;
    QPushButton *btnKndSuchen = nullptr;
    QLineEdit *edAnzahlung = nullptr;
    TDDDateEdit *deAnzFaellig = nullptr;
    QLineEdit *edAnzBezahlt = nullptr;
    QPushButton *btnBezahlt = nullptr;
    QTabWidget *m_tabs = nullptr;
    QTreeWidget *lvRes = nullptr;
    QPushButton *btnResNeu = nullptr;
    QPushButton *btnResAendern = nullptr;
    QPushButton *btnResStorno = nullptr;
    QPushButton *btnZuordnung = nullptr;
    TGastTree *tvGaeste = nullptr;
    QPushButton *btnGastNeu = nullptr;
    QPushButton *btnGastSuchen = nullptr;
    QPushButton *btnMitarbeiter = nullptr;
    QPushButton *btnGastEdit = nullptr;
    QPushButton *btnGastLoeschen = nullptr;
    QPushButton *btnGastVonBis = nullptr;
    QPushButton *btnGastSteuer = nullptr;
    QPushButton *btnKundeAlsGast = nullptr;
    QLineEdit *edBezeichnung = nullptr;
    TDDLookupComboBox *cbHerkunft = nullptr;
    TDDLookupComboBox *cbKategorie = nullptr;
    QLabel *lblColor = nullptr;
    QLabel *swBuchung = nullptr;
    QLineEdit *edBuchCode = nullptr;
    QLabel *lblBuchCode = nullptr;
    QPlainTextEdit *meHinweis = nullptr;
    QPlainTextEdit *meBemerkung = nullptr;
    QList<QPlainTextEdit *> meIndividual;
    QList<QLabel *> lblIndividual;
    QCheckBox *cbTaxBefreit = nullptr;
    QPlainTextEdit *meResBemerkung = nullptr;
    QPlainTextEdit *meResHinweis = nullptr;
    QLabel *lblResInfoNr = nullptr;
    QLabel *lblResZeile = nullptr;
    QLabel *lblResColor = nullptr;
    QLabel *swRes = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnAbbrechen = nullptr;
    QPushButton *btnAnzBerechnen = nullptr;
    QPushButton *btnAngebot = nullptr;
    QPushButton *btnDrucken = nullptr;
    QPushButton *btnLogis = nullptr;
    QPushButton *btnRechnung = nullptr;
};

// Shows the booking dialog on a new dialog. BuchNr and ResNr come back as the booking's number
// and the reservation selected in the list (-1: none) when it was written, and unchanged
// otherwise; Buchung null: the dialog works on a booking of its own.
bool ExecBuchungDlg(QWidget *owner, TBuchMode Mode, int &BuchNr, int &ResNr, TBuchung *Buchung);
