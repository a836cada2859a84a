/*
 * Takes call records from the telephone link, stores them in a table and posts the waiting ones to
 * the accounts of the guests who had the room at the time of the call. A load runs in two stages:
 * storing drops records whose digest is already known and sets unusable ones aside, posting then
 * finds extension, room and stay and works booking by booking, one transaction for each. The state
 * column joins the stages: updates apply only to rows still in state 0, so two workstations cannot
 * post the same call. What fails stays waiting for a later load. Check-in and check-out are passed
 * on to the telephone system and the cash register.
 */
#include "billing/telverbuchung.h"

#include "billing/dvrexchange.h"
#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/verbuchepreisparam.h"
#include "booking/buchungspeicher.h"
#include "booking/prices/preisquelle.h"
#include "booking/prices/preisverbuchung.h"
#include "db/tables/RES.h"
#include "db/tables/TELCONF.h"
#include "db/tables/TELGEBUEHR.h"
#include "db/tables/TELZUORD.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dberror.h"
#include "foundation/db/indexhint.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/messages/workcontext.h"
#include "foundation/settings/formatsettings.h"

#include <QCoreApplication>
#include <QMultiHash>
#include <QCryptographicHash>
#include <QThread>

#include <cmath>
#include <map>
#include <vector>

namespace {

namespace C = tbl::TELCONF;
namespace G = tbl::TELGEBUEHR;
namespace RS = tbl::RES;
namespace TZ = tbl::TELZUORD;

const QString kPostError = QStringLiteral("Fehler beim Einlesen der Gebührendatei.");

// Units beyond this are no charge a telephone system counts for one call.
constexpr int kMaxEinheiten = 99999;

// Why a record delivered by the partner cannot be posted, before anything is looked up.
QString BadInput(const TTKRelay_AccountRec &r)
{
    // The reader's finding on the dialled number comes first and becomes the stored reason as it
    // stands.
    if (!r.Fehler.isEmpty())
        return r.Fehler;
    // The lower bound is included and the upper one is not: the last day accepted is 31 December
    // 2100.
    static const TDateTime first = TDateTime::fromDate(QDate(1900, 1, 1));
    static const TDateTime behind = TDateTime::fromDate(QDate(2101, 1, 1));
    // The finite test is needed beside the range: NaN compares false with both bounds and would
    // otherwise pass.
    if (!std::isfinite(r.DatumZeit) || r.DatumZeit < first.days() || r.DatumZeit >= behind.days())
        return QStringLiteral("Ungültige Gesprächszeit");
    // A day or more is no call; the posting text could not even show it.
    if (!std::isfinite(r.Dauer) || r.Dauer < 0 || r.Dauer >= 1)
        return QStringLiteral("Ungültige Gesprächsdauer");
    // Zero or negative units pass here; the record is stored as waiting and PostCalls sets it
    // aside with its own reason.
    if (r.Einheiten > kMaxEinheiten)
        return QStringLiteral("Mehr als %1 Einheiten").arg(kMaxEinheiten);
    return QString();
}

// Another workstation posted the record meanwhile.
struct ETelTaken : std::exception
{
};

// One waiting row held in memory. The upper fields come from the table; PostCalls fills the lower
// ones once it has found the stay and the service to charge.
struct TTelCall
{
    int Nr = 0;
    TDateTime Zeit;
    double Dauer = 0;
    int Richtung = 0;
    int Teilnehmer = 0;
    QString Rufnummer;
    int Einheiten = 0;
    // where it goes
    int BuchNr = 0;
    int ResNr = 0;
    int LstNr = 0;
};

// Moves one record out of the waiting state. The condition on state 0 makes the update a claim:
// when another workstation was quicker, no row matches and ETelTaken is thrown. Within a booking's
// transaction that abandons the whole booking; while the calls are being sorted it is ignored.
void SetState(int Nr, int Status, const QString &Grund, int BuchNr = 0, int ResNr = 0)
{
    TQuery &q = DDBasic->KeptQuery(
        QStringLiteral("update %1 set %2 = :STATUS, %3 = :GRUND, %4 = :BUCHNR, %5 = :RESNR "
                       "where %6 = :NR and %2 = 0")
            .arg(G::TABLE, G::TG_STATUS, G::TG_GRUND, G::TG_BUCHNR, G::TG_RESNR, G::TG_NR));
    q.SetParam(QStringLiteral("STATUS"), Status);
    q.SetParam(QStringLiteral("GRUND"), Grund);
    q.SetParam(QStringLiteral("BUCHNR"), BuchNr);
    q.SetParam(QStringLiteral("RESNR"), ResNr);
    q.SetParam(QStringLiteral("NR"), Nr);
    if (q.ExecSQL() != 1)
        throw ETelTaken();
}

// Marks the waiting records of one reservation posted, with one statement per up to 200 of
// them, so that a booking's statements do not grow with its calls.
void SetPosted(const std::vector<int> &Nrs, int BuchNr, int ResNr)
{
    // 450 calls, for example, go out as statements of 200, 200 and 50. The parameter names restart
    // at N0 in each, so full chunks share the same statement text.
    constexpr size_t kChunk = 200;
    for (size_t from = 0; from < Nrs.size(); from += kChunk) {
        const size_t n = std::min(kChunk, Nrs.size() - from);
        QStringList names;
        for (size_t i = 0; i < n; ++i)
            names << QStringLiteral(":N%1").arg(i);
        // Kept on the connection: a run's bookings mostly have the same few numbers of calls.
        TQuery &q = DDBasic->KeptQuery(
            QStringLiteral("update %1 set %2 = 1, %3 = :BUCHNR, %4 = :RESNR where %2 = 0 and %5 "
                           "in (%6)")
                .arg(G::TABLE, G::TG_STATUS, G::TG_BUCHNR, G::TG_RESNR, G::TG_NR,
                     names.join(QStringLiteral(", "))));
        q.SetParam(QStringLiteral("BUCHNR"), BuchNr);
        q.SetParam(QStringLiteral("RESNR"), ResNr);
        for (size_t i = 0; i < n; ++i)
            q.SetParam(QStringLiteral("N%1").arg(i), Nrs[from + i]);
        // Another workstation posted some of them meanwhile: this posting must not stand.
        if (q.ExecSQL() != int(n))
            throw ETelTaken();
    }
}

// Where the calls of one extension go: the room, and the service to charge. Service 0 means the
// one from the general settings.
struct TZuord
{
    int ObjNr = 0;
    int LstNr = 0;
};

// Every extension row, read once per posting run.
std::map<int, TZuord> LoadZuord()
{
    // If an extension occurs in several rows, emplace keeps the first one read.
    std::map<int, TZuord> out;
    auto q = DDBasic->NewQuery(QStringLiteral("select %1, %2, %3 from %4 order by %1")
                                   .arg(TZ::TZ_NEBENST, TZ::TZ_OBJNR, TZ::TZ_LSTNR, TZ::TABLE));
    for (q->Open(); !q->Eof(); q->Next())
        out.emplace(q->AsInteger(TZ::TZ_NEBENST),
                    TZuord {q->AsInteger(TZ::TZ_OBJNR), q->AsInteger(TZ::TZ_LSTNR)});
    return out;
}

// Also false while no application object exists, so nothing is read then.
bool OnMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// Reads the settings row of telephone system 0. Without such a row the defaults of the type are
// returned; that is no error.
TTelConf TTelConf::Load()
{
    TTelConf c;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select * from %1 where %2 = 0").arg(C::TABLE, C::TC_ANLAGE));
    q->Open();
    if (q->Eof())
        return c;
    c.An = q->AsInteger(C::TC_AN) != 0;
    c.LstNr = q->AsInteger(C::TC_LSTNR);
    c.ZeitZeigen = q->AsInteger(C::TC_ZEITZEIGEN) != 0;
    c.NrZeigen = q->AsInteger(C::TC_NRZEIGEN) != 0;
    c.StellenKzg = q->AsInteger(C::TC_STELLENKZG);
    return c;
}

// Builds the text of the posting the guest is charged with. Number and duration are each added
// only when the settings ask for them; with both off, just the prefix remains.
QString TelPostingText(const TTelConf &Conf, const QString &Rufnummer, double Dauer)
{
    QString text = QStringLiteral("Tel. ");
    if (Conf.NrZeigen) {
        // At least one digit stays, however many are to be hidden: "12345678" with 3 hidden gives
        // "12345...", "12" with 3 hidden gives "1...". A negative setting counts as 0 and shows
        // the whole number.
        const int keep = std::max<int>(1, int(Rufnummer.size()) - std::max(0, Conf.StellenKzg));
        text += Rufnummer.left(keep);
        if (Conf.StellenKzg > 0)
            text += QStringLiteral("...");
    }
    if (Conf.ZeitZeigen) {
        // The duration is a fraction of a day: 0.125 becomes 10800000 ms, shown as 03:00 in the
        // fallback format. Rounding can lift a value just below 1 to a full day, which QTime
        // cannot hold; the modulo turns that into 0.
        const QTime t = QTime::fromMSecsSinceStartOfDay(
            int(std::llround(std::fmod(std::max(0.0, Dauer), 1.0) * TDateTime::MSecsPerDay))
            % int(TDateTime::MSecsPerDay));
        const QString format = FormatSettings.ShortTimeFormat.isEmpty()
                                   ? QStringLiteral("hh:mm")
                                   : FormatSettings.ShortTimeFormat;
        text += QStringLiteral(" Dauer=") + t.toString(format);
    }
    return text;
}

namespace {

// The stays that can take calls between two moments, read with one statement, so that a run's
// calls cost no statement each.
class TTelStays
{
public:
    // Loads a superset of the stays that may match a call between the two moments; the exact test
    // for a single call is left to Find.
    TTelStays(const TDateTime &from, const TDateTime &to)
    {
        const QString off = SqliteIndexOff(DDBasic->Connection());
        const QString sql
            = QStringLiteral("select %1, %2, %3, %4, %5, %6 from %7 where %8 <> 1 and %9%4 in (1, "
                             "2, 3, 4) and %6 >= :FROM and %9%5 <= :TO")
                  .arg(RS::RES_NR, RS::RES_BUCHNR, RS::RES_OBJ, RS::RES_STATUS, RS::RES_VON,
                       RS::RES_BIS, RS::TABLE, RS::RES_DATASTORNO, off);
        // Kept as milliseconds since midnight, so that Find can subtract them from the moment of a
        // call.
        const auto &v = WorkContext().Vorgaben();
        m_checkIn = v.VGCHECKINZEIT.msecs();
        m_checkOut = v.VGCHECKOUTZEIT.msecs();
        auto q = DDBasic->NewQuery(sql);
        // Find looks back from the call by the check-out time, which can reach into the day
        // before. The query therefore starts one day earlier, or such a stay would be missing from
        // the list.
        q->SetParam(QStringLiteral("FROM"), RowValue(from.dateOnly().addDays(-1)));
        q->SetParam(QStringLiteral("TO"), RowValue(to));
        for (q->Open(); !q->Eof(); q->Next())
            m_byRoom.insert(q->AsInteger(RS::RES_OBJ),
                            {q->AsInteger(RS::RES_NR), q->AsInteger(RS::RES_BUCHNR),
                             q->AsInteger(RS::RES_STATUS), q->AsDateTime(RS::RES_VON),
                             q->AsDateTime(RS::RES_BIS)});
    }

