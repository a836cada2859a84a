/*
 * Lists the cash desk closings and opens the report of the chosen one. The constructor loads the
 * rows once into m_model, shows them in a grid and ties both the button and a double-click to
 * Oeffnen. Oeffnen looks up the current row in m_model and passes it to OpenReport, a replaceable
 * function that by default calls ExecKassenbericht. Row numbers of the grid and of m_model must
 * agree for this to find the right closing.
 */
#include "reports/ui/dlgkassenberichte.h"

#include "billing/ui/frmkassenbericht.h"
#include "foundation/settings/formatsettings.h"
#include "foundation/ui/controls/qsdbgrid.h"
#include "foundation/ui/forms/formroutines.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TDlgKassenberichte::TDlgKassenberichte(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("DlgKassenberichte"));
    setWindowTitle(QStringLiteral("Kassenberichte"));
    OpenReport = [](QWidget *o, const TKassenAbschlussZeile &z) {
        ExecKassenbericht(o, z.Kasse, z.Guid, z.Eroeffnung, z.Abschluss);
    };

    using TCol = TListModel<TKassenAbschlussZeile>::TColumn;
    m_model = new TListModel<TKassenAbschlussZeile>(this);
    m_model->SetColumns({
        TCol {QStringLiteral(" Datum "),
              [](const TKassenAbschlussZeile &z) {
                  // An empty ShortDateFormat falls back to the short format of the locale; the
                  // time is added either way, which tells several closings of one day apart.
                  const QString date = FormatSettings.ShortDateFormat.isEmpty()
                      ? QLocale().dateFormat(QLocale::ShortFormat)
                      : FormatSettings.ShortDateFormat;
                  return z.Abschluss.toString(date + QStringLiteral(" HH:mm:ss"));
              }},
        TCol {QStringLiteral(" Kasse "), [](const TKassenAbschlussZeile &z) { return z.Kasse; },
              Qt::AlignRight | Qt::AlignVCenter},
    });
    m_model->SetRows(LoadKassenAbschluesse());

    auto *label = new QLabel(QStringLiteral("Bitte wählen Sie den gewünschten Kassenbericht."));
    label->setObjectName(QStringLiteral("Label1"));
    auto *pages = new QTabWidget;
    pages->setObjectName(QStringLiteral("PageControl"));
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsAllgemein"));
    QSDBGrid1 = new TQSDBGrid;
    QSDBGrid1->setObjectName(QStringLiteral("QSDBGrid1"));
    QSDBGrid1->setModel(m_model);
    SetupQSDBGrid(QSDBGrid1, qsOptAll);
    // Set after SetupQSDBGrid so that this call has the last word: Oeffnen takes the grid's row
    // number straight into m_model.
    QSDBGrid1->setSortingEnabled(false);
    QSDBGrid1->setMinimumSize(320, 240);
    (new QVBoxLayout(page))->addWidget(QSDBGrid1);
    pages->addTab(page, QStringLiteral("Allgemein"));
    // The first row is made current so that "Öffnen" works at once; with no rows there is no
    // current index.
    if (m_model->Count() > 0)
        QSDBGrid1->setCurrentIndex(m_model->index(0, 0));

    auto *pbOpen = new QPushButton(QStringLiteral("Öffnen"));
    pbOpen->setObjectName(QStringLiteral("pbOpen"));
    pbOpen->setDefault(true);
    auto *pbClose = new QPushButton(QStringLiteral("Schließen"));
    pbClose->setObjectName(QStringLiteral("pbClose"));
    pbClose->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(pbOpen);
    buttons->addWidget(pbClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(label);
    layout->addWidget(pages);
    layout->addLayout(buttons);

    connect(pbOpen, &QPushButton::clicked, this, &TDlgKassenberichte::Oeffnen);
    connect(pbClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(QSDBGrid1, &QAbstractItemView::doubleClicked, this, &TDlgKassenberichte::Oeffnen);
    AttachFormStorage(this, QStringLiteral("Kassenberichte"));
}

// Does nothing without a current row or when OpenReport is empty, since calling an empty
// std::function throws.
void TDlgKassenberichte::Oeffnen()
{
    const QModelIndex i = QSDBGrid1->currentIndex();
    if (!i.isValid() || i.row() >= m_model->Count() || !OpenReport)
        return;
    OpenReport(this, m_model->RowAt(i.row()));
}
