/*
 * Lists and edits the periods in which rooms are blocked, on top of TEditStateDialog, which
 * receives the table, grid and detail controls as a definition. Begin and end are each stored as
 * one moment but edited as a bound date plus an unbound time. ShowTimes splits the time off for
 * display, and CheckBeforePost joins the two again before a row is posted. Signals of the data set
 * drive the times and the defaults of a new block. Closing sends a plan-changed message through
 * the global refresher.
 */
#include "masterdata/ui/dlgoutoforder.h"

#include "db/tables/OBJEKT.h"
#include "db/tables/OUTOFORDER.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddaccess.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/dictionary/dddataset.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/ui/controls/dateedit.h"
#include "foundation/ui/controls/ddcontrols.h"
#include "foundation/ui/controls/fieldbinding.h"
#include "masterdata/outoforder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace X = tbl::OUTOFORDER;

namespace {

TEditStateDef OutOfOrderDef()
{
    TEditStateDef def;
    def.Name = QStringLiteral("DlgOutOfOrder");
    def.Caption = QStringLiteral("Gesperrte Objekte / Out Of Order");
    def.Explanation = QStringLiteral(
        "Sperren Sie hier Zimmer/ Objekte, die vorübergehend nicht zur Verfügung stehen. Der "
        "angegebene Zeitraum wird im Belegungsplan dargestellt.");
    def.Table = X::TABLE;
    def.Keys = {X::OOO_Nr};
    // The order, begin and then room, is the same as in the constructor's opening query, so the
    // row found there is also the first match in the list.
    def.Select = QStringLiteral("select * from %1 order by %2, %3").arg(X::TABLE, X::Von, X::ObjNr);
    def.Grid = {
        {X::ObjNr, QStringLiteral("Objekt"), [](const QVariant &v) { return v; }, Qt::AlignCenter},
        {X::Von, QStringLiteral("Gesperrt von"), {}},
        {X::Bis, QStringLiteral("Gesperrt bis"), {}},
        {X::Grund, QStringLiteral("Grund"), {}},
        {X::Erledigt, QStringLiteral("Erledigt"),
         [](const QVariant &v) { return v.toInt() == 1 ? QStringLiteral("✔") : QString(); },
         Qt::AlignCenter}};
    // The constructor casts the room and date controls to the types created here and uses the date
    // edits without a null test, so these types must change together with it.
    def.Details = {{X::ObjNr, [] { return static_cast<QWidget *>(new TDDLookupComboBox); }},
                   {X::Von, [] { return static_cast<QWidget *>(new TDDDateEdit); }},
                   {X::Bis, [] { return static_cast<QWidget *>(new TDDDateEdit); }},
                   {X::Grund, nullptr},
                   {X::ErledigtText, nullptr},
                   {X::Erledigt, [] { return static_cast<QWidget *>(new QCheckBox); }}};
    return def;
}

// An empty or unsuitable column gives a default TDateTime, which CheckBeforePost treats as "no
// date".
TDateTime DateValue(TDDAccess &record, const QString &column)
{
    const QVariant v = record.FieldValues.GetValue(column);
    return v.canConvert<TDateTime>() ? v.value<TDateTime>() : TDateTime();
}

// Gives a time of day as milliseconds since midnight: 14:30 becomes 52,200,000.
TDateTime TimeOf(const QTimeEdit *edit)
{
    return TDateTime::fromMSecs(qint64(edit->time().msecsSinceStartOfDay()));
}

// The reverse of TimeOf: the remainder after whole days is the time of day, so a moment on
// whatever date with 52,200,000 ms left over shows 14:30.
QTime TimeOfMoment(const TDateTime &t)
{
    return QTime::fromMSecsSinceStartOfDay(int(t.msecs() % TDateTime::MSecsPerDay));
}

// The columns the search offers, in the grid's order; the remark is not shown in the grid.
const std::pair<QLatin1StringView, const char *> kSuchFelder[]
    = {{X::ObjNr, "Objekt"}, {X::Von, "Gesperrt von"},  {X::Bis, "Gesperrt bis"},
       {X::Grund, "Grund"},  {X::Erledigt, "Erledigt"}, {X::ErledigtText, "Bemerkung"}};

QTimeEdit *TimeEdit(const char *name)
{
    auto *edit = new QTimeEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    return edit;
}

} // namespace

