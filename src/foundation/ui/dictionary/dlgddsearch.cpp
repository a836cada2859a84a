/*
 * Searches one dictionary-described table and hands back the key of the chosen hit. The first show
 * builds the criterion rows; RunSearch turns them into m_query, and OpenSearchResults executes
 * that statement and fills the grid, so the two must run in this order. Sorting changes
 * m_sortString and goes through both steps again. TakeOver copies the key from m_results into
 * KeyValue, which ExecDDSearch returns after the modal run; closing the window leaves it null.
 */
#include "foundation/ui/dictionary/dlgddsearch.h"

#include "foundation/core/splitquoted.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/dddataset.h"
#include "foundation/dictionary/secretfield.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/ddgrid.h"
#include "foundation/ui/controls/searchanimation.h"
#include "foundation/ui/dictionary/searchcriterionrows.h"
#include "foundation/ui/forms/formroutines.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>

namespace {
// The right-hand buttons end at 392 + 130 = 522, which leaves a margin of 13.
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
    // Blank parts are dropped and the others trimmed: "ID; Nr;" gives the two keys ID and Nr.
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
    // Up to three searchable fields make a small window; from four on the input area is 180 high
    // instead of 115.
    const bool small = m_searchable.size() < 4;
    // A small window still holds the four buttons one below the other.
    const int inputHeight = small ? 115 : 180;
    m_scroll->setGeometry(8, 28, 370, inputHeight);
    m_rows = new TSearchCriterionRows(DA, m_scroll, this);

    btnSuche
        = CreateButton(this, "btnSuche", QStringLiteral("&Suche starten"), QRect(392, 28, 130, 25));
    btnNeu = CreateButton(this, "btnNeu", QStringLiteral("&Neue Suche"), QRect(392, 58, 130, 25));
    // The lower two buttons are placed from the bottom of the input area. With a height of 115
    // they start at 88 and 118, just below btnNeu, which ends at 83; with 180 they start at 153
    // and 183 and leave room between for the animation.
    btnUebernehmen = CreateButton(this, "btnUebernehmen", QStringLiteral("&Übernehmen"),
                                  QRect(392, 28 + inputHeight - 55, 130, 25));
    btnSchliessen = CreateButton(this, "btnSchliessen", QStringLiteral("&Schließen"),
                                 QRect(392, 28 + inputHeight - 25, 130, 25));
    // A small window has no room for the animation.
    if (!small) {
        m_animation = new TSearchAnimation(this);
        m_animation->move(392 + (130 - m_animation->width()) / 2, 90);
    }
    btnSuche->setDefault(true);
    // The statement must be composed before it is opened, as OpenSearchResults reads nothing but
    // m_query for its SQL and values.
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

    // The 65 is the difference between the two input heights, 180 - 115, so both sizes keep the
    // same space below the input area: 170 and 440 when small, 235 and 505 otherwise.
    minHeight = small ? 235 - 65 : 235;
    maxHeight = small ? 505 - 65 : 505;
    resize(kInputWidth, minHeight);
    // The table name in the storage path keeps the settings of searches on different tables apart.
    SetFormStorage(this, QStringLiteral("SearchForms/%1/DlgDDSearch").arg(DA.Tablename));
}

TDlgDDSearch::~TDlgDDSearch() = default;

int TDlgDDSearch::RowCount() const
{
    return m_rows->Count();
}

QComboBox *TDlgDDSearch::ColumnList(int row) const
{
    return m_rows->ColumnList(row);
}

QComboBox *TDlgDDSearch::ComparisonList(int row) const
{
    return m_rows->ComparisonList(row);
}

QWidget *TDlgDDSearch::Input(int row) const
{
    return m_rows->Input(row);
}

QString TDlgDDSearch::StatusText() const
{
    return m_status->text();
}

void TDlgDDSearch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The set-up runs on the first show only; showing the window again keeps the inputs and hits.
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
    // The saved inputs go into existing rows, so this must follow BuildRows and come before the ad
    // hoc search, which reads them as criteria.
    if (LSI && !LSI->isEmpty())
        m_rows->RestoreLastSearchInputs(*LSI);
    if (Fadhoc) {
        RunSearch();
        OpenSearchResults();
    }
}

void TDlgDDSearch::ShrinkToInput()
{
    m_grid->hide();
    // QRect::bottom is top + height - 1, so a small window gets 28 + 115 - 1 + 8 = 150 for the
    // status line and 170 for its lower edge, exactly minHeight. The large one gets 215 and 235.
    const int statusTop = m_scroll->geometry().bottom() + 8;
    m_status->setGeometry(0, statusTop, width(), 20);
    resize(width(), qMax(minHeight, statusTop + 20));
    btnSuche->setDefault(true);
}

void TDlgDDSearch::BuildRows()
{
    QStringList captions;
    for (const TDDFieldDesc *d : m_searchable)
        captions << d->Caption;
    m_rows->Build(m_searchable, captions);
}

QList<TSearchCriterion> TDlgDDSearch::Criteria() const
{
    return m_rows->Criteria();
}

void TDlgDDSearch::RunSearch()
{
    // The criteria are read from the rows on each call, so inputs changed since the last search
    // also take effect when the user merely sorts. The outcome is kept in m_query until
    // OpenSearchResults uses it.
    const QString order
        = SearchOrderClause(DDBasic->cnBasis, m_sortString, CustomSort, KeyFieldList);
    m_query
        = BuildSearchQuery(DDBasic->cnBasis, DA.Tablename, DA.TableDesc, Criteria(), order, Filter);
}

