#pragma once

#include "foundation/dictionary/ddsearch.h"

#include <QDialog>
#include <QList>
#include <QVariant>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QTableView;
class TDDAccess;
class TDDDataSet;
class TSearchAnimation;
class TSearchCriterionRows;

// "Suche in ...": searches any dictionary-described table. One criterion row (column,
// comparison, value) per searchable column; the rows that hold a value make a statement with
// bound values; the hits are listed in a grid that sorts by a column's context menu, and the
// key of the row taken over is the result.
class TDlgDDSearch : public QDialog
{
    Q_OBJECT

public:
    TDlgDDSearch(QWidget *owner, const QString &caption, TDDAccess &DA, const QString &keyFields,
                 TLastSearchInputs *LSI, bool adhoc, const QString &customSort,
                 const QString &filter);
    ~TDlgDDSearch() override;

    QVariant KeyValue;

    // The criterion rows as filled in.
    QList<TSearchCriterion> Criteria() const;
    int RowCount() const;
    QComboBox *ColumnList(int row) const;
    QComboBox *ComparisonList(int row) const;
    QWidget *Input(int row) const;
    QTableView *Grid() const { return m_grid; }
    TSearchAnimation *Animation() const { return m_animation; }
    const QString &SortString() const { return m_sortString; }
    QString StatusText() const;

    void RunSearch();
    void OpenSearchResults();
    // Sorts by a result column, ascending or descending, and searches again.
    void SortBy(int column, bool ascending);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildRows();
    void NewSearch();
    void TakeOver();
    void ShrinkToInput();
    void GridMenu(const QPoint &pos);

    QString m_caption;
    TDDAccess &DA;
    QStringList KeyFieldList;
    TLastSearchInputs *LSI;
    bool Fadhoc;
    QString CustomSort;
    QString Filter;
    QString m_sortString;
    QString SortMsgString;
    TSearchQuery m_query;
    QList<const TDDFieldDesc *> m_searchable;
    TSearchCriterionRows *m_rows = nullptr;
    std::unique_ptr<TDDDataSet> m_results;
    int minHeight = 235;
    int maxHeight = 505;
    bool m_shown = false;

    QScrollArea *m_scroll = nullptr;
    QPushButton *btnSuche = nullptr;
    QPushButton *btnNeu = nullptr;
    QPushButton *btnUebernehmen = nullptr;
    QPushButton *btnSchliessen = nullptr;
    TSearchAnimation *m_animation = nullptr;
    QTableView *m_grid = nullptr;
    QLabel *m_status = nullptr;
};

// Shows the search for the record access's table and returns the key of the row taken over:
// null when nothing was, the value for one key column, a list for several. keyFields names the
// key columns separated by ";".
QVariant ExecDDSearch(QWidget *owner, const QString &caption, TDDAccess &DA,
                      const QString &keyFields, TLastSearchInputs *LSI, bool adhoc,
                      const QString &customSort = QString(), const QString &filter = QString());