TDlgOutOfOrder::TDlgOutOfOrder(QWidget *owner) : TEditStateDialog(owner, OutOfOrderDef())
{
    // The rooms by number, with their descriptions.
    if (auto *rooms = qobject_cast<TDDLookupComboBox *>(Binding().Control(X::ObjNr))) {
        namespace O = tbl::OBJEKT;
        // Each pair holds the text shown and then the key, for example "101  Doppelzimmer" and
        // "101". The rows are sorted by number, so the first one supplies the default room for
        // NewBlock.
        QList<QPair<QString, QString>> rows;
        auto q = DDBasic->NewQuery(QStringLiteral("select %1, %2 from %3 order by %1")
                                       .arg(O::OBJ_NR, O::OBJ_BEZ, O::TABLE));
        for (q->Open(); !q->Eof(); q->Next())
            rows.append(
                {QStringLiteral("%1  %2").arg(q->Field(0).toString(), q->Field(1).toString()),
                 q->Field(0).toString()});
        rooms->SetLookupRows(rows);
        if (!rows.isEmpty())
            m_firstRoom = rows.first().second;
    }
    m_von = qobject_cast<TDDDateEdit *>(Binding().Control(X::Von));
    m_bis = qobject_cast<TDDDateEdit *>(Binding().Control(X::Bis));
    // No column belongs to the time edits, so the data set knows nothing of them: ShowTimes and
    // NewBlock fill them, and CheckBeforePost reads them.
    edSperreVonTime = TimeEdit("edSperreVonTime");
    edSperreBisTime = TimeEdit("edSperreBisTime");
    // The captions of the details as the hotel knows them.
    const std::pair<QString, const char *> captions[] = {{X::ObjNr, "Zimmer/Objekt:"},
                                                         {X::Von, "Beginn:"},
                                                         {X::Bis, "Ende:"},
                                                         {X::ErledigtText, "Bemerkung:"},
                                                         {X::Erledigt, "Erledigt:"}};
    // This must run before the dates move into their new line widgets, because labelForField finds
    // a label only while the control itself sits in the form layout.
    for (const auto &[column, caption] : captions)
        if (auto *label
            = qobject_cast<QLabel *>(DetailsLayout()->labelForField(Binding().Control(column))))
            label->setText(QString::fromUtf8(caption));
    // Each time edit sits beside its date, labelled "Uhr".
    for (auto [date, time] : {std::pair {static_cast<QWidget *>(m_von), edSperreVonTime},
                              std::pair {static_cast<QWidget *>(m_bis), edSperreBisTime}}) {
        // The row stays at -1 when the control is not in the form; the pair is then skipped.
        int row = -1;
        QFormLayout::ItemRole role;
        DetailsLayout()->getWidgetPosition(date, &row, &role);
        if (row < 0)
            continue;
        // The date must leave its cell before the combined line can take it. Only the field is
        // removed, so the row keeps its label.
        DetailsLayout()->removeWidget(date);
        auto *line = new QWidget;
        auto *box = new QHBoxLayout(line);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(date, 1);
        box->addWidget(new QLabel(QStringLiteral("Uhr")));
        box->addWidget(time);
        DetailsLayout()->setWidget(row, QFormLayout::FieldRole, line);
    }

    edSuchBegriff = new QLineEdit;
    edSuchBegriff->setObjectName(QStringLiteral("edSuchBegriff"));
    cbSuchFelder = new QComboBox;
    cbSuchFelder->setObjectName(QStringLiteral("cbSuchFelder"));
    // Filled in the order of kSuchFelder, because Suche uses the selected index directly as an
    // index into that array.
    for (const auto &[column, title] : kSuchFelder)
        cbSuchFelder->addItem(QString::fromUtf8(title));
    pbSuche = new QPushButton(QStringLiteral("Suchen"));
    pbSuche->setObjectName(QStringLiteral("pbSuche"));
    pbSuche->setAutoDefault(false);
    connect(pbSuche, &QPushButton::clicked, this, &TDlgOutOfOrder::Suche);
    // Choosing a column searches at once; activated fires for the user's choice only, not when
    // code changes the index.
    connect(cbSuchFelder, &QComboBox::activated, this, &TDlgOutOfOrder::Suche);
    // The search sits in the row of the closing button.
    if (auto *main = qobject_cast<QVBoxLayout *>(layout()))
        if (auto *closeRow
            = qobject_cast<QHBoxLayout *>(main->itemAt(main->count() - 1)->layout())) {
            // Inserting at 0 to 4 puts the search to the left of what the row already holds.
            closeRow->insertWidget(0, new QLabel(QStringLiteral("Suche")));
            closeRow->insertWidget(1, edSuchBegriff);
            closeRow->insertWidget(2, new QLabel(QStringLiteral("in Spalte")));
            closeRow->insertWidget(3, cbSuchFelder);
            closeRow->insertWidget(4, pbSuche);
        }

    connect(&DataSet(), &TDDDataSet::AfterScroll, this, &TDlgOutOfOrder::ShowTimes);
    connect(&DataSet(), &TDDDataSet::AfterCancel, this, &TDlgOutOfOrder::ShowTimes);
    connect(&DataSet(), &TDDDataSet::AfterInsert, this, &TDlgOutOfOrder::NewBlock);
    // A new begin moves the end to the following day.
    connect(m_von, &QLineEdit::editingFinished, this, [this] {
        // Leaving the field while merely browsing, or without a date, must not alter the end.
        if (DataSet().State() == TQSDataSet::dsBrowse || m_von->Moment().isZero())
            return;
        // The old end is replaced whatever it was: a begin on 10 March sets the end to 11 March.
        // The end's time edit is not touched.
        m_bis->SetMoment(m_von->Moment().dateOnly().addDays(1));
    });

    // Opens on the first block from today on, else on the last.
    TQuery q(DDBasic->Connection(),
             QStringLiteral("select %1 from %2 where %3 >= :Jetzt order by %3, %4")
                 .arg(X::OOO_Nr, X::TABLE, X::Von, X::ObjNr));
    // The value is today's date, not the current time, so a block that began earlier today still
    // counts. Only the begin is compared: a block running since last week is passed over for one
    // starting tomorrow.
    q.SetParam(QStringLiteral("Jetzt"), QVariant::fromValue(TDateTime::Today()));
    q.Open();
    if (q.Eof() || !DataSet().Locate({q.Field(0)}))
        DataSet().Last();
    // Called directly too, since an empty list gives no row to scroll to; both times then show
    // 00:00.
    ShowTimes();
}

