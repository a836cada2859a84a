#include "foundation/ui/dictionary/dlgddsearch.h"

#include "foundation/core/splitquoted.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/dddataset.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/ddgrid.h"
#include "foundation/ui/forms/formroutines.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>

namespace {
constexpr int kRowHeight = 21;

// A criterion starts empty: a number field that its column's range would hold above 0 may go
// down to 0, which stands for no criterion.
void PrepareSearchInput(TDDAccess &access, QWidget *input, const QString &field)
{
    SetupDDControl(access, input, field, true);
    if (auto *number = qobject_cast<QDoubleSpinBox *>(input)) {
        number->setMinimum(qMin(number->minimum(), 0.0));
        number->setValue(0);
    }
}

constexpr int kInputWidth = 535;
} // namespace

TDlgDDSearch::TDlgDDSearch(QWidget *owner, const QString &caption, TDDAccess &access,
                           const QString &keyFields, TLastSearchInputs *lsi, bool adhoc,
                           const QString &customSort, const QString &filter)
    : QDialog(owner)
    , m_caption(caption)
    , DA(access)
    , LSI(lsi)
    , Fadhoc(adhoc)
    , CustomSort(customSort)
    , Filter(filter)
{
    setObjectName(QStringLiteral("TDlgDDSearch"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    for (const QString &k : SplitQuotedString(keyFields, u';', u'"'))
        if (!k.trimmed().isEmpty())
            KeyFieldList << k.trimmed();
    m_searchable = SearchableFields(DA.TableDesc);

    auto *hint = new QLabel(QStringLiteral("Geben Sie die entsprechenden Suchparameter an:"), this);
    hint->setStyleSheet(QStringLiteral("color: navy;"));
    hint->setGeometry(8, 8, 360, 16);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("ScrollBox"));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(false);
    const bool small = m_searchable.size() < 4;
    const int inputHeight = small ? 100 : 180;
    m_scroll->setGeometry(8, 28, 370, inputHeight);

    btnSuche
        = CreateButton(this, "btnSuche", QStringLiteral("&Suche starten"), QRect(392, 28, 130, 25));
    btnNeu = CreateButton(this, "btnNeu", QStringLiteral("&Neue Suche"), QRect(392, 58, 130, 25));
    btnUebernehmen = CreateButton(this, "btnUebernehmen", QStringLiteral("&Übernehmen"),
                                  QRect(392, 28 + inputHeight - 55, 130, 25));
    btnSchliessen = CreateButton(this, "btnSchliessen", QStringLiteral("&Schließen"),
                                 QRect(392, 28 + inputHeight - 25, 130, 25));
    btnSuche->setDefault(true);
    connect(btnSuche, &QPushButton::clicked, this, [this] {
        RunSearch();
        OpenSearchResults();
    });
    connect(btnNeu, &QPushButton::clicked, this, &TDlgDDSearch::NewSearch);
    connect(btnUebernehmen, &QPushButton::clicked, this, &TDlgDDSearch::TakeOver);
    connect(btnSchliessen, &QPushButton::clicked, this, &QDialog::reject);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBGrid"));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->hide();
    connect(m_grid, &QTableView::customContextMenuRequested, this, &TDlgDDSearch::GridMenu);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { TakeOver(); });

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->setFrameShape(QFrame::Panel);
    m_status->setFrameShadow(QFrame::Sunken);

    minHeight = small ? 235 - 80 : 235;
    maxHeight = small ? 505 - 80 : 505;
    resize(kInputWidth, minHeight);
    SetFormStorage(this, QStringLiteral("SearchForms/%1/DlgDDSearch").arg(DA.Tablename));
}

TDlgDDSearch::~TDlgDDSearch() = default;

QComboBox *TDlgDDSearch::ColumnList(int row) const
{
    return m_rows.value(row).column;
}

QComboBox *TDlgDDSearch::ComparisonList(int row) const
{
    return m_rows.value(row).comparison;
}

QWidget *TDlgDDSearch::Input(int row) const
{
    return m_rows.value(row).input;
}

QString TDlgDDSearch::StatusText() const
{
    return m_status->text();
}

void TDlgDDSearch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    setWindowTitle(QStringLiteral("Suche in \"%1\"").arg(m_caption));
    KeyValue = QVariant();
    m_sortString.clear();
    SortMsgString = QStringLiteral("keine Sortierreihenfolge angegeben.");
    btnUebernehmen->setEnabled(false);
    ShrinkToInput();
    BuildRows();
    if (LSI && !LSI->isEmpty())
        RestoreLastSearchInputs();
    if (Fadhoc) {
        RunSearch();
        OpenSearchResults();
    }
}

