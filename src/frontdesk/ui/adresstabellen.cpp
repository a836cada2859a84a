/*
 * Builds three table editors from declarative definitions: each constructor hands a TEditStateDef
 * to TEditStateDialog and, for countries and federal states, adds what the definition cannot hold,
 * such as lookup rows, a search row or a country selector. Before a record is stored,
 * CheckBeforePost puts its Id in capitals and asks the database whether another row has it. The
 * country dialog opens the state dialog for its current country and refuses to delete a country
 * that states or postcodes still refer to. The state dialog keeps the chosen country in m_land,
 * which filters its list and is written into the records it stores.
 */
#include "frontdesk/ui/adresstabellen.h"

#include "db/tables/BUNDESLAENDER.h"
#include "db/tables/LAENDER.h"
#include "db/tables/POSTLEITZAHLEN.h"
#include "db/tables/SPRACHEN.h"
#include "foundation/db/query.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/charcase.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

namespace SP = tbl::SPRACHEN;
namespace LA = tbl::LAENDER;
namespace BL = tbl::BUNDESLAENDER;
namespace PZ = tbl::POSTLEITZAHLEN;

// Control factory for the Id fields of the three definitions. UpperUniqueId converts the value
// once more before the post, so the stored Id does not depend on this control.
QLineEdit *UpperEdit()
{
    auto *edit = new QLineEdit;
    SetCharCaseUpper(edit);
    return edit;
}

// The Id of the record in capitals; refused with a message when another row of the table (of
// the same country, for federal states) has it already.
bool UpperUniqueId(TEditStateDialog &dlg, const QString &table, const QString &idColumn,
                   const QString &scopeColumn = QString())
{
    // The normalised Id is written back into the record before the check, so " de " is stored as
    // "DE"; it stays in the record even when the Id is then refused.
    TDDFieldValues &values = dlg.DataSet().Record().FieldValues;
    const QString id = UnicodeUpper(values.GetValue(idColumn).toString().trimmed());
    values.SetValue(idColumn, id);
    // KeyFieldValues holds the key in the order of the definition's Keys: the Id is at index 0 for
    // {Id}, and at index 1 for {Land, Id}, the case with a scope column.
    const QVariantList &stored = dlg.DataSet().Record().KeyFieldValues;
    const QString storedId
        = dlg.IsNew() ? QString() : stored.value(scopeColumn.isEmpty() ? 0 : 1).toString();
    // A record that keeps its Id would find itself in the query below and be refused on each edit.
    // The comparison ignores case, so a stored "de" may become "DE".
    if (!dlg.IsNew() && UnicodeNoCaseCompare(storedId, id) == 0)
        return true;
    QString sql = QStringLiteral("select %1 from %2 where %1 = :ID").arg(idColumn, table);
    // With a scope the Id has to be free only within that country: two countries may both have a
    // state "W".
    if (!scopeColumn.isEmpty())
        sql += QStringLiteral(" and %1 = :SCOPE").arg(scopeColumn);
    auto q = DDBasic->NewQuery(sql);
    q->SetParam(QStringLiteral("ID"), id);
    if (!scopeColumn.isEmpty())
        q->SetParam(QStringLiteral("SCOPE"), values.GetValue(scopeColumn));
    q->Open();
    // Being at the end right after opening means that no row has this Id.
    if (q->Eof())
        return true;
    ShowMsgDlg(QStringLiteral("Die Id \"%1\" ist bereits vergeben.").arg(id), mtWarning, mbOK, 0);
    dlg.Binding().Focus(idColumn);
    return false;
}

// The pairs hold the shown text first and the key second, as SetLookupRows takes them. With
// withName the text starts with the Id, for example "AT - Österreich".
QList<QPair<QString, QString>> Laender(bool withName)
{
    QList<QPair<QString, QString>> rows;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1, %2 from %3 order by %1").arg(LA::Id, LA::Bezeichnung, LA::TABLE));
    for (q->Open(); !q->Eof(); q->Next())
        rows.append({withName ? q->AsString(LA::Id) + QStringLiteral(" - ") + q->AsString(LA::Bezeichnung)
                              : q->AsString(LA::Bezeichnung),
                     q->AsString(LA::Id)});
    return rows;
}

