#pragma once

#include "foundation/dictionary/ddsearch.h"
#include "frontdesk/ui/frontdeskentries.h"

#include <QDialog>
#include <QVariantMap>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class TDDLookupComboBox;
class TDDRadioGroup;
class TEigListModel;
class TFieldBinding;
class TKndAccess;
class TRecordFormState;

// "Adressen": one address of KND with its properties, notes and history, in three modes: the
// address file (kdStamm: search, new, change, delete), a new address (kdNeu) and a given one
// (kdedit). The record, its properties and notes are saved in one transaction.
class TfrmKunde : public QDialog
{
    Q_OBJECT

public:
    TfrmKunde(QWidget *owner, TKndDlgMode mode, int KndNr, TKndAccess *Knd,
              const QString &NeuerName, int NeuerTyp);
    ~TfrmKunde() override;

    // Further values a new address starts with (column: value), besides the proposed name and
    // format: the first name, postcode and town typed where the address was asked for.
    QVariantMap NeueWerte;

    TKndAccess &Knd() { return *m_knd; }
    TRecordFormState &State() { return *m_state; }
    TFieldBinding &Binding() { return *m_binding; }
    QPlainTextEdit *Notiz(const QString &art) const;
    QTreeWidget *Historie() const { return m_hist; }
    QLabel *HistLabel(const char *name) const;

    bool Speichern();
    void Neu();
    void Suchen();
    void Loeschen();
    void FirmaSuchen();
    void FirmaNeu();
    void FirmaEntfernen();
    void AdresseKopieren();
    void ShowHistorie();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *CreateGeneralPage();
    QWidget *CreateDetailsPage();
    QWidget *CreateNotesPage();
    QWidget *CreateHistoryPage();
    QWidget *CreateInfoPage();
    QWidget *Bind(QWidget *control, const QString &column);
    void Prepare();
    void DataToControls();
    void ControlsToData();
    void SetDataWndState();
    void NewAddress(const QString &name, int typ);
    void LinkFirma(int nr);
    void TypChanged();
    void NameChanged();
    void AnredeChanged();
    void FillPlz(bool plz);
    void OpenBooking();
    void Drucken(const QString &RepTyp);
    bool LandTaste(QKeyEvent *event);

    TKndDlgMode dlgMode;
    int KndNr;
    QString NeuerName;
    int NeuerTyp;
    bool TopLevel;
    std::unique_ptr<TKndAccess> m_ownKnd;
    TKndAccess *m_knd;
    std::unique_ptr<TKndAccess> Firma;
    int m_firmaNr = 0;
    bool MatchcodeEmpty = false;
    bool m_showing = false;
    bool m_prepared = false;
    TLastSearchInputs LastUserInput;

    TRecordFormState *m_state = nullptr;
    TFieldBinding *m_binding = nullptr;
    TEigListModel *m_eigModel = nullptr;
    QTabWidget *m_pages = nullptr;
    QLabel *m_nummer = nullptr;
    QLabel *m_status = nullptr;
    TDDRadioGroup *rgTyp = nullptr;
    QList<QLabel *> m_nameLabels;
    QLineEdit *m_firma = nullptr;
    QToolButton *btnFirmaSuchen = nullptr;
    QToolButton *btnFirmaNeu = nullptr;
    QToolButton *btnFirmaEntfernen = nullptr;
    QComboBox *cbPlz = nullptr;
    TDDLookupComboBox *cbLand = nullptr;
    QComboBox *cbOrt = nullptr;
    QCheckBox *cbBlacklist = nullptr;
    QList<std::pair<QString, QPlainTextEdit *>> m_notizen;
    QTreeWidget *m_hist = nullptr;
    QPushButton *btnBuchungOeffnen = nullptr;
    QPushButton *btnNeu = nullptr;
    QPushButton *btnSpeichern = nullptr;
    QPushButton *btnLoeschen = nullptr;
    QPushButton *btnSuchen = nullptr;
    QPushButton *btnDrucken = nullptr;
    QPushButton *btnProspekt = nullptr;
    QPushButton *btnKopieren = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnSchliessen = nullptr;
};

// The address form as the front desk's entry: Knd may be null (the form uses its own) or a
// TKndAccess of the caller, which holds the saved address afterwards; NeueWerte may propose
// KND_NAME1 and KND_TYP of a new address. True when the form closed with OK.
bool ExecKundeDlg(QWidget *owner, TKndDlgMode Mode, int KndNr, TDDAccess *Knd,
                  const QVariantMap &NeueWerte);