// Goes to the first row whose text in the chosen column starts with the search text, ignoring
// case. The scan begins at the top each time, so repeating a search finds the same row. Without a
// match the current row stays.
void TDlgOutOfOrder::Suche()
{
    const QString text = edSuchBegriff->text();
    const int field = cbSuchFelder->currentIndex();
    if (text.isEmpty() || field < 0)
        return;
    const QString column = kSuchFelder[field].first;
    for (int row = 0; row < DataSet().Rows().size(); ++row) {
        const QVariant v = DataSet().Value(row, column);
        // The exact type is tested as well, because other values may be convertible to a moment.
        // Dates are compared in display form, the rest as plain text, so a finished block is found
        // by "1" and not by its tick.
        const QString shown = v.canConvert<TDateTime>() && v.userType() == qMetaTypeId<TDateTime>()
            ? DDDisplayText(TFieldType::ftDateTime, v)
            : v.toString();
        if (shown.startsWith(text, Qt::CaseInsensitive)) {
            DataSet().SetCurrentRow(row);
            return;
        }
    }
}

void TDlgOutOfOrder::ShowTimes()
{
    // During an edit the times may already hold input that is not in the record yet, so they are
    // left alone.
    if (DataSet().Editing())
        return;
    TDDAccess &record = DataSet().Record();
    const bool row = DataSet().CurrentRow() >= 0;
    edSperreVonTime->setTime(row ? TimeOfMoment(DateValue(record, X::Von)) : QTime(0, 0));
    edSperreBisTime->setTime(row ? TimeOfMoment(DateValue(record, X::Bis)) : QTime(0, 0));
}