void TDlgDDSearch::ShrinkToInput()
{
    m_grid->hide();
    const int statusTop = m_scroll->geometry().bottom() + 8;
    m_status->setGeometry(0, statusTop, width(), 20);
    resize(width(), qMax(minHeight, statusTop + 20));
    btnSuche->setDefault(true);
}

void TDlgDDSearch::BuildRows()
{
    m_rowsHost = new QWidget;
    m_rowsHost->setObjectName(QStringLiteral("Rows"));
    QStringList captions;
    for (const TDDFieldDesc *d : m_searchable)
        captions << d->Caption;
    for (int i = 0; i < m_searchable.size(); ++i) {
        const TDDFieldDesc *d = m_searchable[i];
        TCriterionRow row;
        row.column = CreateComboBox(m_rowsHost, captions, i, kRowHeight * i, 10, kRowHeight, 120);
        for (int c = 0; c < m_searchable.size(); ++c)
            row.column->setItemData(c, m_searchable[c]->FieldName);
        const bool beginsWith
            = FieldClassOf(d->FieldType) == TFieldClass::Text && d->luTable.trimmed().isEmpty();
        row.comparison
            = CreateComboBox(m_rowsHost, SearchComparisons, beginsWith ? SearchBeginsWith : 0,
                             kRowHeight * i, 140, kRowHeight, 50);
        row.input = CreateDDFieldControl(m_rowsHost, *d, kRowHeight * i, 200, kRowHeight, 140);
        if (row.input)
            PrepareSearchInput(DA, row.input, d->FieldName);
        m_rows << row;
        const int index = i;
        connect(row.column, &QComboBox::activated, this, [this, index] { ReplaceInput(index); });
    }
    m_rowsHost->resize(350, kRowHeight * int(m_searchable.size()));
    m_scroll->setWidget(m_rowsHost);
}

void TDlgDDSearch::ClearRows()
{
    m_rows.clear();
    delete m_scroll->takeWidget();
    m_rowsHost = nullptr;
}

void TDlgDDSearch::ReplaceInput(int index)
{
    TCriterionRow &row = m_rows[index];
    const QString field = row.column->currentData().toString();
    const TDDFieldDesc *d = DA.TableDesc.FieldDescByName(field);
    row.comparison->setCurrentIndex(0);
    QWidget *old = row.input;
    const QRect place(200, kRowHeight * index, 140, kRowHeight);
    row.input = d
        ? CreateDDFieldControl(m_rowsHost, *d, place.y(), place.x(), place.height(), place.width())
        : nullptr;
    if (row.input) {
        PrepareSearchInput(DA, row.input, field);
        row.input->show();
        if (old)
            setTabOrder(old, row.input);
        if (qobject_cast<QLineEdit *>(row.input))
            row.comparison->setCurrentIndex(SearchBeginsWith);
    }
    delete old;
}

QList<TSearchCriterion> TDlgDDSearch::Criteria() const
{
    QList<TSearchCriterion> criteria;
    for (const TCriterionRow &row : m_rows)
        criteria.append({row.column->currentData().toString(), row.comparison->currentIndex(),
                         row.input ? GetDDControlValue(row.input) : QVariant()});
    return criteria;
}

void TDlgDDSearch::RunSearch()
{
    const QString order
        = SearchOrderClause(DDBasic->cnBasis, m_sortString, CustomSort, KeyFieldList);
    m_query
        = BuildSearchQuery(DDBasic->cnBasis, DA.Tablename, DA.TableDesc, Criteria(), order, Filter);
}

void TDlgDDSearch::OpenSearchResults()
{
    const TWaitCursor wait;
    m_results = std::make_unique<TDDDataSet>(
        DA.Tablename, KeyFieldList.isEmpty() ? DA.KeyFieldNames : KeyFieldList);
    m_results->SetReadOnly(true);
    m_results->SetSQL(m_query.Sql);
    for (auto it = m_query.Params.cbegin(); it != m_query.Params.cend(); ++it)
        m_results->SetParam(it.key(), it.value());
    try {
        m_results->Open();
    } catch (const std::exception &) {
        m_results.reset();
        m_grid->setModel(nullptr);
        ShowMsgDlg(QStringLiteral("Fehler bei der Auführung des Sql-Statements:\r\n") + m_query.Sql,
                   mtWarning, mbAbort, 0);
        return;
    }
    SetupDDGridColumns(m_grid, *m_results);
    const int gridTop = m_scroll->geometry().bottom() + 8;
    resize(width(), qMax(height(), maxHeight));
    m_grid->setGeometry(8, gridTop, width() - 16, height() - gridTop - 28);
    m_status->setGeometry(0, height() - 20, width(), 20);
    m_grid->show();
    m_status->setText(SortMsgString);
    const bool hits = !m_results->IsEmpty();
    btnUebernehmen->setEnabled(hits);
    if (hits) {
        m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
        m_grid->setFocus();
    } else {
        btnSuche->setDefault(true);
    }
}