void TDlgDDSearch::OpenSearchResults()
{
    // Both objects act until the method returns, on the error path too. In a small window
    // m_animation is null.
    const TSearchAnimationRun searching(m_animation);
    const TWaitCursor wait;
    // The caller's key columns take precedence; the table's own key is used when none were named.
    m_results = std::make_unique<TDDDataSet>(
        DA.Tablename, KeyFieldList.isEmpty() ? DA.KeyFieldNames : KeyFieldList);
    m_results->SetReadOnly(true);
    m_results->SetSQL(m_query.Sql);
    for (auto it = m_query.Params.cbegin(); it != m_query.Params.cend(); ++it)
        m_results->SetParam(it.key(), it.value());
    try {
        m_results->Open();
    } catch (const std::exception &) {
        // Without m_results, SortBy and TakeOver return at once, so a failed statement leaves no
        // rows to sort or take over.
        m_results.reset();
        m_grid->setModel(nullptr);
        ShowMsgDlg(QStringLiteral("Fehler bei der Auführung des Sql-Statements:\r\n") + m_query.Sql,
                   mtWarning, mbAbort, 0);
        return;
    }
    SetupDDGridColumns(m_grid, *m_results);
    const int gridTop = m_scroll->geometry().bottom() + 8;
    // The window grows to maxHeight but keeps a greater height the user has given it. The 28 taken
    // off the grid's height are the status line's 20 and a gap of 8: at 505 with the grid starting
    // at 215, it is 262 high.
    resize(width(), qMax(height(), maxHeight));
    m_grid->setGeometry(8, gridTop, width() - 16, height() - gridTop - 28);
    m_status->setGeometry(0, height() - 20, width(), 20);
    m_grid->show();
    m_status->setText(SortMsgString);
    const bool hits = !m_results->IsEmpty();
    btnUebernehmen->setEnabled(hits);
    if (hits) {
        // The first hit becomes current so that TakeOver has a row without a click.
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
    // Translates the grid column into a field by counting the visible, non-secret ones. The count
    // rises only when both tests pass: with A shown, B hidden and C shown, column 1 is C. This
    // relies on the grid listing its columns by the same rule and order; a change to one needs the
    // same change to the other.
    int shown = -1;
    QString field, title;
    for (int i = 0; i < DA.TableDesc.Count(); ++i) {
        const TDDFieldDesc *d = DA.TableDesc.FieldDescByIndex(i);
        if (d->Visible && !IsSecretField(*d) && ++shown == column) {
            field = d->FieldName;
            title = d->Caption;
        }
    }
    // A column beyond the last shown field finds no name, and the present order stays.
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
    // columnAt gives -1 to the right of the last column, where there is nothing to sort by.
    const int column = m_grid->columnAt(pos.x());
    if (column < 0 || !m_grid->model())
        return;
    QMenu menu(this);
    QAction *title
        = menu.addAction(QStringLiteral("Sortiert nach ")
                         + m_grid->model()->headerData(column, Qt::Horizontal).toString());
    // The disabled entry serves as a heading that names the column.
    title->setEnabled(false);
    QAction *asc = menu.addAction(QStringLiteral("Aufsteigend"));
    QAction *desc = menu.addAction(QStringLiteral("Absteigend"));
    QAction *chosen = menu.exec(m_grid->viewport()->mapToGlobal(pos));
    // A menu closed without a choice returns null, which matches neither action.
    if (chosen == asc)
        SortBy(column, true);
    else if (chosen == desc)
        SortBy(column, false);
}

// Returns to the state of the first show, with the order and hits gone and the rows built anew.
// The inputs saved in LSI are not restored here, so the rows start without them.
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
    BuildRows();
}

void TDlgDDSearch::TakeOver()
{
    // The button and the double click both lead here, so the check for a current row cannot be
    // left to the button's enabled state.
    if (!m_results || m_results->IsEmpty() || !m_grid->currentIndex().isValid())
        return;
    const int row = m_grid->currentIndex().row();
    if (!KeyFieldList.isEmpty()) {
        // A single key column gives the plain value, several give a list in the order of
        // KeyFieldList. With no key columns KeyValue stays null although the dialog is accepted.
        if (KeyFieldList.size() == 1) {
            KeyValue = m_results->Value(row, KeyFieldList.first());
        } else {
            QVariantList values;
            for (const QString &k : KeyFieldList)
                values << m_results->Value(row, k);
            KeyValue = values;
        }
    }
    // The inputs are remembered only when a row is taken over; closing the window leaves the
    // caller's earlier ones untouched.
    if (LSI)
        m_rows->SaveLastSearchInputs(*LSI);
    accept();
}

QVariant ExecDDSearch(QWidget *owner, const QString &caption, TDDAccess &DA,
                      const QString &keyFields, TLastSearchInputs *LSI, bool adhoc,
                      const QString &customSort, const QString &filter)
{
    TDlgDDSearch *dlg = nullptr;
    {
        // The inner block ends the wait cursor before the modal run, during which the user must be
        // able to work.
        const TWaitCursor wait;
        dlg = new TDlgDDSearch(owner, caption, DA, keyFields, LSI, adhoc, customSort, filter);
    }
    const TFormReleaser release(dlg);
    ExecModalForm(dlg, owner, poOwnerFormCenter);
    // The returned copy is made before the releaser goes out of scope, so KeyValue is still
    // readable here.
    return dlg->KeyValue;
}
