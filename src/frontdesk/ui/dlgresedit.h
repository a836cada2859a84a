#pragma once

#include <QDialog>
#include <QList>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TArrListe;
class TBuchung;
class TDDDateEdit;
class TKonditionAccess;
class TReserv;
struct TRoomRate;

enum TResMode { rmNew, rmEdit };

// "Neue Zimmerreservierung" / "Zimmerreservierung bearbeiten": one or more room reservations of
// a booking on a working copy; only "OK" hands the copy to the booking, which posts the lodging
// in memory and may refuse. Nothing is written to the database here.
class TdlgResEdit : public QDialog
{
    Q_OBJECT

public:
    TdlgResEdit(QWidget *owner, TBuchung *Buch, TReserv *Res, TResMode mode, int WunschZimmer,
                TKonditionAccess *Kond);
    ~TdlgResEdit() override;

    TReserv *Res = nullptr;
    TReserv &Kopie() { return *tmpres; }

    // "OK": the controls into the copy, then into the booking; false keeps the editor open.
    bool Uebernehmen();
    // "Preisdetails ...".
    void PreisDetails();
    // Reads the controls into the copy; false after a message for bad input.
    bool FillRes(bool detailsOnly);
    void ShowRes(bool detailsOnly);

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void InitResControls();
    void InitNewRes();
    void ApplyTyp();
    void KategorieChanged();
    void FillWunschZimmer();
    bool WunschZimmerVerlassen();
    void PersonenRegel();
    void VonVerlassen();
    void BisVerlassen();
    void DauerChanged();
    bool OptBisPruefen();
    void FillRoomRates();
    void MarkChecked(QCheckBox *box);
    void ShowStars();

    TBuchung *Buch;
    TResMode resMode;
    TKonditionAccess *daKond;
    int WunschZimmer;
    std::unique_ptr<TReserv> tmpres;
    std::unique_ptr<TArrListe> ArrangListe;
    QList<TRoomRate> m_rates;
    bool InLoad = false;
    bool InChange = false;
    bool NoChange = false;
    int ZiVorher = 0; // the wished room when the field was entered
    bool m_checkingRoom = false;

    QSpinBox *seAnzahl = nullptr;
    QComboBox *cbKategorie = nullptr;
    QComboBox *cbZiWunsch = nullptr;
    TDDDateEdit *deVon = nullptr;
    TDDDateEdit *deBis = nullptr;
    QSpinBox *seDauer = nullptr;
    QComboBox *cbStatus = nullptr;
    TDDDateEdit *deOptBis = nullptr;
    QSpinBox *sePers[3] = {};
    QSpinBox *seTax[3] = {};
    QLabel *lblStar[9] = {}; // adults, children 1, 2, tax counts, package, price list, price
    QLabel *lblStarHint = nullptr;
    QComboBox *cbArrangement = nullptr;
    QComboBox *cbPreisliste = nullptr;
    QCheckBox *cbManuell = nullptr;
    QLineEdit *edPreis = nullptr;
    QComboBox *cbRoomRate = nullptr;
    QCheckBox *cbVerpflegung = nullptr;
    QCheckBox *cbNoShow = nullptr;
    QCheckBox *cbAngebot = nullptr;
    QCheckBox *cbIndi1 = nullptr;
    QCheckBox *cbIndi2 = nullptr;
    QLabel *lblPreisAusListe = nullptr;
    QPushButton *btnPreisDetails = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnAbbrechen = nullptr;
};

// Shows the editor; true when it closed with OK: Res then holds the changed reservation, or in
// new mode the one added last.
bool ExecResEdit(QWidget *owner, TBuchung *Buch, TReserv *&Res, TResMode mode, int WunschZimmer,
                 TKonditionAccess *Kond);