// The Id of the country set for the hotel, or an empty string while DMCommon does not exist;
// callers have to cope with the empty result.
QString HotelLandId()
{
    if (!DMCommon)
        return QString();
    return DMCommon->temp_GetLandID(MandantVorgaben->VGLAND);
}

// A grid entry is column, caption and an optional function that turns the value into the shown
// one; a detail entry is a column and an optional factory for its control, with nullptr where the
// dialog chooses the control itself.
TEditStateDef SprachenDef()
{
    TEditStateDef def;
    def.Name = QStringLiteral("dlgSprachen");
    def.Caption = QStringLiteral("Sprachen");
    def.Explanation = QStringLiteral("(Adresseingabe, Briefverkehr)");
    def.Table = SP::TABLE;
    def.Keys = {SP::Id};
    def.Select = QStringLiteral("select * from %1 order by %2").arg(SP::TABLE, SP::Id);
    def.Grid = {{SP::Id, QStringLiteral("Id."), {}},
                {SP::Sprache, QStringLiteral("Sprache"), {}},
                {SP::Brief, QStringLiteral("Brieffreigabe"),
                 [](const QVariant &v) {
                     return QVariant(v.toInt() != 0 ? QStringLiteral("Ja") : QStringLiteral("Nein"));
                 }}};
    def.Details = {{SP::Id, [] { return UpperEdit(); }},
                   {SP::Sprache, nullptr},
                   {SP::Brief, [] {
                        return new QCheckBox(
                            QStringLiteral("Selektierte Sprache für den Briefverkehr freigeben"));
                    }}};
    def.Required = {{SP::Id, QStringLiteral("Bitte geben Sie eine Id an.")},
                    {SP::Sprache, QStringLiteral("Bitte geben Sie die Sprache an.")}};
    return def;
}

// The language lookup is created without rows here; the constructor of TDlgLaender fills it and
// also replaces the caption of the NR field.
TEditStateDef LaenderDef()
{
    TEditStateDef def;
    def.Name = QStringLiteral("dlgLaender");
    def.Caption = QStringLiteral("Länder");
    def.Explanation = QStringLiteral("(Adresseingabe, Beherbergungsstatistik)");
    def.Table = LA::TABLE;
    def.Keys = {LA::Id};
    def.Select = QStringLiteral("select * from %1 order by %2").arg(LA::TABLE, LA::Id);
    def.Grid = {{LA::Id, QStringLiteral("Id."), {}},
                {LA::Bezeichnung, QStringLiteral("Bezeichnung "), {}}};
    def.Details = {{LA::Id, [] { return UpperEdit(); }},
                   {LA::Bezeichnung, nullptr},
                   {LA::Sprache, [] { return new TDDLookupComboBox; }},
                   {LA::NR, nullptr}};
    def.Required = {{LA::Id, QStringLiteral("Bitte geben Sie eine Id an.")},
                    {LA::Bezeichnung, QStringLiteral("Bitte geben Sie eine Bezeichnung an.")}};
    return def;
}

// The order of Keys matters, because UpperUniqueId reads the stored Id at index 1. Land has no
// detail field: it comes from the selector above the list, and SetLand supplies the :Land
// parameter of the statement.
TEditStateDef BundeslaenderDef()
{
    TEditStateDef def;
    def.Name = QStringLiteral("dlgBundeslaender");
    def.Caption = QStringLiteral("Bundesländer/Kantone");
    def.Explanation = QStringLiteral("(Adresseingabe, Postleitzahlen)");
    def.Table = BL::TABLE;
    def.Keys = {BL::Land, BL::Id};
    def.Select = QStringLiteral("select * from %1 where %2 = :Land order by %3")
                     .arg(BL::TABLE, BL::Land, BL::Id);
    def.Grid = {{BL::Id, QStringLiteral("Id."), {}},
                {BL::Bezeichnung, QStringLiteral("Bezeichnung "), {}}};
    def.Details = {{BL::Id, [] { return UpperEdit(); }}, {BL::Bezeichnung, nullptr}};
    def.Required = {{BL::Id, QStringLiteral("Bitte geben Sie eine Id an.")},
                    {BL::Bezeichnung, QStringLiteral("Bitte geben Sie eine Bezeichnung an.")}};
    return def;
}

