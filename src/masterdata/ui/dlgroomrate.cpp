/*
 * Puts a maintenance dialog for fixed room rates on top of the generic TEditStateDialog.
 * RoomRateDef describes the table, key, grid, input fields and mandatory columns, and the base
 * dialog works from that description. The constructor then adds what the description cannot
 * express: a read-only number line and a button for the price. Both go through Rate(), the typed
 * view of the data set's current record, so number and price belong to the rate being shown or
 * edited.
 */
#include "masterdata/ui/dlgroomrate.h"

#include "db/tables/ROOMRATE.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "masterdata/roomrateaccess.h"
#include "masterdata/ui/frmpreis.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace R = tbl::ROOMRATE;

namespace {

TEditStateDef RoomRateDef()
{
    TEditStateDef def;
    def.Name = QStringLiteral("DlgRoomRate");
    def.Caption = QStringLiteral("Room Rates");
    def.Explanation = QStringLiteral("Bearbeiten Sie hier Ihre Vorgaben für fixe Room Rates. Sie "
                                     "können Room Rates hinzufügen, ändern oder auch entfernen.");
    def.Table = R::TABLE;
    def.Keys = {R::RR_NR};
    // Rate() casts the record to TRoomRateAccess without a check, so this factory must go on
    // making that type or one derived from it.
    def.Record = [] { return std::make_unique<TRoomRateAccess>(); };
    def.Select = QStringLiteral("select * from %1 order by %2").arg(R::TABLE, R::RR_NR);
    def.Grid = {{R::RR_NR, QStringLiteral("Nr."), {}, Qt::AlignRight | Qt::AlignVCenter},
                {R::RR_KUERZEL, QStringLiteral("Kürzel"), {}},
                {R::RR_BEZ, QStringLiteral("Bezeichnung"), {}},
                {R::RR_OBJTYP, QStringLiteral("Zimmer-/Objektkategorie"), {}}};
    // The number is drawn when the row is stored; it is shown apart from the bound fields.
    def.Details = {{R::RR_KUERZEL, nullptr}, {R::RR_BEZ, nullptr}, {R::RR_BEMERKUNG, [] {
                                                                        return new QPlainTextEdit;
                                                                    }}};
    def.Required = {{R::RR_KUERZEL, QStringLiteral("Bitte geben Sie ein Kürzel an.")},
                    {R::RR_BEZ, QStringLiteral("Bitte geben Sie eine Bezeichnung an.")}};
    return def;
}

} // namespace

TDlgRoomRate::TDlgRoomRate(QWidget *owner) : TEditStateDialog(owner, RoomRateDef())
{
    if (auto *memo = qobject_cast<QPlainTextEdit *>(Binding().Control(R::RR_BEMERKUNG)))
        memo->setMaximumHeight(80);
    m_nummer = new QLineEdit(Details());
    m_nummer->setObjectName(QStringLiteral("edNummer"));
    m_nummer->setReadOnly(true);
    m_nummer->setEnabled(false);
    m_nummer->setFocusPolicy(Qt::NoFocus);
    DetailsLayout()->insertRow(0, QStringLiteral("Nr.:"), m_nummer);
    // The number field is not bound, so it is refreshed by hand whenever the data set reports a
    // change. A number of 7 shows as "7"; 0 or null, as on a rate without a number yet, leaves the
    // field blank.
    connect(&DataSet(), &TQSDataSet::DataChanged, this, [this] {
        const int nr = Rate().FieldValues.GetValue(R::RR_NR).toInt();
        m_nummer->setText(nr > 0 ? QString::number(nr) : QString());
    });
    bnPreis = new QPushButton(QStringLiteral("Preis festlegen"), Details());
    bnPreis->setObjectName(QStringLiteral("bnPreis"));
    // Without this, Enter in an input field could press the price button, as push buttons in a
    // dialog are auto-default.
    bnPreis->setAutoDefault(false);
    DetailsLayout()->addRow(QString(), bnPreis);
    connect(bnPreis, &QPushButton::clicked, this, &TDlgRoomRate::PreisClick);
    if (auto *cancel = findChild<QPushButton *>(QStringLiteral("btnVerwerfen")))
        cancel->setText(QStringLiteral("Abbrechen"));
    // The rate being edited holds its stored price; a new one starts with an empty price.
    connect(&DataSet(), &TDDDataSet::AfterEdit, this, [this] { Rate().LoadPreis(); });
}

TRoomRateAccess &TDlgRoomRate::Rate()
{
    return static_cast<TRoomRateAccess &>(DataSet().Record());
}

void TDlgRoomRate::PreisClick()
{
    // The values stay with the rate until its row is stored.
    (void)EditPreis(this, Rate().Preis, false, true);
}
