/*
 * Builds the controls of each criterion row on one host widget in the scroll area and reads
 * criteria or saved inputs back from them. Build fills m_rows; choosing another column runs
 * ReplaceInput, which swaps the value control for one that suits it. Field names travel as item
 * data of the column lists, so lookups in the table description do not depend on the captions
 * shown.
 */
#include "foundation/ui/dictionary/searchcriterionrows.h"

#include "foundation/dictionary/ddaccess.h"
#include "foundation/ui/controls/ddcontrols.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>

namespace {

// The columns must not overlap: 10 + 120 ends at 130, before 140, and 140 + 50 ends at 190, before
// 200.
constexpr int kColumnLeft = 10;
constexpr int kColumnWidth = 120;
constexpr int kComparisonLeft = 140;
constexpr int kComparisonWidth = 50;
constexpr int kInputLeft = 200;
constexpr int kCriterionInputWidth = 140;

bool BeginsWithByDefault(const TDDFieldDesc &d)
{
    return FieldClassOf(d.FieldType) == TFieldClass::Text && d.luTable.trimmed().isEmpty();
}

} // namespace

TSearchCriterionRows::TSearchCriterionRows(TDDAccess &access, QScrollArea *scroll,
                                           QObject *parent)
    : QObject(parent)
    , m_access(access)
    , m_scroll(scroll)
{
}

QComboBox *TSearchCriterionRows::ColumnList(int row) const
{
    // QList::value gives a default TRow for a row out of range, so the three getters then return
    // null.
    return m_rows.value(row).column;
}

QComboBox *TSearchCriterionRows::ComparisonList(int row) const
{
    return m_rows.value(row).comparison;
}

QWidget *TSearchCriterionRows::Input(int row) const
{
    return m_rows.value(row).input;
}

void TSearchCriterionRows::Clear()
{
    // The rows hold bare pointers to children of the host, so they go first; takeWidget hands the
    // host over for deletion, and null before the first Build is harmless.
    m_rows.clear();
    delete m_scroll->takeWidget();
    m_host = nullptr;
}

void TSearchCriterionRows::Build(const QList<const TDDFieldDesc *> &searchable,
                                 const QStringList &captions)
{
    Clear();
    m_host = new QWidget;
    m_host->setObjectName(QStringLiteral("Rows"));
    for (int i = 0; i < searchable.size(); ++i) {
        const TDDFieldDesc *d = searchable[i];
        TRow row;
        row.column = CreateComboBox(m_host, captions, i, RowHeight * i, kColumnLeft, RowHeight,
                                    kColumnWidth);
        for (int c = 0; c < searchable.size(); ++c)
            row.column->setItemData(c, searchable[c]->FieldName);
        row.comparison = CreateComboBox(m_host, SearchComparisons,
                                        BeginsWithByDefault(*d) ? SearchBeginsWith : 0,
                                        RowHeight * i, kComparisonLeft, RowHeight,
                                        kComparisonWidth);
        row.input = MakeInput(*d, i);
        m_rows << row;
        // activated reports only the user's choice, not setCurrentIndex, so code that sets a
        // column must call ReplaceInput itself.
        connect(row.column, &QComboBox::activated, this, [this, i] { ReplaceInput(i); });
    }
    // The host has no layout, so its size is set by hand: five rows give 350 by 105.
    m_host->resize(kInputLeft + kCriterionInputWidth + 10, RowHeight * int(searchable.size()));
    m_scroll->setWidget(m_host);
}

// A criterion starts empty: a number field that its column's range would hold above 0 may go
// down to 0, which stands for no criterion.
QWidget *TSearchCriterionRows::MakeInput(const TDDFieldDesc &desc, int row)
{
    QWidget *input = CreateDDFieldControl(m_host, desc, RowHeight * row, kInputLeft, RowHeight,
                                          kCriterionInputWidth);
    if (!input)
        return nullptr;
    SetupDDControl(m_access, input, desc.FieldName, true);
    if (auto *number = qobject_cast<QDoubleSpinBox *>(input)) {
        // The minimum drops before the value is set, as the spin box would clamp 0: a range of 1
        // to 99 becomes 0 to 99, while -5 to 5 stays.
        number->setMinimum(qMin(number->minimum(), 0.0));
        number->setValue(0);
    }
    return input;
}

void TSearchCriterionRows::ReplaceInput(int index)
{
    TRow &row = m_rows[index];
    const TDDFieldDesc *d = m_access.TableDesc.FieldDescByName(row.column->currentData().toString());
    QWidget *old = row.input;
    row.input = d ? MakeInput(*d, index) : nullptr;
    row.comparison->setCurrentIndex(0);
    if (row.input) {
        // A child added to a parent already on screen stays hidden until shown.
        row.input->show();
        if (old)
            QWidget::setTabOrder(old, row.input);
        if (qobject_cast<QLineEdit *>(row.input))
            row.comparison->setCurrentIndex(SearchBeginsWith);
    }
    // The old control lives until here because setTabOrder needs it to give the new one its place
    // in the tab order.
    delete old;
}

QList<TSearchCriterion> TSearchCriterionRows::Criteria() const
{
    QList<TSearchCriterion> criteria;
    for (const TRow &row : m_rows)
        criteria.append({row.column->currentData().toString(), row.comparison->currentIndex(),
                         row.input ? GetDDControlValue(row.input) : QVariant()});
    return criteria;
}

void TSearchCriterionRows::SaveLastSearchInputs(TLastSearchInputs &LSI) const
{
    LSI.clear();
    for (const TRow &row : m_rows) {
        TLastSearchInput input;
        input.i_SuchFeld = row.column->currentIndex();
        input.i_Constr = row.comparison->currentIndex();
        input.FieldName = row.column->currentData().toString();
        if (const TDDFieldDesc *d = m_access.TableDesc.FieldDescByName(input.FieldName))
            input.Fieldtype = d->FieldType;
        input.Eingabe = row.input ? GetDDControlValue(row.input) : QVariant();
        LSI.append(input);
    }
}

void TSearchCriterionRows::RestoreLastSearchInputs(const TLastSearchInputs &LSI)
{
    for (int i = 0; i < m_rows.size() && i < LSI.size(); ++i) {
        const TLastSearchInput &input = LSI.at(i);
        TRow &row = m_rows[i];
        if (input.i_SuchFeld < 0 || input.i_SuchFeld >= row.column->count())
            continue;
        row.column->setCurrentIndex(input.i_SuchFeld);
        // This must precede the next two steps: it resets the comparison and creates the control
        // that receives the saved value.
        ReplaceInput(i);
        if (input.i_Constr >= 0 && input.i_Constr < SearchComparisons.size())
            row.comparison->setCurrentIndex(input.i_Constr);
        if (row.input)
            SetDDControlValue(row.input, input.Eingabe);
    }
}
