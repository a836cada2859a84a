#pragma once

#include "booking/prices/preis.h"
#include "masterdata/preisassistent.h"

#include <QDialog>
#include <QVariant>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;
class TAufenthaltsDauerGrid;
class TPreisGrid;

// The price-rule wizard: builds the rules of one price from criteria page by page, copies them
// from another price, or shows the existing ones in the price matrix to type the amounts. It
// works on a copy of the rules; the caller takes them only after OK with a change.
class TdlgPreise : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgPreise(QWidget *owner = nullptr);
    ~TdlgPreise() override;

    // Pauschal: the price's own kind (flat or per person or unit), which the generated rules
    // take until the user switches them.
    void Init(const QString &Caption, TPreisKenner Kenner, int Rythmus, const TPreisRegeln &Regeln,
              TPreisStatus Pages, bool Edit, bool Pauschal = false);
    // The rules of the run and whether the user changed them.
    const TPreisRegeln &PreisRegeln() const { return FRegeln; }
    bool Changed() const { return FChanged; }
    TPreisAssistentSeite Seite() const;

    // Pages and controls, named as the user sees them.
    QStackedWidget *Pages = nullptr;
    QRadioButton *rbGenerieren = nullptr;
    QRadioButton *rbKopieren = nullptr;
    QLabel *lblAvailableRules = nullptr;
    QComboBox *cbPreisliste = nullptr;
    QListWidget *lbStamm = nullptr;
    QPushButton *btnShowRules = nullptr;
    QPushButton *btnTakeFrom = nullptr;
    QCheckBox *cbSaison = nullptr;
    QCheckBox *cbPersonen = nullptr;
    QCheckBox *cbDauer = nullptr;
    QCheckBox *cbMenge = nullptr;
    QListWidget *clbSaison = nullptr;
    QListWidget *clbVeranst = nullptr;
    QLineEdit *edGPErw = nullptr, *edGPKind1 = nullptr, *edGPKind2 = nullptr;
    QLineEdit *edAPErw = nullptr, *edAPKind1 = nullptr, *edAPKind2 = nullptr;
    QTableWidget *dgGPDauer = nullptr;
    QTableWidget *dgAPDauer = nullptr;
    QPushButton *btnGPDauerAdd = nullptr, *btnGPDauerDel = nullptr;
    QPushButton *btnAPDauerAdd = nullptr, *btnAPDauerDel = nullptr;
    QLineEdit *edMenge = nullptr;
    QTableWidget *dgGrundPreise = nullptr;
    QTableWidget *dgAufpreise = nullptr;
    QPushButton *btnGrundPauschal = nullptr;
    QPushButton *btnAufPauschal = nullptr;
    QPushButton *BackBtn = nullptr;
    QPushButton *NextBtn = nullptr;
    QPushButton *CloseBtn = nullptr;
    QPushButton *DeleteBtn = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int r) override;

private:
    void InitWizard();
    void ShowPage(TPreisAssistentSeite Seite);
    void ShowStartPage();
    void ShowMatrixPage();
    void MatrixEnter();
    void CopyEnter();
    void NextBtnClick();
    void BackBtnClick();
    void DeleteBtnClick();
    void cbPreislisteChange();
    void btnShowRulesClick();
    void btnTakeFromClick();
    void SetRulesPauschal(QPushButton *btn, bool Aufpreise);
    QString CheckPage();
    TPreisStatus GetPreisStatus() const;
    void SetChanged() { FChanged = true; }
    void ResetData();
    // Whether the run may end now; asks when amounts are missing.
    bool CanClose();

    QString FCaption;
    TPreisKenner FKenner = pkNone;
    int FRythmus = -1;
    TPreisStatus FPages;
    bool FEdit = false;
    bool FPauschal = false;
    TPreisRegeln FRegeln;
    TPreisKriterien FKriterien;
    bool FChanged = false;
    bool FOverride = false;
    bool CopyFrom = false;
    bool FClosing = false;
    bool FShown = false;
    QString FPLName = StandardPreisliste;
    QVariant CopyFromKeyValue;
    QString cnBerechnet;
    TPreisListe FCopyListe;
    TAufenthaltsDauerGrid *FdgGPDauer = nullptr;
    TAufenthaltsDauerGrid *FdgAPDauer = nullptr;
    TPreisGrid *FGrundPreisGrid = nullptr;
    TPreisGrid *FAufpreisGrid = nullptr;
};

// Runs the wizard on the price's rules; true with the new rules when the user confirmed a change.
bool RunPreisAssistent(QWidget *owner, const QString &Caption, const TPreis &Preis,
                       TPreisStatus Pages, bool Edit, TPreisRegeln &Result);