// The Delete key empties a lookup, so that a country can be left without a language.
class TClearOnDelete : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete)
            if (auto *box = qobject_cast<TDDLookupComboBox *>(watched)) {
                // The empty key is the one of the blank first row that the constructor of
                // TDlgLaender puts into the lookup. Returning true afterwards keeps the key press
                // from the box itself.
                box->SetKeyValue(QString());
                return true;
            }
        return false;
    }
};

} // namespace

TDlgSprachen::TDlgSprachen(QWidget *owner) : TEditStateDialog(owner, SprachenDef()) { }

bool TDlgSprachen::CheckBeforePost()
{
    return UpperUniqueId(*this, SP::TABLE, SP::Id);
}

TDlgLaender::TDlgLaender(QWidget *owner) : TEditStateDialog(owner, LaenderDef())
{
    auto *sprache = qobject_cast<TDDLookupComboBox *>(Binding().Control(LA::Sprache));
    // The blank first row stands for "no language"; the Delete key selects the same value.
    QList<QPair<QString, QString>> rows {{QString(), QString()}};
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1, %2 from %3 order by %1").arg(SP::Id, SP::Sprache, SP::TABLE));
    for (q->Open(); !q->Eof(); q->Next())
        rows.append({q->AsString(SP::Sprache), q->AsString(SP::Id)});
    sprache->SetLookupRows(rows);
    // The filter is a child of the box it watches, so Qt deletes it together with the box.
    sprache->installEventFilter(new TClearOnDelete(sprache));
    if (auto *label = qobject_cast<QLabel *>(DetailsLayout()->labelForField(Binding().Control(LA::NR))))
        label->setText(QStringLiteral("Zeilen-Nr. (für die Beherbergungsstatistik):"));

    auto *states = new QPushButton(QStringLiteral("Bundesländer bearbeiten"));
    states->setObjectName(QStringLiteral("btnBundeslaender"));
    // Without this, pressing Enter in a field of the dialog could trigger the button.
    states->setAutoDefault(false);
    connect(states, &QPushButton::clicked, this, [this] {
        // The Id is read at the click, so the state dialog opens on the country that is current
        // then.
        const QString land = DataSet().Record().FieldValues.GetValue(LA::Id).toString();
        TDlgBundeslaender dlg(this, land);
        dlg.exec();
    });

    m_suche = new QLineEdit;
    m_suche->setObjectName(QStringLiteral("edLandSuchen"));
    m_suche->setMaxLength(50);
    auto *find = new QPushButton(QStringLiteral("Suchen"));
    find->setObjectName(QStringLiteral("btnSuchen"));
    find->setAutoDefault(false);
    connect(find, &QPushButton::clicked, this, [this] { LandSuchen(m_suche->text()); });
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Land suchen")));
    row->addWidget(m_suche, 1);
    row->addWidget(find);
    row->addSpacing(12);
    // Outside the details, which only open while a country is edited.
    row->addWidget(states);
    // Inserted in front of the layout's last item, so that item stays at the bottom.
    if (auto *main = qobject_cast<QVBoxLayout *>(layout()))
        main->insertLayout(main->count() - 1, row);
    DataSet().AddBeforeDelete([this] { return RefuseDeleteInUse(); });
}

bool TDlgLaender::CheckBeforePost()
{
    return UpperUniqueId(*this, LA::TABLE, LA::Id);
}

void TDlgLaender::showEvent(QShowEvent *event)
{
    // An unset dynamic property reads as false, so the positioning below happens on the first
    // show; a later show keeps the row the user has chosen.
    const bool first = !property("shownOnce").toBool();
    TEditStateDialog::showEvent(event);
    if (!first)
        return;
    setProperty("shownOnce", true);
    const QString land = HotelLandId();
    if (!land.isEmpty())
        DataSet().Locate({land});
    Details()->setEnabled(false);
}

