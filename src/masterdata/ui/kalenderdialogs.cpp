/*
 * Provides the edit dialogs for seasons, holidays and events on top of TEditStateDialog. Each
 * dialog hands the base class a definition of its table, grid and detail controls, then presets
 * new rows and opens near today's date. CheckBeforePost reads the values from the record, reports
 * the first fault with the focus on its control, and returns false to refuse the row. Closing a
 * dialog broadcasts that the plan has changed, whatever the result code.
 */
#include "masterdata/ui/kalenderdialogs.h"

#include "db/tables/FEIERTAG.h"
#include "db/tables/SAISON.h"
#include "db/tables/SSKUERZEL.h"
#include "db/tables/VERANSTALTUNG.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/dddataset.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "foundation/ui/dictionary/dlgddtableedit.h"
#include "masterdata/saisonaccess.h"

#include <QFormLayout>
#include <QPlainTextEdit>
#include <QPushButton>

namespace SA = tbl::SAISON;
namespace FT = tbl::FEIERTAG;
namespace VA = tbl::VERANSTALTUNG;

namespace {

const QString kPruefen = QStringLiteral("\n\rBitte überprüfen Sie Ihre Angaben.");

QWidget *DateControl()
{
    return new TDDDateEdit;
}

QWidget *MemoControl()
{
    return new QPlainTextEdit;
}

// A value that does not convert to a date yields a default TDateTime, which the checks recognise
// with isZero.
TDateTime KalenderDateValue(TDDAccess &record, const QString &column)
{
    const QVariant v = record.FieldValues.GetValue(column);
    return v.canConvert<TDateTime>() ? v.value<TDateTime>() : TDateTime();
}

// Refuses with the message and puts the focus on the column's control.
bool Refuse(TFieldBinding &binding, const QString &column, const QString &text)
{
    ShowMsgDlg(text, mtError, mbOK);
    // The focus is set after the message has been closed, so the user can correct the value at
    // once. Without a control for the column the message stands alone.
    if (QWidget *control = binding.Control(column))
        control->setFocus();
    // The constant false lets a check refuse and leave in one return statement.
    return false;
}

// Opens on the first row from today on, else on the last row.
void OpenAtToday(TDDDataSet &data, const QString &table, const QString &nrColumn, const QString &dateColumn,
                 const QString &order)
{
    // Asks the database for the key of the wanted row and then moves the data set to it. With
    // begins on 1 May and 1 June and today being 10 May, the dialog opens on 1 June. The order has
    // to match the dialog's own select, or the first hit and the last row would not fit the
    // displayed sequence.
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select %1 from %2 where %3 >= :Heute order by %4").arg(nrColumn, table, dateColumn, order));
    q.SetParam(QStringLiteral("Heute"), QVariant::fromValue(TDateTime::Today()));
    q.Open();
    // Locate runs only if the query found a row. If all dates lie in the past, or the row is not
    // in the data set, the last row is taken.
    if (q.Eof() || !data.Locate({q.Field(0)}))
        data.Last();
}

// While a row is new or changed, a new begin moves the end to the following day.
void EndFollowsBegin(TEditStateDialog *dlg, const QString &vonColumn, const QString &bisColumn)
{
    // The cast gives null for a missing control or one of another type, and then nothing is
    // connected.
    auto *von = qobject_cast<TDDDateEdit *>(dlg->Binding().Control(vonColumn));
    auto *bis = qobject_cast<TDDDateEdit *>(dlg->Binding().Control(bisColumn));
    if (!von || !bis)
        return;
    // editingFinished comes from the user's input, not from SetMoment, so presetting a new row
    // does not trigger this. The dialog as context object ends the connection when it is
    // destroyed.
    QObject::connect(von, &QLineEdit::editingFinished, dlg, [dlg, von, bis] {
        // Passing through the field while browsing must leave the row alone, and an empty begin
        // offers nothing to count from.
        if (dlg->DataSet().State() == TQSDataSet::dsBrowse || von->Moment().isZero())
            return;
        // A begin of 31 July gives an end of 1 August, the shortest period the checks accept. An
        // end entered earlier is overwritten.
        bis->SetMoment(von->Moment().addDays(1));
    });
}

// Does nothing when no refresher exists, so the dialogs can also close without one.
void SendPlanChanged(QObject *sender)
{
    if (GlobalRefresher)
        GlobalRefresher->SendRefreshMsg(sender, WM_PLAN_CHANGED, 0, 0);
}

// Describes the season dialog as data. The detail entries name functions that create the controls,
// so the dialog gets fresh widgets each time it is built.
TEditStateDef SaisonDef()
{
    TEditStateDef def;
    def.Name = QStringLiteral("DlgSaisons");
    def.Caption = QStringLiteral("Saisons / Saisonzeiten");
    def.Explanation = QStringLiteral(
        "Bearbeiten Sie hier Ihre Saisoneinstellungen. Sie können Saisons hinzufügen, ändern oder auch "
        "entfernen. Bitte beachten Sie, dass sich die Saisonzeiträume nicht überschneiden dürfen. ");
    def.Table = SA::TABLE;
    def.Keys = {SA::SS_NR};
    // Sorted by begin, as in the constructor's call of OpenAtToday, so its fallback to the last
    // row means the latest season.
    def.Select = QStringLiteral("select * from %1 order by %2").arg(SA::TABLE, SA::SS_VON);
    def.Grid = {{SA::SS_VON, QStringLiteral("Beginn"), {}},
                {SA::SS_BIS, QStringLiteral("Ende"), {}},
                {SA::SS_KUERZEL, QStringLiteral("Saisonkennzeichen"), {}}};
    // The constructor and EndFollowsBegin cast these controls to their concrete classes. Another
    // control type here would silently switch off the presets and the moving end.
    def.Details = {{SA::SS_VON, DateControl},
                   {SA::SS_BIS, DateControl},
                   {SA::SS_KUERZEL, [] { return static_cast<QWidget *>(new TDDLookupComboBox); }},
                   {SA::SS_BEMERKUNG, MemoControl}};
    return def;
}

TEditStateDef FeiertagDef()
{
    TEditStateDef def;
    def.Name = QStringLiteral("DlgFeiertage");
    def.Caption = QStringLiteral("Feiertage");
    def.Explanation = QStringLiteral("Bearbeiten Sie hier Ihre Einstellungen zu Feiertagen. Sie können Feiertage "
                                     "hinzufügen, abändern oder auch entfernen. ");
    def.Table = FT::TABLE;
    def.Keys = {FT::FT_NR};
    // The name as second sort key gives holidays on the same date a fixed order; CheckBeforePost
    // permits such doubles after a question.
    def.Select = QStringLiteral("select * from %1 order by %2, %3").arg(FT::TABLE, FT::FT_DATUM, FT::FT_BEZ);
    def.Grid = {{FT::FT_DATUM, QStringLiteral("Datum"), {}}, {FT::FT_BEZ, QStringLiteral("Bezeichnung"), {}}};
    def.Details = {{FT::FT_DATUM, DateControl}, {FT::FT_BEZ, nullptr}, {FT::FT_BEMERKUNG, MemoControl}};
    return def;
}

TEditStateDef VeranstaltungDef()
{
    TEditStateDef def;
    def.Name = QStringLiteral("DlgVeranstaltungen");
    def.Caption = QStringLiteral("Veranstaltungen");
    def.Explanation = QStringLiteral(
        "Bearbeiten Sie hier Ihre Veranstaltungseinstellungen. Sie können neue Veranstaltungen hinzufügen "
        "und bestehende Veranstaltungen abändern oder entfernen.");
    def.Table = VA::TABLE;
    def.Keys = {VA::VA_NR};
    def.Select = QStringLiteral("select * from %1 order by %2, %3").arg(VA::TABLE, VA::VA_VON, VA::VA_BEZ);
    def.Grid = {{VA::VA_VON, QStringLiteral("Beginn"), {}},
                {VA::VA_BIS, QStringLiteral("Ende"), {}},
                {VA::VA_BEZ, QStringLiteral("Veranstaltung"), {}}};
    def.Details = {{VA::VA_VON, DateControl}, {VA::VA_BIS, DateControl}, {VA::VA_BEZ, nullptr},
                   {VA::VA_BEMERKUNG, MemoControl}};
    return def;
}

// Date, then name: the checks holidays and events share.
bool CheckDatumUndName(TEditStateDialog *dlg, const QString &dateColumn, const QString &nameColumn)
{
    TDDAccess &record = dlg->DataSet().Record();
    // Quotes the text in the control rather than the record's value, because a date that was not
    // understood leaves nothing presentable in the record.
    if (KalenderDateValue(record, dateColumn).isZero())
        return Refuse(dlg->Binding(), dateColumn,
                      ControlText(dlg->Binding().Control(dateColumn)) + QStringLiteral(" ist kein gültiges Datum!") + kPruefen);
    // The name is trimmed for this test alone, so one made of blanks is refused while the record
    // itself stays unchanged.
    if (record.FieldValues.GetValue(nameColumn).toString().trimmed().isEmpty())
        return Refuse(dlg->Binding(), nameColumn,
                      QStringLiteral("\"%1\" ist keine gültige Bezeichnung!").arg(ControlText(dlg->Binding().Control(nameColumn)))
                          + kPruefen);
    return true;
}

} // namespace

