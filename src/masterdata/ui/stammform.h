#pragma once

#include "foundation/dictionary/datawndstate.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QDialog;
class QLabel;
class QLineEdit;
class TDDAccess;
class QPushButton;
class QTabWidget;
class TFieldBinding;
class TRecordFormState;

// The frame the master-data record forms share (services, service categories, packages):
// "Nummer" and the status above the pages; "&Neu", "S&peichern", "&Löschen", "&Suchen",
// "&Drucken" (where the form has it) and "Schließen" below. Without a record only "&Neu" and
// "&Suchen" are enabled and the pages are not; the bound edits take the window colour while a
// record is shown and the face colour otherwise. Lays the form out around its pages.
class TStammAccess;

class TStammFormFrame : public QObject
{
    Q_OBJECT

public:
    TStammFormFrame(QDialog *form, QTabWidget *pages, TFieldBinding *binding, bool withPrint,
                    bool withNummer = true);

    void SetDataWndState(TDataWndState state);
    void ShowNummer(const QString &text);

    // The page "Info": who created the record and when, who changed it last and when; shown only.
    // columns: the four audit columns in that order.
    QWidget *CreateInfoPage(const QStringList &columns);
    void ShowInfo(TDDAccess &record);

    // Deletes the stored record shown after its use was told and the question answered; the
    // delete checks the use again inside its transaction. True when the record is gone.
    bool DeleteStored(TStammAccess &record, const QVariant &key);

    TRecordFormState *State = nullptr;
    QLabel *lblNummer = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnInsert = nullptr;
    QPushButton *btnUpdate = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnSearch = nullptr;
    QPushButton *btnPrint = nullptr; // null when the form has none
    QPushButton *btnClose = nullptr;

private:
    QDialog *m_form;
    QTabWidget *m_pages;
    TFieldBinding *m_binding;
    QStringList m_infoColumns;
    QList<QLineEdit *> m_info;
};