    // A stay checked in counts on its arrival and departure day whatever the hour; one that
    // has left only within the hotel's check-in and check-out times. The later arrival wins.
    bool Find(int ObjNr, const TDateTime &Zeit, int &BuchNr, int &ResNr) const
    {
        const TDateTime day = Zeit.dateOnly();
        // Instead of adding the hotel's times to each stay, they are taken off the call. With
        // check-in at 14:00, a call at 13:00 on the arrival day gives 23:00 of the day before,
        // earlier than the arrival, and does not match. With check-out at 11:00, a call at 10:59
        // on the departure day still matches; at 11:00 the limit equals the departure and the
        // strict comparison refuses it.
        const TDateTime lower = TDateTime::fromMSecs(Zeit.msecs() - m_checkIn);
        const TDateTime upper = TDateTime::fromMSecs(Zeit.msecs() - m_checkOut);
        const TStay *in = nullptr;
        const TStay *left = nullptr;
        // Entries with the same key lie next to each other in a QMultiHash, so the loop may end at
        // the first other room.
        for (auto it = m_byRoom.constFind(ObjNr); it != m_byRoom.cend() && it.key() == ObjNr; ++it) {
            const TStay &s = it.value();
            if ((s.Status == 1 || s.Status == 4) && s.Von <= day && s.Bis >= day) {
                // The comparison is strict: of two stays with the same arrival, the one met first
                // is kept.
                if (!in || s.Von > in->Von)
                    in = &s;
            } else if ((s.Status == 2 || s.Status == 3) && s.Von <= lower && s.Bis > upper) {
                if (!left || s.Von > left->Von)
                    left = &s;
            }
        }
        // A stay still checked in takes the call even if one that has left arrived later.
        const TStay *found = in ? in : left;
        if (!found)
            return false;
        // The two results are written only on success; after false the caller's variables are
        // unchanged.
        BuchNr = found->BuchNr;
        ResNr = found->ResNr;
        return true;
    }

private:
    // The columns of a reservation that Find needs. Arrival and departure are compared as days
    // without an hour; the hotel's times come in through the shifted call time.
    struct TStay
    {
        int ResNr = 0;
        int BuchNr = 0;
        int Status = 0;
        TDateTime Von, Bis;
    };
    // Stays by room number; a room can have several within the span, hence the multi-hash.
    QMultiHash<int, TStay> m_byRoom;
    qint64 m_checkIn = 0;
    qint64 m_checkOut = 0;
};

} // namespace

// Answers a single question with a query of its own. For many calls build one TTelStays over their
// whole span, as PostCalls does.
bool TelBelegung(int ObjNr, const TDateTime &Zeit, int &BuchNr, int &ResNr)
{
    return TTelStays(Zeit, Zeit).Find(ObjNr, Zeit, BuchNr, ResNr);
}

// A null argument is replaced by the standard link or register, so the methods use both without a
// null check. Warnings from the register's settings are shown here once, not at each load.
TTelVerbuchung::TTelVerbuchung(std::unique_ptr<TTKRelayIntf> Intf,
                               std::unique_ptr<TDVRExchange> Kasse)
    : m_intf(Intf ? std::move(Intf) : std::make_unique<TTKRelayIntf>())
    , m_kasse(Kasse ? std::move(Kasse) : std::make_unique<TDVRExchange>(TDVRExchange::LoadKasseIni()))
{
    if (!m_kasse->Ini().Warnungen.isEmpty())
        ShowMsgDlg(QStringLiteral("Einstellungen der Kassenschnittstelle (\"kasse.ini\"):\n")
                       + m_kasse->Ini().Warnungen.join(u'\n'),
                   mtWarning, mbOK);
}

TTelVerbuchung::~TTelVerbuchung() = default;

bool TTelVerbuchung::MayRead() const
{
    // Postings open transactions and may show a message: only on the main thread, never
    // inside a save (its rollback would take the stored records along), never re-entered from
    // the message box's event loop.
    return DDBasic && OnMainThread() && !m_reading && !DDBasic->InTransaction();
}

// Entry point of a load: fetches and posts calls, then reads the register's turnover. Without an
// installed telephone system (TKInstalled 0) it returns before either. Errors of the telephone
// part are logged and end here, so the caller's load goes on.
void TTelVerbuchung::ReadTelGebuehren()
{
    if (!MayRead() || TKInstalled == 0)
        return;
    m_reading = true;
    // Clears the flag on each way out, also when the register's reading throws. Without this, one
    // exception would block further loads of this object.
    struct TDone
    {
        bool &flag;
        ~TDone() { flag = false; }
    } done {m_reading};
    try {
        // TakeCalls has to stay the left operand below: with the pending flag first, the short
        // circuit would skip fetching new records while old ones wait. PostCalls sets the flag by
        // itself when its load was full; its false result sets it after a failed posting.
        if (TTelConf::Load().An) {
            // Records wait in the table only when this link stored them, a posting failed or
            // a load met its limit.
            if ((TakeCalls() > 0 || m_pendingLeft) && !PostCalls())
                m_pendingLeft = true;
        }
    } catch (const std::exception &e) {
        // A booking load goes on without the charges; they wait with the partner or in
        // TELGEBUEHR.
        m_pendingLeft = true;
        qWarning("telephone charges not read: %s", e.what());
    }
    // Stands outside the try block, so the register is read even when the telephone link is
    // switched off or has failed.
    m_kasse->ReadKassenUmsaetze();
}

// Fetches records until the link has no more or the limit of one load is reached, and stores the
// new ones. Returns the number of rows stored, the rejected ones among them.
int TTelVerbuchung::TakeCalls()
{
    static const QString exists = QStringLiteral("select count(*) as ANZ from %1 where %2 = :DIGEST")
                                      .arg(G::TABLE, G::TG_DIGEST);
    // The first arg call fills %1 to %9, the second %10 to %18. A new column must keep the same
    // position in the column list, the values and these arguments.
    static const QString insert
        = QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12, %13, "
                         "%14, %15, %16, %17, %18) values (:NR, :EMPF, :DIGEST, :DATEN, :ANLAGE, "
                         ":ZEIT, :DAUER, :LEITUNG, :RICHTUNG, :TEILN, :RUFNR, :EINH, :GEB, :PROJ, "
                         ":INFO, :STATUS, :GRUND)")
              .arg(G::TABLE, G::TG_NR, G::TG_EMPFANGEN, G::TG_DIGEST, G::TG_DATEN, G::TG_ANLAGE,
                   G::TG_DATUMZEIT, G::TG_DAUER, G::TG_LEITUNG)
              .arg(G::TG_RICHTUNG, G::TG_TEILNEHMER, G::TG_RUFNUMMER, G::TG_EINHEITEN,
                   G::TG_GEBUEHREN, G::TG_PROJEKT, G::TG_INFO, G::TG_STATUS, G::TG_GRUND);
    int stored = 0;
    // The limit counts records fetched, not stored: known ones use up their share as well.
    for (int i = 0; i < MaxRecordsPerLoad; ++i) {
        TTKRelay_AccountRec rec;
        if (!m_intf->GetAccountData(rec))
            break;
        const QByteArray bytes = m_intf->RecordBytes();
        // The hash of the raw bytes is the record's identity. A record delivered again is
        // recognised by it; two calls equal in every byte count as one.
        const QString digest
            = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        TQuery &seen = DDBasic->KeptQuery(exists);
        seen.SetParam(QStringLiteral("DIGEST"), digest);
        seen.Open();
        const bool taken = seen.AsInteger(QStringLiteral("ANZ")) > 0;
        seen.Close();
        if (taken)
            continue;
        // An unusable record is stored too, with its reason. Its digest is then known, and it is
        // not examined and logged again when the partner delivers it once more.
        const QString bad = BadInput(rec);
        if (!bad.isEmpty())
            qWarning("telephone record not posted: %s", qUtf8Printable(bad));
        // NaN and infinity go into the number columns as 0; the hex copy of the block still holds
        // the original bytes.
        const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
        TQuery &ins = DDBasic->KeptQuery(insert);
        // Gaps in these numbers do no harm: PostCalls uses them just to put the records in order.
        ins.SetParam(QStringLiteral("NR"),
                     DDBasic->GetAutoIncValue(G::TABLE, G::TG_NR, 1, TNumberDraw::MayHaveGaps));
        ins.SetParam(QStringLiteral("EMPF"), RowValue(TDateTime::Now()));
        ins.SetParam(QStringLiteral("DIGEST"), digest);
        ins.SetParam(QStringLiteral("DATEN"), QString::fromLatin1(bytes.toHex()));
        ins.SetParam(QStringLiteral("ANLAGE"), rec.Anlagennummer);
        // The time is converted only after BadInput has accepted it; a rejected record gets an
        // empty time, whatever the reason was.
        ins.SetParam(QStringLiteral("ZEIT"),
                     RowValue(bad.isEmpty() ? TDateTime::fromDays(rec.DatumZeit) : TDateTime()));
        ins.SetParam(QStringLiteral("DAUER"), finite(rec.Dauer));
        ins.SetParam(QStringLiteral("LEITUNG"), rec.Leitung);
        ins.SetParam(QStringLiteral("RICHTUNG"), rec.Richtung);
        ins.SetParam(QStringLiteral("TEILN"), rec.Teilnehmer);
        ins.SetParam(QStringLiteral("RUFNR"), rec.Rufnummer);
        ins.SetParam(QStringLiteral("EINH"), rec.Einheiten);
        ins.SetParam(QStringLiteral("GEB"), finite(rec.Gebuehren));
        ins.SetParam(QStringLiteral("PROJ"), rec.Projekt);
        ins.SetParam(QStringLiteral("INFO"), rec.Info);
        ins.SetParam(QStringLiteral("STATUS"), bad.isEmpty() ? int(tgWartet) : int(tgVerworfen));
        ins.SetParam(QStringLiteral("GRUND"), bad);
        ins.ExecSQL();
        ++stored;
    }
    return stored;
}