// The season codes are loaded before OpenAtToday moves to a row, so the combo box already knows
// the codes when the row's value arrives.
TDlgSaisons::TDlgSaisons(QWidget *owner) : TEditStateDialog(owner, SaisonDef())
{
    m_kuerzel = qobject_cast<TDDLookupComboBox *>(Binding().Control(SA::SS_KUERZEL));
    LoadKuerzel();
    // A hotel keeps its own season codes in the table editor.
    btnKuerzel = new QPushButton(QStringLiteral("Saisonkennzeichen bearbeiten..."), Details());
    btnKuerzel->setObjectName(QStringLiteral("btnKuerzel"));
    // Push buttons in a dialog are auto-default, so without this Enter could open the code editor.
    btnKuerzel->setAutoDefault(false);
    DetailsLayout()->addRow(QString(), btnKuerzel);
    connect(btnKuerzel, &QPushButton::clicked, this, &TDlgSaisons::EditKuerzel);

    // A new season starts with the first code and runs from today to tomorrow, which already
    // satisfies the minimum of one day. Without any codes the combo box is left as it is.
    connect(&DataSet(), &TDDDataSet::AfterInsert, this, [this] {
        const QStringList codes = TSaisonAccess::GetKuerzelAuswahl();
        if (m_kuerzel && !codes.isEmpty())
            m_kuerzel->SetKeyValue(codes.first());
        const TDateTime today = TDateTime::Today();
        if (auto *von = qobject_cast<TDDDateEdit *>(Binding().Control(SA::SS_VON)))
            von->SetMoment(today);
        if (auto *bis = qobject_cast<TDDDateEdit *>(Binding().Control(SA::SS_BIS)))
            bis->SetMoment(today.addDays(1));
    });
    EndFollowsBegin(this, SA::SS_VON, SA::SS_BIS);
    OpenAtToday(DataSet(), SA::TABLE, SA::SS_NR, SA::SS_VON, SA::SS_VON);
}

