#pragma once

#include "foundation/dictionary/ddsearch.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TEigListModel;
class TFieldBinding;
class TObjAccess;
class TRecordFormState;

// "Zimmer / Objekte": one room at a time with its category, descriptions, beds, cleaning
// status, place in the room order, statistics and channel flags, shading on the room plan,
// laundry interval, standard price, document text and free properties. Everything the room
// keeps is saved in one transaction through TObjAccess; a save that is refused or fails keeps
// the form as it is, also when "&Neu", "&Suchen" or closing asked for it.
class TfrmObjekt : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmObjekt(QWidget *owner = nullptr);
    ~TfrmObjekt() override;

    TObjAccess &Obj() { return *m_obj; }
    TRecordFormState &State() { return *m_state; }
    TFieldBinding &Binding() { return *m_binding; }
    int Color() const { return m_color; }

    bool Speichern();
    void Neu();
    void Suchen();
    void Loeschen();
    void PreisFestlegen();
    // Loads a stored room as a search hit would; false when there is none.
    bool LoadRoom(int ObjNr);
    // Takes a shading colour as the colour dialog would.
    void SetShadingColor(int color);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *CreateGeneralPage();
    QWidget *CreateExtendedPage();
    QWidget *CreateTextPage();
    QWidget *CreatePropertiesPage();
    QWidget *CreateInfoPage();
    QWidget *Bind(QWidget *control, const QString &column);
    void Prepare();
    void DataToControls();
    void ControlsToData();
    void SetDataWndState();
    void LaundryClicked(bool checked);
    void ShadingClicked(bool checked);
    void ChooseColor();
    void PaintColor();
    void Edited();

    std::unique_ptr<TObjAccess> m_obj;
    TLastSearchInputs LastUserInput;
    QList<std::pair<QWidget *, QString>> m_pending;
    bool m_prepared = false;
    bool m_showing = false;
    int m_color = 0;
    int OldSteuerKZ = 0;

    TRecordFormState *m_state = nullptr;
    TFieldBinding *m_binding = nullptr;
    TEigListModel *m_eigModel = nullptr;
    QTabWidget *m_pages = nullptr;
    QLabel *m_status = nullptr;
    QComboBox *cbStatus = nullptr;
    QCheckBox *cbWaeschewechsel = nullptr;
    QSpinBox *seWaeschewechsel = nullptr;
    QCheckBox *cbSchattiert = nullptr;
    QToolButton *btnColor = nullptr;
    QPlainTextEdit *memBelegtext = nullptr;
    QPushButton *bnPreis = nullptr;
    QPushButton *btnNeu = nullptr;
    QPushButton *btnSpeichern = nullptr;
    QPushButton *btnLoeschen = nullptr;
    QPushButton *btnSuchen = nullptr;
    QPushButton *btnSchliessen = nullptr;
};
