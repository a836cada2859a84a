#include "frontdesk/ui/dlgkndsuche.h"

#include "db/tables/KND.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/searchanimation.h"
#include "foundation/ui/dictionary/searchcriterionrows.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/frontdeskvarianten.h"
#include "frontdesk/kndsuche.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace K = tbl::KND;

namespace {

QString CellText(const QVariant &v, TFieldType type)
{
    if (v.isNull())
        return QString();
    switch (FieldClassOf(type)) {
    case TFieldClass::Date: {
        const TDateTime d = v.value<TDateTime>();
        return d.isZero() ? QString() : d.date().toString(QStringLiteral("dd.MM.yyyy"));
    }
    default:
        return v.toString();
    }
}

} // namespace

TDlgKndSuche::TDlgKndSuche(QWidget *owner, int typ, const QString &caption, TDDAccess &access,
                           bool adhoc, TLastSearchInputs *lsi, const QString &keyField)
    : QDialog(owner)
    , KndTyp(typ)
    , m_caption(caption)
    , DA(access)
    , Fadhoc(adhoc)
    , LSI(lsi)
    , KeyField(keyField.isEmpty() ? QString(K::KND_NR) : keyField)
{
    setObjectName(QStringLiteral("DlgKndSuche"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_searchable = SearchableFields(DA.TableDesc);

    auto *hint = new QLabel(QStringLiteral("Geben Sie die entsprechenden Suchparameter an:"));
    hint->setStyleSheet(QStringLiteral("color: navy;"));
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("ScrollBox"));
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_scroll->setFixedSize(370, m_searchable.size() < 4 ? 100 : 180);
    m_rows = new TSearchCriterionRows(DA, m_scroll, this);

    rgKndTyp = new TDDRadioGroup(QStringLiteral(" Adressformat "),
                                 {QStringLiteral("Alle"), KndTypText(0), KndTypText(1),
                                  KndTypText(2)});
    rgKndTyp->setObjectName(QStringLiteral("rgKndTyp"));
    auto makeButton = [](const char *name, const QString &text) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    btnSuche = makeButton("btnSuche", QStringLiteral("&Suche"));
    btnNeu = makeButton("btnNeu", QStringLiteral("&Neue Suche"));
    btnMitarbeiter = makeButton("btnMitarbeiter", QStringLiteral("Mitarbeitersuche"));
    btnUebernehmen = makeButton("btnUebernehmen", QStringLiteral("Übernehmen"));
    btnSchliessen = makeButton("btnSchliessen", QStringLiteral("Schließen"));
    btnSuche->setDefault(true);
    m_animation = new TSearchAnimation;
    QSizePolicy keepPlace = m_animation->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    m_animation->setSizePolicy(keepPlace);
    connect(btnSuche, &QPushButton::clicked, this, &TDlgKndSuche::RunSearch);
    connect(btnNeu, &QPushButton::clicked, this, &TDlgKndSuche::NewSearch);
    connect(btnMitarbeiter, &QPushButton::clicked, this, &TDlgKndSuche::MitarbeiterSuche);
    connect(btnUebernehmen, &QPushButton::clicked, this, &TDlgKndSuche::TakeOver);
    connect(btnSchliessen, &QPushButton::clicked, this, &QDialog::reject);
    for (int i = 0; i < 4; ++i)
        connect(rgKndTyp->Button(i), &QRadioButton::clicked, this, [this, i] { SetKndTyp(i - 1); });

    m_model = new QStandardItemModel(this);
    m_grid = new QTableView;
    m_grid->setObjectName(QStringLiteral("DBGrid"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->verticalHeader()->setDefaultSectionSize(18);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStyleSheet(QStringLiteral("color: navy;"));
    m_grid->hide();
    connect(m_grid, &QTableView::customContextMenuRequested, this, &TDlgKndSuche::GridMenu);
    connect(m_grid, &QTableView::doubleClicked, this, [this] { TakeOver(); });

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("StatusBar"));
    m_status->setFrameShape(QFrame::Panel);
    m_status->setFrameShadow(QFrame::Sunken);

    auto *left = new QVBoxLayout;
    left->addWidget(hint);
    left->addWidget(m_scroll);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(btnSuche);
    right->addWidget(btnNeu);
    right->addWidget(m_animation, 0, Qt::AlignHCenter);
    right->addWidget(rgKndTyp);
    right->addWidget(btnMitarbeiter);
    right->addStretch();
    right->addWidget(btnUebernehmen);
    right->addWidget(btnSchliessen);
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addLayout(right);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_status);
    layout->activate();
    setMinimumWidth(qMax(515, sizeHint().width()));
    SetFormStorage(this, QStringLiteral("DlgKndSuche\\"));
}

TDlgKndSuche::~TDlgKndSuche() = default;

int TDlgKndSuche::RowCount() const
{
    return m_rows->Count();
}

QComboBox *TDlgKndSuche::ColumnList(int row) const
{
    return m_rows->ColumnList(row);
}

QComboBox *TDlgKndSuche::ComparisonList(int row) const
{
    return m_rows->ComparisonList(row);
}

QWidget *TDlgKndSuche::Input(int row) const
{
    return m_rows->Input(row);
}

QString TDlgKndSuche::StatusText() const
{
    return m_status->text();
}

QString TDlgKndSuche::Caption(const TDDFieldDesc *d) const
{
    static const QStringList names = {QString(K::KND_NAME1), QString(K::KND_NAME2),
                                      QString(K::KND_NAME3), QString(K::KND_NAME4)};
    for (int i = 0; i < names.size(); ++i)
        if (d->FieldName.compare(names[i], Qt::CaseInsensitive) == 0)
            return KndNameCaptions(DA.TableDesc, KndTyp).value(i);
    return d->Caption;
}

void TDlgKndSuche::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    rgKndTyp->SetItemIndex(KndTyp + 1);
    setWindowTitle(QStringLiteral("Suche in \"%1\"").arg(m_caption));
    KeyValue = QVariant();
    SortString.clear();
    SortMsgString = QStringLiteral("keine Sortierreihenfolge angegeben.");
    btnUebernehmen->setEnabled(false);
    btnMitarbeiter->setEnabled(false);
    BuildRows();
    if (LSI && !LSI->isEmpty())
        m_rows->RestoreLastSearchInputs(*LSI);
    Collapse();
    if (Fadhoc)
        RunSearch();
}

