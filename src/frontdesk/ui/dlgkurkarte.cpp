#include "frontdesk/ui/dlgkurkarte.h"

#include "db/tables/BUCHGAST.h"
#include "db/tables/KND.h"
#include "db/tables/NUMKREISE.h"
#include "db/tables/RES.h"
#include "foundation/core/decimaltext.h"
#include "foundation/db/dbconnection.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/forms/formroutines.h"
#include "frontdesk/reslistzeile.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace KDG = tbl::BUCHGAST;
namespace KDK = tbl::KND;
namespace KDN = tbl::NUMKREISE;
namespace KDR = tbl::RES;

namespace {

const QString kKdAufsteigend = QStringLiteral("aufsteigend");
const QString kKdAbsteigend = QStringLiteral("absteigend");

TEditStateDef KdBlockDef()
{
    TEditStateDef def;
    def.Name = QStringLiteral("dlgNumKreise");
    def.Explanation = QStringLiteral("Die Nummernblöcke für Kurkarten, wie die Kurverwaltung sie "
                                     "ausgibt.");
    def.Table = KDN::TABLE;
    def.Keys = {KDN::NUK_NR};
    def.Select = QStringLiteral("select * from %1 where (%2 = 1) and (%3 = 0) and ((%4 = 0) or (%4 is "
                                "null)) order by %5")
                     .arg(KDN::TABLE, KDN::NUK_SET, KDN::NUK_DATASTORNO, KDN::NUK_INAKTIV,
                          KDN::NUK_GUELTIGAB);
    def.Grid = {
        {KDN::NUK_GUELTIGAB, QStringLiteral("Gültig ab"),
         [](const QVariant &v) { return QVariant(DatumText(VariantToDateTime(v))); }},
        {KDN::NUK_STARTVALUE, QStringLiteral("Startwert"), {}},
        {KDN::NUK_ENDVALUE, QStringLiteral("Endwert"), {}},
        {KDN::NUK_ASC, QStringLiteral("Zählung"),
         [](const QVariant &v) { return QVariant(v.toInt() != 0 ? kKdAufsteigend : kKdAbsteigend); }},
    };
    def.Details = {{KDN::NUK_GUELTIGAB, [] { return new TDDDateEdit; }},
                   {KDN::NUK_VALUE, nullptr},
                   // Line edits: an empty or mistyped number is named, not taken as 0.
                   {KDN::NUK_STARTVALUE, [] { return new QLineEdit; }},
                   {KDN::NUK_ENDVALUE, [] { return new QLineEdit; }},
                   {KDN::NUK_INAKTIV, [] { return new QCheckBox; }}};
    def.Required
        = {{KDN::NUK_STARTVALUE, QStringLiteral("Bitte geben Sie die erste Nummer des Blocks an.")},
           {KDN::NUK_ENDVALUE, QStringLiteral("Bitte geben Sie die letzte Nummer des Blocks an.")}};
    def.Audit = TEditStateDef::TAudit {KDN::NUK_ERSTELLVON, KDN::NUK_ERSTELLDAT, KDN::NUK_AENDERVON,
                                       KDN::NUK_AENDERDAT};
    return def;
}

} // namespace

TNumKreisEditor::TNumKreisEditor(QWidget *parent) : TEditStateDialog(parent, KdBlockDef())
{
    // Lives on a page of the spa-card dialog, which closes it.
    setWindowFlags(Qt::Widget);
    if (auto *close = findChild<QPushButton *>(QStringLiteral("pbClose")))
        close->hide();
    auto *zaehlung = new QWidget;
    auto *row = new QHBoxLayout(zaehlung);
    row->setContentsMargins(0, 0, 0, 0);
    m_auf = new QRadioButton(kKdAufsteigend);
    m_auf->setObjectName(QStringLiteral("rbAufsteigend"));
    m_ab = new QRadioButton(kKdAbsteigend);
    m_ab->setObjectName(QStringLiteral("rbAbsteigend"));
    row->addWidget(m_auf);
    row->addWidget(m_ab);
    row->addStretch();
    DetailsLayout()->insertRow(4, QStringLiteral("Zählung :"), zaehlung);
    m_auf->setChecked(true);
    const auto showAsc = [this] {
        const bool asc = DataSet().State() == TQSDataSet::dsInsert
            || DataSet().Record().FieldValues.GetValue(KDN::NUK_ASC).toInt() != 0
            || DataSet().IsEmpty();
        const QSignalBlocker a(m_auf), b(m_ab);
        (asc ? m_auf : m_ab)->setChecked(true);
    };
    connect(&DataSet(), &TDDDataSet::AfterScroll, this, showAsc);
    connect(&DataSet(), &TDDDataSet::AfterCancel, this, showAsc);
    connect(&DataSet(), &TDDDataSet::AfterInsert, this, [this, showAsc] {
        // A new block: today, the next number from its start, counting up, active.
        auto &values = DataSet().Record().FieldValues;
        values.SetValue(KDN::NUK_GUELTIGAB, QVariant::fromValue(TDateTime::Today()));
        values.SetValue(KDN::NUK_VALUE, QStringLiteral("#"));
        values.SetValue(KDN::NUK_ASC, 1);
        values.SetValue(KDN::NUK_INAKTIV, 0);
        Binding().Show();
        // The range is the user's to give: no 0 that would pass for a number.
        for (const QString column : {KDN::NUK_STARTVALUE, KDN::NUK_ENDVALUE})
            if (auto *edit = qobject_cast<QLineEdit *>(Binding().Control(column)))
                edit->clear();
        showAsc();
    });
    DataSet().AddBeforeDelete([this] {
        // A stored block keeps its row, marked deleted; the list then no longer shows it.
        const int nr = DataSet().Record().FieldValues.GetValue(KDN::NUK_NR).toInt();
        if (nr > 0 && NumKreisLoeschen(nr))
            QTimer::singleShot(0, this, [this] { DataSet().Refresh(); });
        return false;
    });
}