// Each code serves as both key and displayed text. The selected key is saved and set again around
// the exchange of the rows, so that editing the codes does not lose the current choice.
void TDlgSaisons::LoadKuerzel()
{
    if (!m_kuerzel)
        return;
    QList<QPair<QString, QString>> rows;
    for (const QString &code : TSaisonAccess::GetKuerzelAuswahl())
        rows.append({code, code});
    const QVariant current = m_kuerzel->KeyValue();
    m_kuerzel->SetLookupRows(rows);
    m_kuerzel->SetKeyValue(current);
}

void TDlgSaisons::EditKuerzel()
{
    TDDAccess access(tbl::SSKUERZEL::TABLE, {tbl::SSKUERZEL::SSK_KUERZEL});
    ExecTableEditDlg(this, QStringLiteral("Saisonkennzeichen"), {tbl::SSKUERZEL::SSK_KUERZEL}, access, false, QString());
    // Reloads whatever way the editor was closed, as its result is not evaluated.
    LoadKuerzel();
}

// Checks from simple to costly: begin, code, end, order of the dates, and finally the search for
// overlaps, which needs two valid dates.
bool TDlgSaisons::CheckBeforePost()
{
    TDDAccess &record = DataSet().Record();
    const TDateTime von = KalenderDateValue(record, SA::SS_VON);
    const TDateTime bis = KalenderDateValue(record, SA::SS_BIS);
    if (von.isZero())
        return Refuse(Binding(), SA::SS_VON,
                      ControlText(Binding().Control(SA::SS_VON)) + QStringLiteral(" ist kein gültiges Datum!") + kPruefen);
    const QString code = record.FieldValues.GetValue(SA::SS_KUERZEL).toString();
    // Upper and lower case do not matter: "hs" passes if "HS" is among the codes.
    if (code.trimmed().isEmpty() || !TSaisonAccess::GetKuerzelAuswahl().contains(code, Qt::CaseInsensitive))
        return Refuse(Binding(), SA::SS_KUERZEL,
                      QStringLiteral("\"%1\" ist kein gültiges Saisonkennzeichen!").arg(ControlText(m_kuerzel)) + kPruefen);
    if (bis.isZero())
        return Refuse(Binding(), SA::SS_BIS,
                      ControlText(Binding().Control(SA::SS_BIS)) + QStringLiteral(" ist kein gültiges Datum!") + kPruefen);
    // The two comparisons are separate for the sake of their messages. 5 May to 4 May fails here,
    // 5 May to 5 May fails in the next one, and 5 May to 6 May passes both.
    if (bis < von)
        return Refuse(Binding(), SA::SS_BIS,
                      QStringLiteral("Das Ende der Saison kann nicht vor deren Anfang liegen! Bitte überprüfen Sie Ihre Angaben."));
    if (bis == von)
        return Refuse(Binding(), SA::SS_BIS,
                      QStringLiteral("Die Saison muss mindestens 1 Tag umfassen! Bitte überprüfen Sie Ihre Angaben."));
    // A new row has no number of its own yet and passes 0; a changed row passes its stored number.
    // A result other than 0 means that a season is in the way.
    const int own = DataSet().State() == TQSDataSet::dsInsert ? 0 : record.FieldValues.GetValue(SA::SS_NR).toInt();
    if (TSaisonAccess::FindUeberschneidung(von, bis, own) != 0)
        return Refuse(Binding(), SA::SS_KUERZEL,
                      QStringLiteral("Die Saison überschneidet sich mit einer bereits vorhandenen Saison!") + kPruefen);
    return true;
}

