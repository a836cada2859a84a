#pragma once

#include "foundation/dictionary/dddataset.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QGroupBox;
class QFormLayout;
class QLabel;
class QPushButton;
class TFieldBinding;
class TQSDBBitBtn;
class TQSDBGrid;
class TQSDBNavigator;

// What one lookup editor is: its table and listing, the grid's columns, the fields of its
// details group and the descriptions it refuses when empty. Everything else is the behaviour all
// such editors share (TEditStateDialog).
struct TEditStateDef
{
    QString Name; // object name, and the place where the window's placement is kept
    QString Caption; // "Buchungsherkünfte"
    QString Explanation; // the text above the grid
    QString Table;
    QStringList Keys;
    // A record class of the editor's own (one that writes more than its row); empty: the plain
    // record of Table and Keys.
    std::function<std::unique_ptr<TDDAccess>()> Record;
    QString Select; // "select * from BUCHHERKUNFT order by BH_BEZ"
    QList<TDDGridColumn> Grid;
    // The fields of the details group: column, and the control to bind it to (null: a line edit).
    QList<QPair<QString, std::function<QWidget *()>>> Details;
    // Checked before each post, in order: a field whose text is empty after trimming is refused
    // with the message, and gets the focus.
    QList<QPair<QString, QString>> Required;
    // The audit columns, stamped with the user and the moment before each post: who and when
    // created the row (new rows only), who and when changed it last. Empty: the table has none.
    struct TAudit
    {
        QString ErstellVon, ErstellDat, AenderVon, AenderDat;
    };
    std::optional<TAudit> Audit;
};

// The edit-state lookup dialog: a read-only grid of the table's rows, a navigator, the data
// buttons "Einfügen", "Bearbeiten", "Löschen", "Speichern", "Verwerfen", a details group that
// can be edited only while a row is inserted (state 0, "Neu") or changed (state 1, "Geändert"),
// with the status on its frame, and "Schließen", which offers to store a pending row; closing the
// dialog in any other way (Escape, the title bar) asks as well, and Enter in the details stores
// the row as "Speichern" does. Rows are listed, inserted, updated and deleted through a
// TDDDataSet, the fields are bound through a TFieldBinding. A refused post keeps the row in
// editing with the focus on the field at fault. Derived dialogs add rules in CheckBeforePost and
// the data set's hooks.
class TEditStateDialog : public QDialog
{
    Q_OBJECT

public:
    enum TEditState { esNew = 0, esChanged = 1, esIdle = 2 };

    TEditStateDialog(QWidget *owner, const TEditStateDef &def);
    ~TEditStateDialog() override;

    TDDDataSet &DataSet() { return *m_data; }
    TFieldBinding &Binding() { return *m_binding; }
    bool IsNew() const { return m_isNew; }
    bool IsChanged() const { return m_isChanged; }

    void SetEditState(int state);
    void ShowEditStatus(const QString &text);
    void EnableDetails();
    void DisableDetails();
    void SetDetailColor(const QColor &color);

public slots:
    // Escape, the title bar's button, Alt+F4: a pending row is stored or dropped as the user
    // answers, or the dialog stays.
    void reject() override;

protected:
    // The dialog's own rules, after the required fields were checked and the fields taken into
    // the record; false stops the post (after a message, with the focus on the field).
    virtual bool CheckBeforePost() { return true; }
    // The first field that gets the focus when the details open; empty: the first detail.
    virtual QString FirstField() const;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    QGroupBox *Details() const { return m_details; }
    QFormLayout *DetailsLayout() const { return m_detailsLayout; }
    TQSDBGrid *Grid() const { return m_grid; }

private:
    void BuildControls();
    // What the fields need to stay readable: the window is never made smaller.
    void FixMinimumSize();
    bool BeforePost();
    void StampAudit();
    void CloseClick();
    void PlaceStatus();

    TEditStateDef m_def;
    TDDDataSet *m_data = nullptr;
    TFieldBinding *m_binding = nullptr;
    bool m_isNew = false;
    bool m_isChanged = false;
    bool m_opened = false;
    QString m_status;

    QLabel *m_explanation = nullptr;
    TQSDBGrid *m_grid = nullptr;
    TQSDBNavigator *m_navigator = nullptr;
    QList<TQSDBBitBtn *> m_dataButtons;
    QGroupBox *m_details = nullptr;
    QFormLayout *m_detailsLayout = nullptr;
    QLabel *m_lblStatus = nullptr;
    QPushButton *m_pbClose = nullptr;
};

// The text of a control as the user sees it (a line edit's text, a drop-down's shown entry).
QString ControlText(QWidget *control);