bool TNumKreisEditor::CheckBeforePost()
{
    auto &values = DataSet().Record().FieldValues;
    for (const auto &[column, text] :
         {std::pair {KDN::NUK_STARTVALUE, QStringLiteral("erste")},
          std::pair {KDN::NUK_ENDVALUE, QStringLiteral("letzte")}}) {
        bool ok = false;
        const int nummer = ControlText(Binding().Control(column)).trimmed().toInt(&ok);
        if (!ok) {
            ShowMsgDlg(QStringLiteral("Bitte geben Sie die %1 Nummer des Blocks als ganze Zahl an.")
                           .arg(text),
                       mtError, mbOK);
            Binding().Focus(column);
            return false;
        }
        values.SetValue(column, nummer);
    }
    values.SetValue(KDN::NUK_NAME, QStringLiteral("Kurkarte"));
    values.SetValue(KDN::NUK_SET, 1);
    if (values.GetValue(KDN::NUK_INAKTIV).isNull())
        values.SetValue(KDN::NUK_INAKTIV, 0);
    values.SetValue(KDN::NUK_DATASTORNO, 0);
    const QString next = values.GetValue(KDN::NUK_VALUE).toString().trimmed();
    if (next.isEmpty() || next == QStringLiteral("#"))
        values.SetValue(KDN::NUK_VALUE, values.GetValue(KDN::NUK_STARTVALUE).toString());
    values.SetValue(KDN::NUK_ASC, m_auf->isChecked() ? 1 : 0);
    return true;
}

