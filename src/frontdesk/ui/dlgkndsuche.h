#pragma once

#include "foundation/dictionary/ddsearch.h"

#include <QDialog>
#include <QList>
#include <QVariant>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QStandardItemModel;
class QTableView;
class TDDAccess;
class TDDRadioGroup;
class TSearchAnimation;
class TSearchCriterionRows;

// "Kunden / Gast Suche": finds an address by one criterion row per searchable column of KND
// (column, comparison, value), narrowed to one address format; the hits are listed with the
// firm a person belongs to, sort by a column's context menu, and the key of the row taken over
// is the result. The dictionary's captions are never changed: the name lines are titled by the
// format in this dialog only.
class TDlgKndSuche : public QDialog
{
    Q_OBJECT

public:
    TDlgKndSuche(QWidget *owner, int KndTyp, const QString &caption, TDDAccess &DA,
                 bool adhoc, TLastSearchInputs *LSI, const QString &keyField);
    ~TDlgKndSuche() override;

    QVariant KeyValue;
    int KndTyp = -1;

    QList<TSearchCriterion> Criteria() const;
    int RowCount() const;
    QComboBox *ColumnList(int row) const;
    QComboBox *ComparisonList(int row) const;
    QWidget *Input(int row) const;
    QTableView *Grid() const { return m_grid; }
    TSearchAnimation *Animation() const { return m_animation; }
    QString StatusText() const;

    void RunSearch();
    void SortBy(int column, bool ascending);
    void SetKndTyp(int typ);
    void MitarbeiterSuche();
    void TakeOver();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildRows();
    void NewSearch();
    void GridMenu(const QPoint &pos);
    void Collapse();
    QString Caption(const TDDFieldDesc *d) const;

    QString m_caption;
    TDDAccess &DA;
    bool Fadhoc;
    TLastSearchInputs *LSI;
    QString KeyField;
    QString SortString;
    QString SortMsgString;
    QList<const TDDFieldDesc *> m_searchable;
    QList<const TDDFieldDesc *> m_columns; // the result columns shown
    TSearchCriterionRows *m_rows = nullptr;
    bool m_shown = false;

    TDDRadioGroup *rgKndTyp = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPushButton *btnSuche = nullptr;
    QPushButton *btnNeu = nullptr;
    QPushButton *btnMitarbeiter = nullptr;
    QPushButton *btnUebernehmen = nullptr;
    QPushButton *btnSchliessen = nullptr;
    QTableView *m_grid = nullptr;
    QStandardItemModel *m_model = nullptr;
    QLabel *m_status = nullptr;
    TSearchAnimation *m_animation = nullptr;
};

// Shows the customer search and returns the value of keyField in the row taken over, null when
// none was. LSI (may be null) gives the preset criteria and receives those in use on taking a
// row over.
QVariant ExecKndSuche(QWidget *owner, int KndTyp, const QString &caption, TDDAccess &DA,
                      bool adhoc, TLastSearchInputs *LSI, const QString &keyField);
