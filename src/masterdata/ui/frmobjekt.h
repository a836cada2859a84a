#pragma once

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class TEigListModel;
class TFieldBinding;
class TObjAccess;
class TRecordFormState;
class TStammFormFrame;
class TWaeschewechselRow;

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
    TRecordFormState &State();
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
    void Prepare();
    void DataToControls();
    void ControlsToData();
    void ShadingClicked(bool checked);
    void ChooseColor();
    void PaintColor();
    void Edited();

    std::unique_ptr<TObjAccess> m_obj;
    bool m_prepared = false;
    bool m_showing = false;
    int m_color = 0;
    int OldSteuerKZ = 0;

    TFieldBinding *m_binding = nullptr;
    TStammFormFrame *m_frame = nullptr;
    TEigListModel *m_eigModel = nullptr;
    TWaeschewechselRow *m_laundry = nullptr;
    QTabWidget *m_pages = nullptr;
    QComboBox *cbStatus = nullptr;
    QCheckBox *cbSchattiert = nullptr;
    QToolButton *btnColor = nullptr;
    QPlainTextEdit *memBelegtext = nullptr;
    QPushButton *bnPreis = nullptr;
};