void TDlgKndSuche::Collapse()
{
    m_grid->hide();
    m_model->clear();
    btnSuche->setDefault(true);
    adjustSize();
}

void TDlgKndSuche::BuildRows()
{
    QStringList captions;
    for (const TDDFieldDesc *d : m_searchable)
        captions << Caption(d);
    m_rows->Build(m_searchable, captions);
}

QList<TSearchCriterion> TDlgKndSuche::Criteria() const
{
    return m_rows->Criteria();
}

void TDlgKndSuche::RunSearch()
{
    if (const QString why = KndSucheEingabeFehler(Criteria()); !why.isEmpty()) {
        ShowMsgDlg(why, mtWarning, mbOK, 0);
        return;
    }
    const TSearchAnimationRun searching(m_animation);
    const TWaitCursor wait;
    const QSqlDatabase db = DDBasic->cnBasis;
    QString status = SortMsgString;
    if (SortString.isEmpty())
        status = QStringLiteral("Sortiert nach \"%1\", aufsteigend.")
                     .arg(Caption(DA.TableDesc.FieldDescByName(K::KND_NAME1)));
    const TSearchQuery q = KndSucheQuery(db, DA.TableDesc, Criteria(), KndTyp, SortString);
    m_columns = KndSucheSpalten(DA.TableDesc, FrontdeskVarianten.KndSucheSpaltenfolge);
    m_model->clear();
    QStringList titles;
    for (const TDDFieldDesc *d : m_columns)
        titles << (KndTyp == 0 && d->FieldName.compare(K::KND_NAME4, Qt::CaseInsensitive) == 0
                       ? QStringLiteral("Firma")
                       : Caption(d));
    m_model->setHorizontalHeaderLabels(titles);
    try {
        auto query = DDBasic->NewQuery(q.Sql);
        for (auto it = q.Params.cbegin(); it != q.Params.cend(); ++it)
            query->SetParam(it.key(), it.value());
        for (query->Open(); !query->Eof(); query->Next()) {
            QList<QStandardItem *> cells;
            for (const TDDFieldDesc *d : m_columns) {
                const bool firma = KndTyp == 0
                    && d->FieldName.compare(K::KND_NAME4, Qt::CaseInsensitive) == 0;
                const QVariant value = query->Field(query->Record().indexOf(d->FieldName));
                const bool format = d->FieldName.compare(K::KND_TYP, Qt::CaseInsensitive) == 0
                    && !value.isNull();
                auto *item = new QStandardItem(firma ? query->AsString(KndSucheFirma)
                                                   : format ? KndTypText(value.toInt())
                                                            : CellText(value, d->FieldType));
                cells << item;
            }
            cells.first()->setData(query->Field(query->Record().indexOf(KeyField)), Qt::UserRole);
            m_model->appendRow(cells);
        }
    } catch (const std::exception &) {
        ShowMsgDlg(QStringLiteral("Fehler bei der Auführung des Sql-Statements:\r\n") + q.Sql,
                   mtWarning, mbAbort, 0);
        return;
    }
    m_grid->resizeColumnsToContents();
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_grid->setColumnWidth(c, qMin(m_grid->columnWidth(c), 150));
    m_grid->show();
    if (height() < 505)
        resize(width(), 505);
    m_status->setText(status);
    const bool hits = m_model->rowCount() > 0;
    btnUebernehmen->setEnabled(hits);
    btnMitarbeiter->setEnabled(hits && KndTyp > 0);
    if (hits) {
        m_grid->setCurrentIndex(m_model->index(0, 0));
        m_grid->setFocus();
    } else {
        btnSuche->setDefault(true);
    }
}

