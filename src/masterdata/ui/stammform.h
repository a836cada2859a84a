#pragma once

#include "foundation/dictionary/datawndstate.h"
#include "foundation/dictionary/ddsearch.h"

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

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

    // The form's steps behind "&Neu", "S&peichern", "&Löschen" and "&Suchen"; save is also what
    // MayLeave stores.
    void ConnectSteps(std::function<void()> neu, std::function<bool()> save,
                      std::function<void()> loeschen, std::function<void()> suchen);
    // Whether the form may leave the record shown (a new record, a search, closing): a pending
    // change is stored or dropped as the user answers; false when the user stays or the save
    // failed.
    bool MayLeave();
    // The form's first show: prepare (binding, lookups, an empty record shown idle), then the
    // bound controls take the state's colour. An error is shown.
    void FirstShow(const std::function<void()> &prepare);
    // Takes the controls into the record through take: false after a refused field (its message
    // shown) or with the error's message.
    static bool TakeControls(const std::function<void()> &take);

    void SetDataWndState(TDataWndState state);
    void ShowNummer(const QString &text);

    // The page "Info": who created the record and when, who changed it last and when; shown only.
    // columns: the four audit columns in that order.
    QWidget *CreateInfoPage(const QStringList &columns);
    void ShowInfo(TDDAccess &record);

    // Deletes the stored record shown after its use was told and the question answered; the
    // delete checks the use again inside its transaction. True when the record is gone.
    bool DeleteStored(TStammAccess &record, const QVariant &key);

    // The steps of a form of one record with a standard price (rooms, room categories), which
    // differ only in the search's caption, the key column and the loader. show puts the record
    // into the controls; focus is the column a loaded record's input starts at.
    void SetRecordSteps(TStammAccess &record, const QString &searchCaption,
                        const QString &keyColumn, std::function<bool(const QVariant &key)> load,
                        std::function<void()> show, const QString &focus);
    // Loads a stored record as a search hit would and shows it; false when there is none.
    bool LoadRecord(const QVariant &key);
    // "&Suchen": the generic search by the key column, the hit loaded.
    void SearchRecord();
    // "&Löschen": a new record is only dropped, a stored one deleted; then an empty one, idle.
    void DeleteRecord();
    // "Preis festlegen...": the standard price edited, a change noted.
    void EditPrice();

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
    std::function<bool()> m_save;
    TStammAccess *m_record = nullptr;
    QString m_searchCaption;
    QString m_keyColumn;
    QString m_focus;
    std::function<bool(const QVariant &)> m_load;
    std::function<void()> m_show;
    TLastSearchInputs m_lastSearch;
    QStringList m_infoColumns;
    QList<QLineEdit *> m_info;
};