// Posts the waiting records. The first part sorts them: each gets its booking, stay and service,
// or is set aside with a reason. The second part posts one booking after the other. False means
// that a posting failed and the remaining bookings were not tried; bookings committed before it
// stay posted.
bool TTelVerbuchung::PostCalls()
{
    const TTelConf conf = TTelConf::Load();
    const std::map<int, TZuord> zuord = LoadZuord();
    // The waiting records, oldest first, grouped by the booking they go to.
    std::vector<int> order;
    // The map groups the calls but sorts by booking number; the separate order list keeps the
    // bookings in the sequence of their oldest waiting call.
    std::map<int, std::vector<TTelCall>> byBuchung;
    {
        auto q = DDBasic->NewQuery(
            QStringLiteral("select * from %1 where %2 = 0 order by %3 limit %4")
                .arg(G::TABLE, G::TG_STATUS, G::TG_NR)
                .arg(MaxRecordsPerLoad));
        // Copied out completely before anything is decided: the span of the call times must be
        // known to read the stays, and the query is closed before SetState writes to the same
        // table.
        std::vector<TTelCall> calls;
        for (q->Open(); !q->Eof(); q->Next()) {
            TTelCall c;
            c.Nr = q->AsInteger(G::TG_NR);
            c.Zeit = q->AsDateTime(G::TG_DATUMZEIT);
            c.Dauer = q->AsFloat(G::TG_DAUER);
            c.Richtung = q->AsInteger(G::TG_RICHTUNG);
            c.Teilnehmer = q->AsInteger(G::TG_TEILNEHMER);
            c.Rufnummer = q->AsString(G::TG_RUFNUMMER);
            c.Einheiten = q->AsInteger(G::TG_EINHEITEN);
            calls.push_back(c);
        }
        q->Close();
        // A full load leaves the younger records for the next one.
        m_pendingLeft = calls.size() >= size_t(MaxRecordsPerLoad);
        // The earliest and latest call time bound the query for the stays. A zero value in first
        // means that no call has been seen yet.
        TDateTime first, last;
        for (const TTelCall &c : calls) {
            if (first.isZero() || c.Zeit < first)
                first = c.Zeit;
            last = std::max(last, c.Zeit);
        }
        const TTelStays stays(first, last);
        for (TTelCall &c : calls) {
            // The first reason that applies is the one stored. The extension is tested first
            // because the room for the last test comes from its row.
            QString why;
            const auto z = zuord.find(c.Teilnehmer);
            if (z == zuord.end())
                why = QStringLiteral("Nebenstelle %1 ist keinem Zimmer zugeordnet").arg(c.Teilnehmer);
            else if (c.Richtung != 0)
                why = QStringLiteral("Keine abgehende Verbindung");
            else if (c.Einheiten <= 0)
                why = QStringLiteral("Keine Einheiten");
            else if (!stays.Find(z->second.ObjNr, c.Zeit, c.BuchNr, c.ResNr))
                why = QStringLiteral("Zimmer %1 war zur Gesprächszeit nicht belegt")
                          .arg(z->second.ObjNr);
            if (!why.isEmpty()) {
                // If another workstation has settled the record meanwhile, its result stands and
                // there is nothing left to do here.
                try {
                    SetState(c.Nr, tgVerworfen, why);
                } catch (const ETelTaken &) {
                }
                continue;
            }
            // The service set for the extension goes before the general one.
            c.LstNr = z->second.LstNr != 0 ? z->second.LstNr : conf.LstNr;
            if (!byBuchung.count(c.BuchNr))
                order.push_back(c.BuchNr);
            byBuchung[c.BuchNr].push_back(c);
        }
    }
    // Prices and services are read once for the run.
    TDbPreisQuelle quelle;
    for (int buchNr : order) {
        try {
            // Outlives the transaction, whose callbacks settle or restore its positions.
            TLeistKonten konten;
            // The calls are no change of a window open on this workstation.
            const TKontoMitschnitt::TFremd fremd;
            TTransaction trans;
            // The booking's row first, then the calls and the accounts read under it. A booking
            // deleted since the stays were read takes no call: its calls are set aside with the
            // reason, once, not tried again on every load.
            if (!TBuchungSpeicher::LockBuchungen({buchNr}).isEmpty()) {
                // The reason must be committed although nothing is posted; otherwise the records
                // would return to waiting.
                for (const TTelCall &c : byBuchung[buchNr])
                    SetState(c.Nr, tgVerworfen,
                             QStringLiteral("Buchung %1 wurde inzwischen gelöscht").arg(buchNr));
                trans.Commit();
                continue;
            }
            // SetPosted writes one reservation number per statement, so the calls of the booking
            // are divided by reservation first.
            std::map<int, std::vector<int>> byRes;
            for (const TTelCall &c : byBuchung[buchNr])
                byRes[c.ResNr].push_back(c.Nr);
            // The records are claimed before the accounts are loaded. If one has been taken,
            // ETelTaken leaves the block without a commit, before any charge is worked out.
            for (const auto &[resNr, nrs] : byRes)
                SetPosted(nrs, buchNr, resNr);
            if (!konten.LoadKonten(buchNr))
                throw ESilentAbort();
            // Each call becomes a posting of its own on the account of its reservation. The call's
            // time stands in the four time arguments, not the time of this run.
            for (const TTelCall &c : byBuchung[buchNr]) {
                TLeistKonto *konto = konten.GetKonto(buchNr, c.ResNr, -1, 0, nullptr);
                TPreisParam p;
                SetLeistPreisParam(p, c.LstNr, QStringLiteral("STANDARD"), 0, c.Zeit, c.Zeit, 1,
                                   c.Einheiten, c.Zeit, c.Zeit,
                                   TelPostingText(conf, c.Rufnummer, c.Dauer), false);
                TLeistKontoPos *pos = nullptr;
                // All bookings share the one price source, so it has to live outside this loop.
                if (!VerbuchePreisParam(konto, p, pos, false, &quelle))
                    throw ESilentAbort();
            }
            if (!konten.SaveKonten())
                throw ESilentAbort();
            // Marks and charges become valid together: a call is not marked as posted without its
            // charge, nor charged while still waiting.
            trans.Commit();
        } catch (const ETelTaken &) {
            // That workstation posts the booking's calls; this posting must not stand.
            continue;
        } catch (const std::exception &e) {
            // The transaction object is already destroyed when this handler runs, so the message
            // box does not wait for the user inside the transaction. The calls of this booking and
            // of those after it keep state 0 and are tried again at a later load.
            ShowMsgDlg(kPostError, mtError, mbOK, 0, QString(), ExceptionDetails(e));
            return false;
        }
    }
    return true;
}