void TDlgDDSearch::SortBy(int column, bool ascending)
{
    if (!m_results || column < 0)
        return;
    int shown = -1;
    QString field, title;
    for (int i = 0; i < DA.TableDesc.Count(); ++i) {
        const TDDFieldDesc *d = DA.TableDesc.FieldDescByIndex(i);
        if (d->Visible && ++shown == column) {
            field = d->FieldName;
            title = d->Caption;
        }
    }
    if (field.isEmpty())
        return;
    m_sortString = QStringLiteral(" order by %1 %2")
                       .arg(QuoteIdent(DDBasic->cnBasis, field),
                            ascending ? QStringLiteral("ASC") : QStringLiteral("DESC"));
    SortMsgString
        = QStringLiteral("Sortiert nach \"%1\", %2.")
              .arg(title, ascending ? QStringLiteral("aufsteigend") : QStringLiteral("absteigend"));
    RunSearch();
    OpenSearchResults();
}

void TDlgDDSearch::GridMenu(const QPoint &pos)
{
    const int column = m_grid->columnAt(pos.x());
    if (column < 0 || !m_grid->model())
        return;
    QMenu menu(this);
    QAction *title
        = menu.addAction(QStringLiteral("Sortiert nach ")
                         + m_grid->model()->headerData(column, Qt::Horizontal).toString());
    title->setEnabled(false);
    QAction *asc = menu.addAction(QStringLiteral("Aufsteigend"));
    QAction *desc = menu.addAction(QStringLiteral("Absteigend"));
    QAction *chosen = menu.exec(m_grid->viewport()->mapToGlobal(pos));
    if (chosen == asc)
        SortBy(column, true);
    else if (chosen == desc)
        SortBy(column, false);
}

void TDlgDDSearch::NewSearch()
{
    const TWaitCursor wait;
    KeyValue = QVariant();
    m_sortString.clear();
    SortMsgString = QStringLiteral("keine Sortierreihenfolge angegeben.");
    m_results.reset();
    m_grid->setModel(nullptr);
    btnUebernehmen->setEnabled(false);
    ShrinkToInput();
    ClearRows();
    BuildRows();
}

void TDlgDDSearch::TakeOver()
{
    if (!m_results || m_results->IsEmpty() || !m_grid->currentIndex().isValid())
        return;
    const int row = m_grid->currentIndex().row();
    if (!KeyFieldList.isEmpty()) {
        if (KeyFieldList.size() == 1) {
            KeyValue = m_results->Value(row, KeyFieldList.first());
        } else {
            QVariantList values;
            for (const QString &k : KeyFieldList)
                values << m_results->Value(row, k);
            KeyValue = values;
        }
    }
    SaveLastSearchInputs();
    accept();
}

void TDlgDDSearch::SaveLastSearchInputs()
{
    if (!LSI)
        return;
    LSI->clear();
    for (const TCriterionRow &row : m_rows) {
        TLastSearchInput input;
        input.i_SuchFeld = row.column->currentIndex();
        input.i_Constr = row.comparison->currentIndex();
        input.FieldName = row.column->currentData().toString();
        if (const TDDFieldDesc *d = DA.TableDesc.FieldDescByName(input.FieldName))
            input.Fieldtype = d->FieldType;
        input.Eingabe = row.input ? GetDDControlValue(row.input) : QVariant();
        LSI->append(input);
    }
}

void TDlgDDSearch::RestoreLastSearchInputs()
{
    for (int i = 0; i < m_rows.size() && i < LSI->size(); ++i) {
        const TLastSearchInput &input = LSI->at(i);
        // A column that is no longer offered leaves the row at its defaults.
        if (input.i_SuchFeld < 0 || input.i_SuchFeld >= m_rows[i].column->count())
            continue;
        m_rows[i].column->setCurrentIndex(input.i_SuchFeld);
        ReplaceInput(i);
        if (input.i_Constr >= 0 && input.i_Constr < SearchComparisons.size())
            m_rows[i].comparison->setCurrentIndex(input.i_Constr);
        if (m_rows[i].input)
            SetDDControlValue(m_rows[i].input, input.Eingabe);
    }
}

QVariant ExecDDSearch(QWidget *owner, const QString &caption, TDDAccess &DA,
                      const QString &keyFields, TLastSearchInputs *LSI, bool adhoc,
                      const QString &customSort, const QString &filter)
{
    TDlgDDSearch *dlg = nullptr;
    {
        const TWaitCursor wait;
        dlg = new TDlgDDSearch(owner, caption, DA, keyFields, LSI, adhoc, customSort, filter);
    }
    const TFormReleaser release(dlg);
    ExecModalForm(dlg, owner, poOwnerFormCenter);
    return dlg->KeyValue;
}
