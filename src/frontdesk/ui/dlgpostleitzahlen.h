/*
 * Keeps a list of TPlzZeile rows together with the table view, item model, filter fields and
 * detail fields of one dialog. The filtering and editing state is held in three flags that start
 * out false, and the accessors give callers the dialog's own list and widgets rather than copies.
 */
#pragma once

#include "frontdesk/postleitzahlen.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class TDDLookupComboBox;

// "Postleitzahlen": the postal codes of a country, filtered by the beginnings of code and town;
// a row is inserted, changed or deleted in the details group, which is editable only while a
// row is inserted or changed.
class TDlgPostleitzahlen : public QDialog
{
    Q_OBJECT

public:
    explicit TDlgPostleitzahlen(QWidget *owner = nullptr);

    void SetFilter(const QString &Land, const QString &Plz, const QString &Ort);
    void Einfuegen();
    void Bearbeiten();
    void Loeschen();
    bool Speichern();
    void Verwerfen();
    bool Editing() const { return m_editing; }
    // Returns a reference into the dialog, so it ends with the dialog and shows later changes to
    // the list; a caller that needs a stable set of rows has to copy it.
    const QList<TPlzZeile> &Rows() const { return m_rows; }
    QTableView *Grid() const { return m_grid; }
    QLineEdit *FilterPlz() const { return m_filterPlz; }
    QLineEdit *FilterOrt() const { return m_filterOrt; }
    QLineEdit *EditPlz() const { return m_plz; }
    QLineEdit *EditOrt() const { return m_ort; }

public slots:
    // Overrides the slot that QDialog also runs for Escape and for closing the visible window, so
    // leaving the dialog in those ways passes through here too.
    void reject() override;

private:
    void Filtern();
    void ShowRow();
    void SetEditing(bool editing, bool isNew);
    void FillBundeslaender();
    int CurrentRow() const;

    QString m_land;
    QList<TPlzZeile> m_rows;
    bool m_filtering = false;
    bool m_editing = false;
    bool m_isNew = false;

    TDDLookupComboBox *m_landChoice = nullptr;
    QLineEdit *m_filterPlz = nullptr;
    QLineEdit *m_filterOrt = nullptr;
    QTableView *m_grid = nullptr;
    QStandardItemModel *m_model = nullptr;
    QGroupBox *m_details = nullptr;
    QLabel *m_status = nullptr;
    QLineEdit *m_plz = nullptr;
    QLineEdit *m_ort = nullptr;
    QLineEdit *m_zusatz = nullptr;
    TDDLookupComboBox *m_bundesland = nullptr;
    QCheckBox *m_postfach = nullptr;
    QPushButton *btnEinfuegen = nullptr;
    QPushButton *btnBearbeiten = nullptr;
    QPushButton *btnLoeschen = nullptr;
    QPushButton *btnSpeichern = nullptr;
    QPushButton *btnVerwerfen = nullptr;
};