// Sent for OK and cancel alike, because rows may have been posted or deleted while the dialog was
// open.
void TDlgSaisons::done(int r)
{
    TEditStateDialog::done(r);
    SendPlanChanged(this);
}

// A new holiday gets today's date; its name stays empty, and CheckBeforePost demands one.
TDlgFeiertage::TDlgFeiertage(QWidget *owner) : TEditStateDialog(owner, FeiertagDef())
{
    connect(&DataSet(), &TDDDataSet::AfterInsert, this, [this] {
        if (auto *datum = qobject_cast<TDDDateEdit *>(Binding().Control(FT::FT_DATUM)))
            datum->SetMoment(TDateTime::Today());
    });
    OpenAtToday(DataSet(), FT::TABLE, FT::FT_NR, FT::FT_DATUM, FT::FT_DATUM + QStringLiteral(", ") + FT::FT_BEZ);
}

// After the shared checks, a date that already has a holiday leads to a question instead of a
// refusal.
bool TDlgFeiertage::CheckBeforePost()
{
    if (!CheckDatumUndName(this, FT::FT_DATUM, FT::FT_BEZ))
        return false;
    TDDAccess &record = DataSet().Record();
    const int own = DataSet().State() == TQSDataSet::dsInsert ? 0 : record.FieldValues.GetValue(FT::FT_NR).toInt();
    // The whole day, whatever time of day a date carries.
    const TDateTime tag = KalenderDateValue(record, FT::FT_DATUM).dateOnly();
    // The range includes the start of the day and excludes the start of the next one. For 24
    // December a row stored at 15:30 is found, while one at midnight on 25 December is not.
    TQuery q(DDBasic->Connection(), QStringLiteral("select %1 from %2 where %3 >= :Tag and %3 < :Folgetag")
                                        .arg(FT::FT_NR, FT::TABLE, FT::FT_DATUM));
    q.SetParam(QStringLiteral("Tag"), QVariant::fromValue(tag));
    q.SetParam(QStringLiteral("Folgetag"), QVariant::fromValue(tag.addDays(1)));
    q.Open();
    bool other = false;
    // Any row with a different number counts as another holiday. The row being edited is skipped,
    // so changing just its remark raises no question.
    for (; !q.Eof(); q.Next())
        other = other || q.Field(0).toInt() != own;
    // Closed before the question so that the query does not stay open while the user decides.
    q.Close();
    if (other
        && ShowMsgDlg(QStringLiteral("Dieses Datum ist bereits einem Feiertag zugeordnet! Sollen die Angaben trotzdem "
                                     "übernommen werden?"),
                      mtConfirmation, mbYes | mbNo)
            != mrYes) {
        // After a no the user returns to the date, and the row stays unposted.
        if (QWidget *c = Binding().Control(FT::FT_DATUM))
            c->setFocus();
        return false;
    }
    return true;
}