// A room with several extensions answers with the lowest number; -1 means that it has none.
int TTelVerbuchung::ZimmerToNst(int ObjNr) const
{
    auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = :OBJ order by %1")
                                   .arg(TZ::TZ_NEBENST, TZ::TABLE, TZ::TZ_OBJNR));
    q->SetParam(QStringLiteral("OBJ"), ObjNr);
    q->Open();
    return q->Eof() ? -1 : q->AsInteger(TZ::TZ_NEBENST);
}

// The reverse lookup, again with -1 when the extension is not assigned to a room.
int TTelVerbuchung::NstToZimmer(int Nst) const
{
    auto q = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = :NST")
                                   .arg(TZ::TZ_OBJNR, TZ::TABLE, TZ::TZ_NEBENST));
    q->SetParam(QStringLiteral("NST"), Nst);
    q->Open();
    return q->Eof() ? -1 : q->AsInteger(TZ::TZ_OBJNR);
}

// Reports an arrival to the telephone system. With TKInstalled at 1 or below there is nothing to
// report, which counts as success, although ReadTelGebuehren still fetches charges at 1.
bool TTelVerbuchung::CheckIn(int ObjNr, const QString &Name)
{
    if (TKInstalled <= 1)
        return true;
    const int nst = ZimmerToNst(ObjNr);
    // A room without an extension gives false without asking the link. The register's occupancy is
    // written after this in either case.
    const bool ok = nst != -1 && m_intf->CheckIn(nst, Name);
    WriteKassenBelegungen();
    return ok;
}

bool TTelVerbuchung::CheckOut(int ObjNr)
{
    if (TKInstalled <= 1)
        return true;
    // Same rules as in CheckIn: a missing extension or a refusal by the link gives false, and the
    // register is still brought up to date.
    const int nst = ZimmerToNst(ObjNr);
    const bool ok = nst != -1 && m_intf->CheckOut(nst);
    WriteKassenBelegungen();
    return ok;
}

void TTelVerbuchung::WriteKassenBelegungen()
{
    m_kasse->WriteKassenBelegungen();
}
