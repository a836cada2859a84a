#pragma once

#include "foundation/dictionary/ddsearch.h"

#include <QList>
#include <QObject>
#include <QStringList>

class QComboBox;
class QScrollArea;
class QWidget;
class TDDAccess;

// The criterion rows of a record search: one row per searchable column of a table, each a
// column list, a comparison list and a value control made from the chosen column's description,
// stacked in a scroll area. Every record search shows its rows through this class, so that the
// criteria a user took over come back the same way in each (TLastSearchInputs).
class TSearchCriterionRows : public QObject
{
    Q_OBJECT

public:
    TSearchCriterionRows(TDDAccess &access, QScrollArea *scroll, QObject *parent = nullptr);

    // Builds the rows anew, the inputs empty: row k starts on the k-th searchable column, the
    // column lists titled by captions (one per searchable column).
    void Build(const QList<const TDDFieldDesc *> &searchable, const QStringList &captions);
    void Clear();

    int Count() const { return int(m_rows.size()); }
    QComboBox *ColumnList(int row) const;
    QComboBox *ComparisonList(int row) const;
    QWidget *Input(int row) const;

    // The rows as filled in.
    QList<TSearchCriterion> Criteria() const;
    // LSI becomes one entry per row: positions of column and comparison, column, type, value.
    void SaveLastSearchInputs(TLastSearchInputs &LSI) const;
    // The k-th entry goes into the k-th row as far as rows exist; an entry whose column or
    // comparison is not offered leaves its row as built.
    void RestoreLastSearchInputs(const TLastSearchInputs &LSI);

    static constexpr int RowHeight = 21;

private:
    struct TRow
    {
        QComboBox *column = nullptr;
        QComboBox *comparison = nullptr;
        QWidget *input = nullptr;
    };
    QWidget *MakeInput(const TDDFieldDesc &desc, int row);
    void ReplaceInput(int row);

    TDDAccess &m_access;
    QScrollArea *m_scroll;
    QWidget *m_host = nullptr;
    QList<TRow> m_rows;
};
