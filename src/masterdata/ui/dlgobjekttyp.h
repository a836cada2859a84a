#pragma once

#include <QDialog>

#include <memory>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TFieldBinding;
class TObjektTypAccess;
class TRecordFormState;
class TStammFormFrame;
class TWaeschewechselRow;

// "Zimmer / Objekt-Kategorien": one room category at a time with its description, overbooking
// margin, statistics and laundry settings, availability-upload and channel-manager settings,
// standard price and document text, all saved in one transaction through TObjektTypAccess. A
// save that is refused or fails keeps the form as it is, also when "&Neu", "&Suchen" or closing
// asked for it.
class TdlgObjektTyp : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgObjektTyp(QWidget *owner = nullptr);
    ~TdlgObjektTyp() override;

    TObjektTypAccess &Objt() { return *m_objt; }
    TRecordFormState &State();
    TFieldBinding &Binding() { return *m_binding; }

    bool Speichern();
    void Neu();
    void Suchen();
    void Loeschen();
    void PreisFestlegen();
    // Loads a stored category as a search hit would; false when there is none.
    bool LoadCategory(const QString &Kuerzel);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *CreateGeneralPage();
    QWidget *CreateExtendedPage();
    QWidget *CreateTextPage();
    QWidget *CreateChannelPage();
    void DataToControls();
    void ControlsToData();
    void Edited();

    std::unique_ptr<TObjektTypAccess> m_objt;
    bool m_prepared = false;
    bool m_showing = false;
    int OldSteuerKZ = 0;

    TFieldBinding *m_binding = nullptr;
    TStammFormFrame *m_frame = nullptr;
    TWaeschewechselRow *m_laundry = nullptr;
    QTabWidget *m_pages = nullptr;
    QPlainTextEdit *memBelegtext = nullptr;
    QPushButton *bnPreisAssi = nullptr;
};