void TDlgLaender::LandSuchen(const QString &text)
{
    // Moving to another row would leave the open edit. Answering no, or a post that is refused (a
    // duplicate Id, for instance), ends the search with the edit still open.
    if (DataSet().Editing()) {
        if (ShowMsgDlg(QStringLiteral("Die Daten wurden noch nicht gespeichert. Jetzt speichern ?"),
                       mtConfirmation, mbYes | mbNo, 0)
            != mrYes)
            return;
        if (!DataSet().Post())
            return;
    }
    const QString wanted = text.trimmed();
    // Rows are tried in the list's order, which is by Id, not by name: with NE Niger before NL
    // Niederlande, "ni" stops at Niger. Capitals on both sides make "öst" find "Österreich"; an
    // empty text matches the first row, and without a match the current row stays.
    for (int row = 0; row < DataSet().Rows().size(); ++row)
        if (UnicodeUpper(DataSet().Value(row, LA::Bezeichnung).toString()).startsWith(UnicodeUpper(wanted))) {
            DataSet().SetCurrentRow(row);
            return;
        }
}

// Returns true when the delete may go on and false, after a message, when the country is still
// referred to.
bool TDlgLaender::RefuseDeleteInUse()
{
    const QString land = DataSet().Record().FieldValues.GetValue(LA::Id).toString();
    using TTableColumn = std::pair<QString, QString>;
    for (const auto &[table, column] :
         {TTableColumn {BL::TABLE, BL::Land}, TTableColumn {PZ::TABLE, PZ::Land}}) {
        // One hit is enough to refuse, hence the limit of one row per table.
        auto q = DDBasic->NewQuery(
            QStringLiteral("select %1 from %2 where %1 = :LAND limit 1").arg(column, table));
        q->SetParam(QStringLiteral("LAND"), land);
        q->Open();
        if (!q->Eof()) {
            ShowMsgDlg(QStringLiteral("Das Land \"%1\" hat noch Bundesländer oder Postleitzahlen "
                                      "und kann nicht gelöscht werden.")
                           .arg(land),
                       mtWarning, mbOK, 0);
            return false;
        }
    }
    return true;
}

TDlgBundeslaender::TDlgBundeslaender(QWidget *owner, const QString &Land)
    : TEditStateDialog(owner, BundeslaenderDef())
{
    m_choice = new TDDLookupComboBox;
    m_choice->setObjectName(QStringLiteral("cbLand"));
    m_choice->SetLookupRows(Laender(true));
    auto *label = new QLabel(QStringLiteral("Land"));
    label->setBuddy(m_choice);
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_choice, 1);
    if (auto *main = qobject_cast<QVBoxLayout *>(layout()))
        main->insertLayout(0, row);
    // The activated signal comes from a choice by the user, not from setting the value in code, so
    // SetLand can set the box without being called again.
    connect(m_choice, &QComboBox::activated, this,
            [this] { SetLand(m_choice->KeyValue().toString()); });
    // The country is part of the key but has no field in the details, so a new record gets it
    // here.
    connect(&DataSet(), &TDDDataSet::AfterInsert, this, [this] {
        DataSet().Record().FieldValues.SetValue(BL::Land, m_land);
    });
    // The selector is locked while a record is edited; otherwise m_land could change between the
    // insert and the post, and the record would move to another country.
    connect(&DataSet(), &TQSDataSet::StateChanged, this, [this, label] {
        const bool browse = !DataSet().Editing();
        m_choice->setEnabled(browse);
        label->setEnabled(browse);
    });
    SetLand(Land.isEmpty() ? HotelLandId() : Land);
}

void TDlgBundeslaender::SetLand(const QString &Land)
{
    m_land = UnicodeUpper(Land.trimmed());
    m_choice->SetKeyValue(m_land);
    // The parameter has to be set before the refresh, which reads with it. A dataset that is not
    // open yet just keeps the parameter for its opening.
    DataSet().SetParam(QStringLiteral("Land"), m_land);
    if (DataSet().Active())
        DataSet().Refresh();
}

bool TDlgBundeslaender::CheckBeforePost()
{
    // Set before the check, because UpperUniqueId takes the scope from the record's Land value.
    DataSet().Record().FieldValues.SetValue(BL::Land, m_land);
    return UpperUniqueId(*this, BL::TABLE, BL::Id, BL::Land);
}