void TDlgFeiertage::done(int r)
{
    TEditStateDialog::done(r);
    SendPlanChanged(this);
}

// Presets and the moving end work as for seasons. In addition a handler run before deleting ties
// events to the price rules.
TDlgVeranstaltungen::TDlgVeranstaltungen(QWidget *owner) : TEditStateDialog(owner, VeranstaltungDef())
{
    connect(&DataSet(), &TDDDataSet::AfterInsert, this, [this] {
        const TDateTime today = TDateTime::Today();
        if (auto *von = qobject_cast<TDDDateEdit *>(Binding().Control(VA::VA_VON)))
            von->SetMoment(today);
        if (auto *bis = qobject_cast<TDDDateEdit *>(Binding().Control(VA::VA_BIS)))
            bis->SetMoment(today.addDays(1));
    });
    EndFollowsBegin(this, VA::VA_VON, VA::VA_BIS);
    // Price rules name an event by its text.
    DataSet().AddBeforeDelete([this] {
        // Looks the name up by number, since the rules hold the stored name and the record may
        // carry an edited one.
        const QString stored = TKalenderAccess::StoredBez(DataSet().Record().FieldValues.GetValue(VA::VA_NR).toInt());
        // Answers false as soon as a price rule uses the name.
        return !TKalenderAccess::UsedByPreisRegeln(stored);
    });
    OpenAtToday(DataSet(), VA::TABLE, VA::VA_NR, VA::VA_VON, VA::VA_VON + QStringLiteral(", ") + VA::VA_BEZ);
}

// Overlapping events are accepted; the end must merely lie after the begin, as with seasons.
// Existing events get a further check on their name.
bool TDlgVeranstaltungen::CheckBeforePost()
{
    if (!CheckDatumUndName(this, VA::VA_VON, VA::VA_BEZ))
        return false;
    TDDAccess &record = DataSet().Record();
    const TDateTime von = KalenderDateValue(record, VA::VA_VON);
    const TDateTime bis = KalenderDateValue(record, VA::VA_BIS);
    if (bis < von)
        return Refuse(Binding(), VA::VA_BIS,
                      QStringLiteral("Das Veranstaltungsende kann nicht vor dem Anfang liegen! Bitte überprüfen Sie Ihre Angaben."));
    if (bis == von)
        return Refuse(Binding(), VA::VA_BIS,
                      QStringLiteral("Die Veranstaltung muss mindestens 1 Tag umfassen! Bitte überprüfen Sie Ihre Angaben."));
    // A new event cannot be named in a rule under a stored name yet, so this concerns changed rows
    // alone.
    if (DataSet().State() != TQSDataSet::dsInsert) {
        const QString stored = TKalenderAccess::StoredBez(record.FieldValues.GetValue(VA::VA_NR).toInt());
        // The comparison is exact, so turning "Messe" into "messe" counts as renaming. The price
        // rules are searched last, and only if the name differs; dates and remark of an event in
        // use can still be changed.
        if (!stored.isEmpty() && stored != record.FieldValues.GetValue(VA::VA_BEZ).toString()
            && TKalenderAccess::IsUsedByPreisRegeln(stored))
            return Refuse(Binding(), VA::VA_BEZ,
                          QStringLiteral("Die Veranstaltung kann nicht umbenannt werden. Sie wird in den Preisregeln "
                                         "verwendet !"));
    }
    return true;
}

void TDlgVeranstaltungen::done(int r)
{
    TEditStateDialog::done(r);
    SendPlanChanged(this);
}