// Proposes a block from today's check-in time to tomorrow's check-out time: with 14:00 and 11:00
// it runs from 14:00 today to 11:00 tomorrow. The times are set here because ShowTimes does
// nothing while a row is being edited. The first room is filled in only if none is chosen yet.
void TDlgOutOfOrder::NewBlock()
{
    // The company's check-in and check-out times.
    const TDateTime in = MandantVorgaben->VGCHECKINZEIT;
    const TDateTime out = MandantVorgaben->VGCHECKOUTZEIT;
    const TDateTime today = TDateTime::Today();
    m_von->SetMoment(today);
    m_bis->SetMoment(today.addDays(1));
    edSperreVonTime->setTime(TimeOfMoment(in));
    edSperreBisTime->setTime(TimeOfMoment(out));
    if (auto *done = qobject_cast<QCheckBox *>(Binding().Control(X::Erledigt)))
        done->setChecked(false);
    // The first room, as the list shows it.
    if (auto *rooms = qobject_cast<TDDLookupComboBox *>(Binding().Control(X::ObjNr));
        rooms && rooms->count() > 0 && rooms->KeyValue().toInt() < 1)
        rooms->SetKeyValue(m_firstRoom);
}

// Decides whether the row may be posted, and completes it. The dates come from the record and the
// times from the unbound edits: 10 March and 14:30 become one moment. A missing date stays empty
// whatever its time edit shows, so the check can report it.
bool TDlgOutOfOrder::CheckBeforePost()
{
    TDDAccess &record = DataSet().Record();
    const int objNr = record.FieldValues.GetValue(X::ObjNr).toInt();
    const TDateTime vonTag = DateValue(record, X::Von);
    const TDateTime bisTag = DateValue(record, X::Bis);
    const TDateTime von
        = vonTag.isZero() ? TDateTime() : OutOfOrder::Moment(vonTag, TimeOf(edSperreVonTime));
    const TDateTime bis
        = bisTag.isZero() ? TDateTime() : OutOfOrder::Moment(bisTag, TimeOf(edSperreBisTime));
    // A stored block passes its own number, so that the check can tell it from the others; a new
    // one has none yet and passes 0.
    const int own = DataSet().State() == TQSDataSet::dsInsert
        ? 0
        : record.FieldValues.GetValue(X::OOO_Nr).toInt();
    if (const QString error = OutOfOrder::CheckBlock(objNr, von, bis, own); !error.isEmpty()) {
        ShowMsgDlg(error, mtError, mbOK, 0);
        // Focus goes to the field to correct: the room for an overlap or a missing room, the begin
        // if it is empty, otherwise the end. With room 5 and both dates given, an error other than
        // an overlap leads to the end.
        const QString focus = error == OutOfOrder::UeberschneidungText || objNr < 1
            ? QString(X::ObjNr)
            : (vonTag.isZero() ? QString(X::Von) : QString(X::Bis));
        Binding().Focus(focus);
        return false;
    }
    // Reservations in the period only cause a notice; the block is posted all the same.
    if (OutOfOrder::CountReservierungen(objNr, von, bis) > 0)
        ShowMsgDlg(OutOfOrder::ReservierungText, mtInformation, mbOK, 0);
    // Written only after the check has passed, so a refused post leaves the record's dates as they
    // were.
    record.FieldValues.SetValue(X::Von, QVariant::fromValue(von));
    record.FieldValues.SetValue(X::Bis, QVariant::fromValue(bis));
    return true;
}

// Accepting, rejecting and closing a QDialog all pass through here, so the message goes out on
// each of these ways, also when nothing was changed. It follows the base class call, when the
// dialog has finished its own closing work.
void TDlgOutOfOrder::done(int r)
{
    TEditStateDialog::done(r);
    if (GlobalRefresher)
        GlobalRefresher->SendRefreshMsg(this, WM_PLAN_CHANGED, 0, 0);
}