void TDlgKndSuche::SortBy(int column, bool ascending)
{
    if (column < 0 || column >= m_columns.size())
        return;
    const TDDFieldDesc *d = m_columns[column];
    // The firm's name is looked up, not a column of the address.
    if (KndTyp == 0 && d->FieldName.compare(K::KND_NAME4, Qt::CaseInsensitive) == 0)
        return;
    SortString = KndSucheOrder(DDBasic->cnBasis, d->FieldName, ascending);
    SortMsgString
        = QStringLiteral("Sortiert nach \"%1\", %2.")
              .arg(Caption(d), ascending ? QStringLiteral("aufsteigend") : QStringLiteral("absteigend"));
    RunSearch();
}

void TDlgKndSuche::GridMenu(const QPoint &pos)
{
    const int column = m_grid->columnAt(pos.x());
    if (column < 0)
        return;
    QMenu menu(this);
    QAction *title = menu.addAction(QStringLiteral("Sortiert nach ")
                                    + m_model->headerData(column, Qt::Horizontal).toString());
    title->setEnabled(false);
    QAction *asc = menu.addAction(QStringLiteral("Aufsteigend"));
    QAction *desc = menu.addAction(QStringLiteral("Absteigend"));
    QAction *chosen = menu.exec(m_grid->viewport()->mapToGlobal(pos));
    if (chosen == asc)
        SortBy(column, true);
    else if (chosen == desc)
        SortBy(column, false);
}

void TDlgKndSuche::SetKndTyp(int typ)
{
    KndTyp = typ;
    rgKndTyp->SetItemIndex(typ + 1);
    // The rows are built anew for the format's captions; what was typed stays.
    TLastSearchInputs typed;
    m_rows->SaveLastSearchInputs(typed);
    BuildRows();
    m_rows->RestoreLastSearchInputs(typed);
    RunSearch();
}

void TDlgKndSuche::MitarbeiterSuche()
{
    if (KndTyp <= 0 || !m_grid->currentIndex().isValid())
        return;
    // The rows carry the key handed back, which callers name as KND_NR.
    if (KeyField.compare(K::KND_NR, Qt::CaseInsensitive) != 0)
        return;
    const int nr = m_model->item(m_grid->currentIndex().row(), 0)->data(Qt::UserRole).toInt();
    KndTyp = 0;
    rgKndTyp->SetItemIndex(1);
    BuildRows();
    TLastSearchInputs preset;
    AddLastSearchInput(DA, preset, K::KND_FIRMA, nr);
    m_rows->RestoreLastSearchInputs(preset);
    if (LSI)
        *LSI = preset;
    RunSearch();
}

void TDlgKndSuche::NewSearch()
{
    const TWaitCursor wait;
    KeyValue = QVariant();
    SortString.clear();
    SortMsgString = QStringLiteral("keine Sortierreihenfolge angegeben.");
    m_status->setText(SortMsgString);
    btnUebernehmen->setEnabled(false);
    btnMitarbeiter->setEnabled(false);
    BuildRows();
    Collapse();
}

void TDlgKndSuche::TakeOver()
{
    if (!m_grid->currentIndex().isValid() || m_model->rowCount() == 0)
        return;
    KeyValue = m_model->item(m_grid->currentIndex().row(), 0)->data(Qt::UserRole);
    if (LSI)
        m_rows->SaveLastSearchInputs(*LSI);
    accept();
}

QVariant ExecKndSuche(QWidget *owner, int KndTyp, const QString &caption, TDDAccess &DA,
                      bool adhoc, TLastSearchInputs *LSI, const QString &keyField)
{
    TDlgKndSuche *dlg = nullptr;
    {
        const TWaitCursor wait;
        dlg = new TDlgKndSuche(owner, KndTyp, caption, DA, adhoc, LSI, keyField);
    }
    const TFormReleaser release(dlg);
    ExecModalForm(dlg, owner, poOwnerFormCenter);
    return dlg->KeyValue;
}
