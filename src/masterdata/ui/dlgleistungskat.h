#pragma once

#include "foundation/dictionary/ddsearch.h"

#include <QDialog>

#include <memory>

class QPushButton;
class QTabWidget;
class TFieldBinding;
class TLeistungkatAccess;
class TRecordFormState;
class TStammFormFrame;

// "Leistungskategorien": one service category at a time, keyed by its description (which
// services store), with its account and standard price. The description of a stored category
// cannot be changed; a category that services name cannot be deleted.
class TdlgLeistungsKat : public QDialog
{
    Q_OBJECT

public:
    explicit TdlgLeistungsKat(QWidget *owner = nullptr);
    ~TdlgLeistungsKat() override;

    TLeistungkatAccess &LKA() { return *m_lka; }
    TRecordFormState &State();

    bool Speichern();
    void Neu();
    void Suchen();
    void Loeschen();
    bool ShowKategorie(const QString &Bez);

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void DataToControls();
    void PreisClick();

    std::unique_ptr<TLeistungkatAccess> m_lka;
    TFieldBinding *m_binding = nullptr;
    TStammFormFrame *m_frame = nullptr;
    QTabWidget *m_pages = nullptr;
    QPushButton *bnPreisAssi = nullptr;
    TLastSearchInputs LastUserInput;
    bool m_prepared = false;
};