TdlgKurkarte::TdlgKurkarte(QWidget *owner, int ResNr) : QDialog(owner), m_daten(ResNr)
{
    setObjectName(QStringLiteral("dlgKurkarte"));
    setWindowTitle(QStringLiteral("Kurkarte erstellen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("PageControl"));
    layout->addWidget(m_tabs, 1);

    auto *allgemein = new QWidget;
    allgemein->setObjectName(QStringLiteral("tsAllgemein"));
    auto *al = new QVBoxLayout(allgemein);
    auto *kopf = new QGroupBox(QStringLiteral(" Reservierungsdaten "));
    auto *kg = new QFormLayout(kopf);
    m_lblBuchNr = new QLabel;
    m_lblBuchNr->setObjectName(QStringLiteral("lblBuchNr"));
    m_lblResNr = new QLabel;
    m_lblResNr->setObjectName(QStringLiteral("lblResNr"));
    m_lblKunde = new QLabel;
    m_lblKunde->setObjectName(QStringLiteral("lblKunde"));
    kg->addRow(QStringLiteral("Buchung Nr. :"), m_lblBuchNr);
    kg->addRow(QStringLiteral("Reservierung Nr. :"), m_lblResNr);
    kg->addRow(QStringLiteral("Kunde / Master :"), m_lblKunde);
    al->addWidget(kopf);

    auto *gaeste = new QGroupBox(QStringLiteral(" Gastinformationen "));
    auto *gl = new QVBoxLayout(gaeste);
    gl->addWidget(new QLabel(QStringLiteral("Bitte den Gast wählen :")));
    m_gaeste = new QTableView;
    m_gaeste->setObjectName(QStringLiteral("grdGaeste"));
    m_gaeste->setModel(new QStandardItemModel(0, 4, m_gaeste));
    m_gaeste->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_gaeste->setSelectionMode(QAbstractItemView::SingleSelection);
    m_gaeste->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_gaeste->verticalHeader()->hide();
    m_gaeste->horizontalHeader()->setStretchLastSection(true);
    gl->addWidget(m_gaeste);
    al->addWidget(gaeste, 1);

    auto *zahlung = new QGroupBox(QStringLiteral(" Kurabgabe "));
    auto *zl = new QGridLayout(zahlung);
    auto *regulaer = new QRadioButton(QStringLiteral("Reguläre Kurabgabe"));
    regulaer->setObjectName(QStringLiteral("rbRegulaer"));
    regulaer->setChecked(true);
    m_betrag = new QLineEdit(DecimalText(3.0, 2));
    m_betrag->setObjectName(QStringLiteral("edBetrag"));
    m_betrag->setAlignment(Qt::AlignRight);
    m_nummernblock = new QCheckBox(QStringLiteral("Belegnummer aus Nummernblock"));
    m_nummernblock->setObjectName(QStringLiteral("cbNummernblock"));
    m_nummernblock->setEnabled(false);
    zl->addWidget(regulaer, 0, 0);
    zl->addWidget(new QLabel(QStringLiteral("Betrag :")), 0, 1);
    zl->addWidget(m_betrag, 0, 2);
    zl->addWidget(m_nummernblock, 1, 0, 1, 3);
    al->addWidget(zahlung);
    m_tabs->addTab(allgemein, QStringLiteral("Allgemein"));

    auto *erweitert = new QWidget;
    erweitert->setObjectName(QStringLiteral("tsErweitert"));
    auto *el = new QVBoxLayout(erweitert);
    el->setContentsMargins(0, 0, 0, 0);
    m_bloecke = new TNumKreisEditor(erweitert);
    el->addWidget(m_bloecke);
    m_tabs->addTab(erweitert, QStringLiteral("Erweitert"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *drucken = new QPushButton(QStringLiteral("Drucken"));
    drucken->setObjectName(QStringLiteral("pbDrucken"));
    drucken->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("Schließen"));
    close->setObjectName(QStringLiteral("pbSchliessen"));
    close->setAutoDefault(false);
    buttons->addWidget(drucken);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(drucken, &QPushButton::clicked, this, &TdlgKurkarte::Drucken);
    connect(close, &QPushButton::clicked, this, &TdlgKurkarte::reject);

    m_nummernblock->setChecked(MandantVorgaben->KURKARTE > 0);
    resize(620, 520);
    AttachFormStorage(this, QStringLiteral("dlgKurkarte\\"));
}

void TdlgKurkarte::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_loaded)
        return;
    m_loaded = true;
    m_tabs->setCurrentIndex(0);
    m_daten.Open();
    Fill();
}

void TdlgKurkarte::Fill()
{
    const QSqlRecord *res = m_daten.Res().At(0);
    m_lblBuchNr->setText(res ? res->value(QString(KDR::RES_BUCHNR)).toString() : QString());
    m_lblResNr->setText(res ? res->value(QString(KDR::RES_NR)).toString() : QString());
    const QSqlRecord *knd = m_daten.Knd().At(0);
    m_lblKunde->setText(knd ? KurkarteKunde(*knd).join(u'\n') : QString());
    auto *model = static_cast<QStandardItemModel *>(m_gaeste->model());
    model->clear();
    model->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Vorname"),
                                      QStringLiteral("Anreisedatum"),
                                      QStringLiteral("Abreisedatum")});
    for (const QSqlRecord &g : m_daten.Gaeste().Rows) {
        model->appendRow({new QStandardItem(g.value(QString(KDK::KND_NAME1)).toString()),
                          new QStandardItem(g.value(QString(KDK::KND_NAME2)).toString()),
                          new QStandardItem(DatumText(VariantToDateTime(g.value(QString(KDG::BG_VON))))),
                          new QStandardItem(DatumText(VariantToDateTime(g.value(QString(KDG::BG_BIS)))))});
    }
    if (model->rowCount() > 0)
        m_gaeste->selectRow(0);
}

bool TdlgKurkarte::Drucken()
{
    double betrag = 0;
    if (m_betrag->text().trimmed().isEmpty() || !ParseDecimalText(m_betrag->text(), betrag)) {
        ShowMsgDlg(QStringLiteral("Bitte geben Sie den Betrag der Kurabgabe an."), mtError, mbOK);
        m_tabs->setCurrentIndex(0);
        m_betrag->setFocus();
        return false;
    }
    if (const QString fehler = TKurkarte::BetragFehler(betrag); !fehler.isEmpty()) {
        ShowMsgDlg(fehler, mtError, mbOK);
        m_tabs->setCurrentIndex(0);
        m_betrag->setFocus();
        return false;
    }
    const QModelIndex current = m_gaeste->currentIndex();
    if (!current.isValid()) {
        ShowMsgDlg(QStringLiteral("Bitte wählen Sie zuerst einen Gast aus."), mtInformation, mbOK);
        return false;
    }
    m_daten.Drucken(m_daten.KeyOf(current.row()), betrag);
    return true;
}

void TdlgKurkarte::reject()
{
    // A block being edited is stored or dropped as the user answers, or the dialog stays.
    if (m_bloecke->DataSet().Editing()
        && AskToStorePendingChange([this] { return m_bloecke->DataSet().Post(); })
               == TPendingClose::Stay)
        return;
    QDialog::reject();
}

void ExecKurkarte(QWidget *owner, int ResNr)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TdlgKurkarte dlg(owner, ResNr);
    QApplication::restoreOverrideCursor();
    dlg.exec();
}
