#include "interfaces/onvarasync.h"

#include "db/tables/ANREDE.h"
#include "db/tables/BUCH.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/ONVADELETE.h"
#include "db/tables/ONVAONLBUCH.h"
#include "db/tables/ONVAONLKND.h"
#include "db/tables/ONVAONLRES.h"
#include "db/tables/PREISREGEL.h"
#include "db/tables/PREISTYP.h"
#include "db/tables/RES.h"
#include "db/tables/SAISON.h"
#include "db/tables/VERANSTALTUNG.h"
#include "foundation/core/silentabort.h"
#include "foundation/core/xmlfault.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/db/schema.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"
#include "interfaces/onlinelimits.h"
#include "interfaces/partneranswer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcOnvara, "gastrion.onvara")

const QString kOvZeroDateText = QStringLiteral("0000-00-00 00:00:00");

// Root, data, group, row, column: what nests deeper holds nothing the program reads.
constexpr size_t kOvMaxDepth = 5;

// The answer read into memory: the portal's document is read by position, not by name.
struct TOvNode
{
    QString Name;
    QString Text;
    std::vector<TOvNode> Children;

    const TOvNode *Child(size_t i) const { return i < Children.size() ? &Children[i] : nullptr; }
    const TOvNode *Named(const QString &name) const
    {
        for (const TOvNode &c : Children)
            if (c.Name.compare(name, Qt::CaseInsensitive) == 0)
                return &c;
        return nullptr;
    }
};

// The portal sends what waits for the hotel; it has no period the program could shorten.
QString OvAnswerWayOut()
{
    return QStringLiteral("Bitte wenden Sie sich an den Betreiber des Onvara-Portals.");
}

QString OvAnswerOf()
{
    return QStringLiteral("Die Antwort des Onvara-Portals");
}

// Refused before anything is parsed or stored, said in the log and, thrown, in the window.
[[noreturn]] void OvRefuse(const QString &text)
{
    qCWarning(lcOnvara).noquote() << text;
    throw EGastrionError(text);
}

bool OvOnWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

TOvNode OvParseAnswer(const QByteArray &answer, TOnvaraProgress *progress)
{
    if (progress) {
        progress->Enter(TOnvaraProgress::Reading);
        progress->Check();
    }
    const QString refusal
        = PartnerAnswerRefusal(answer, OvAnswerOf(), OvAnswerWayOut(), OvAnswerWayOut());
    if (!refusal.isEmpty())
        OvRefuse(refusal);
    QXmlStreamReader xml(answer);
    std::vector<TOvNode> stack;
    TOvNode root;
    bool haveRoot = false, seen = false;
    for (quint32 tokens = 1; !xml.atEnd(); ++tokens) {
        // Often enough that a cancel ends the reading at once, seldom enough to cost nothing.
        if (progress && tokens % 4096 == 0)
            progress->Check();
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            seen = true;
            // A column is read from its own text: what nests below it is passed over, so
            // however deep an answer nests, it is read in one pass and freed without recursion.
            if (stack.size() >= kOvMaxDepth) {
                xml.skipCurrentElement();
                break;
            }
            stack.push_back(TOvNode{xml.name().toString(), {}, {}});
            break;
        case QXmlStreamReader::Characters:
            if (!stack.empty())
                stack.back().Text += xml.text();
            break;
        case QXmlStreamReader::EndElement: {
            TOvNode done = std::move(stack.back());
            stack.pop_back();
            if (stack.empty()) {
                root = std::move(done);
                haveRoot = true;
            } else {
                stack.back().Children.push_back(std::move(done));
            }
            break;
        }
        default:
            break;
        }
    }
    // The reader ends every document without a root in an error.
    if (xml.hasError() || !haveRoot)
        throw EGastrionError(XmlFaultText(OvAnswerOf(), xml, seen, answer)
                             + QStringLiteral("; es wurde nichts übernommen. ") + OvAnswerWayOut());
    return root;
}

// The waits of a run on the window's thread take no input, but what the window lets through.
QEventLoop::ProcessEventsFlags OvWaitFlags(const TOnvaraProgress *progress)
{
    return progress && progress->WindowFiltersInput ? QEventLoop::AllEvents
                                                    : QEventLoop::ExcludeUserInputEvents;
}

// Receiving, reading and storing a large answer take seconds: on the window's thread the work
// runs on a thread of its own while the window's event loop turns and takes no input (but what
// the window lets through). On any other thread it runs in place.
template<class Work>
auto OvOffWindowThread(TOnvaraProgress *progress, Work work) -> decltype(work())
{
    if (!OvOnWindowThread())
        return work();
    std::optional<decltype(work())> result;
    std::exception_ptr failure;
    std::atomic<bool> done {false};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            result.emplace(work());
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    worker->start();
    loop.exec(OvWaitFlags(progress));
    // The loop ends early when the program ends: the run is cancelled and unwinds first.
    if (!done && progress)
        progress->Cancel();
    worker->wait();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

// A document of another kind (a server's or a proxy's own) is named by its root, as the
// channel's foreign roots are.
const TOvNode &OvRequired(const TOvNode *node, const TOvNode &root)
{
    if (!node) {
        const QString shown = PartnerAnswerRootShown(root.Name);
        throw EGastrionError(
            OvAnswerOf() + QStringLiteral(" enthält nicht die erwarteten Elemente")
            + (shown.isEmpty() ? QString() : QStringLiteral(" (Wurzelelement \"%1\")").arg(shown))
            + QStringLiteral("; es wurde nichts übernommen. ") + OvAnswerWayOut());
    }
    return *node;
}

bool OvIsTextColumn(TColType t)
{
    return t == TColType::String || t == TColType::FixedChar || t == TColType::Memo
           || t == TColType::Guid || t == TColType::GuidRef;
}

bool OvIsMoment(TColType t)
{
    return t == TColType::Date || t == TColType::Time || t == TColType::DateTime;
}

// A moment as the portal reads it; no value is day 0.
QString OvMomentText(const QVariant &v)
{
    const TDateTime m = v.isNull() ? TDateTime() : VariantToDateTime(v);
    return m.date().toString(QStringLiteral("yyyy-MM-dd")) + u' '
           + m.time().toString(QStringLiteral("HH:mm:ss"));
}

QString OvPlainText(const QVariant &v)
{
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return OvMomentText(v);
    return v.toString();
}

// An incoming text as the value of its column; the portal's zero date is day 0, an empty
// element of a column that holds no text is no value.
QVariant OvColumnValue(const TColumnDef &col, const QString &text)
{
    if (text == kOvZeroDateText)
        return OvIsMoment(col.Type) ? QVariant(TDateTime().toSqlText()) : QVariant(0);
    if (OvIsTextColumn(col.Type))
        return text;
    if (text.trimmed().isEmpty())
        return {};
    bool ok = false;
    QVariant v = TSchema::ConvertLiteral(col, text.trimmed(), &ok);
    if (!ok && (col.Type == TColType::Float || col.Type == TColType::Currency))
        v = TSchema::ConvertLiteral(col, QString(text.trimmed()).replace(u',', u'.'), &ok);
    if (!ok)
        throw EGastrionError(
            QStringLiteral("Das Onvara-Portal sendet für %1 den ungültigen Wert \"%2\".")
                .arg(col.Name, text));
    return v;
}

const TTableDef &OvTableDef(const QString &table)
{
    const TTableDef *def = BuiltInSchema().Table(table);
    if (!def)
        throw EGastrionError(QStringLiteral("Programmfehler: Tabelle %1 fehlt.").arg(table));
    return *def;
}

} // namespace


const std::array<TOnvaraEntity, OnvaraEntityCount> &OnvaraEntities()
{
    auto out = [](auto table, auto id, auto status, auto guid, const char *group, const char *row) {
        return TOnvaraEntity {false,
                              QString(table),
                              QString(id),
                              QString(status),
                              QString(guid),
                              QString::fromLatin1(group),
                              QString::fromLatin1(row),
                              QString()};
    };
    auto in = [&](auto table, auto id, auto status, auto guid, const char *group,
                  const char *row, QLatin1StringView decision = {}) {
        TOnvaraEntity e = out(table, id, status, guid, group, row);
        e.In = true;
        e.DecisionColumn = decision;
        return e;
    };
    namespace A = tbl::ANREDE;
    namespace O = tbl::OBJEKT;
    namespace OT = tbl::OBJTYP;
    namespace PR = tbl::PREISREGEL;
    namespace PT = tbl::PREISTYP;
    namespace SS = tbl::SAISON;
    namespace VA = tbl::VERANSTALTUNG;
    namespace B = tbl::BUCH;
    namespace R = tbl::RES;
    namespace OK = tbl::ONVAONLKND;
    namespace OB = tbl::ONVAONLBUCH;
    namespace OR = tbl::ONVAONLRES;
    namespace OD = tbl::ONVADELETE;
    static const std::array<TOnvaraEntity, OnvaraEntityCount> entities = {
        out(A::TABLE, A::ANR_ID, A::ANR_OVSTATUS, A::ANR_OVGUID, "Addresses", "Address"),
        out(O::TABLE, O::OBJ_ID, O::OBJ_OVSTATUS, O::OBJ_OVGUID, "Objects", "Object"),
        out(OT::TABLE, OT::OBJT_KUERZEL, OT::OBJT_OVSTATUS, OT::OBJT_OVGUID, "Objecttypes",
            "Objecttype"),
        out(PR::TABLE, PR::PR_ID, PR::PR_OVSTATUS, PR::PR_OVGUID, "Pricerules", "Pricerule"),
        out(PT::TABLE, PT::PRST_ID, PT::PRST_OVSTATUS, PT::PRST_OVGUID, "Pricetypes",
            "Pricetype"),
        out(SS::TABLE, SS::SS_NR, SS::SS_OVSTATUS, SS::SS_OVGUID, "Seasons", "Season"),
        out(VA::TABLE, VA::VA_NR, VA::VA_OVSTATUS, VA::VA_OVGUID, "Events", "Event"),
        out(B::TABLE, B::BUCH_ID, B::BUCH_OVSTATUS, B::BUCH_OVGUID, "Bookings", "Booking"),
        out(R::TABLE, R::RES_ID, R::RES_OVSTATUS, R::RES_OVGUID, "Reservations", "Reservation"),
        in(OK::TABLE, OK::OVOK_ID, OK::OVOK_OVSTATUS, OK::OVOK_OVGUID, "OnlineGuests", ""),
        in(OB::TABLE, OB::OVOB_ID, OB::OVOB_OVSTATUS, OB::OVOB_OVGUID, "OnlineBookings",
           "OnlineBooking", OB::OVOB_STATUS),
        in(OR::TABLE, OR::OVOR_ID, OR::OVOR_OVSTATUS, OR::OVOR_OVGUID, "OnlineReservations",
           "OnlineReservation", OR::OVOR_STATUS),
        in(OD::TABLE, QString(), OD::OVD_OVSTATUS, OD::OVD_OVGUID, "Deletions", "Deletion"),
    };
    return entities;
}

QString FormatGuidText(const QString &text)
{
    return u'{' + text.mid(0, 8) + u'-' + text.mid(8, 4) + u'-' + text.mid(12, 4) + u'-'
           + text.mid(16, 4) + u'-' + text.mid(20, 12) + u'}';
}

QString OnvaraGuidDigits(const QString &guid)
{
    QString digits;
    for (const QChar c : guid)
        if (c != u'{' && c != u'}' && c != u'-' && !c.isSpace())
            digits += c.toUpper();
    return digits;
}

QStringList OnvaraCutGuids(const QSqlDatabase &cn)
{
    QStringList lines;
    for (const TOnvaraEntity &e : OnvaraEntities()) {
        if (!e.In)
            continue;
        const int length = OvTableDef(e.Table).Column(e.GuidColumn)->Length;
        const QString guid = QuoteIdent(cn, e.GuidColumn);
        // Only a text as long as its column can have been cut: few rows, judged here.
        TQuery q(
            cn,
            QStringLiteral("select %1 as OVID, %2 as OVGUID from %3 where length(%2) >= "
                           ":LEN order by 1")
                .arg(e.IdColumn.isEmpty() ? QStringLiteral("null") : QuoteIdent(cn, e.IdColumn),
                     guid, QuoteIdent(cn, e.Table)));
        q.SetParam(QStringLiteral("LEN"), length);
        for (q.Open(); !q.Eof(); q.Next()) {
            const QString text = q.AsString(QStringLiteral("OVGUID"));
            // Cut after white space in front: a GUID keeps its 32 digits only when whole.
            if (text.isEmpty() || !UnicodeWhiteSpace().contains(text.front())
                || OnvaraGuidDigits(text).size() >= 32)
                continue;
            lines << QStringLiteral("Onvara-Zeile %1 (%2GUID \"%3\"): eine frühere "
                                    "Programmversion hat die GUID auf %4 Zeichen gekürzt "
                                    "gespeichert; der Abgleich findet die Zeile darunter nicht "
                                    "wieder. Bitte wenden Sie sich an den Betreiber des "
                                    "Onvara-Portals.")
                         .arg(e.Table,
                              e.IdColumn.isEmpty()
                                  ? QString()
                                  : QStringLiteral("%1 %2, ").arg(
                                      e.IdColumn, q.AsString(QStringLiteral("OVID"))),
                              UnicodeTrimmed(text))
                         .arg(length);
        }
    }
    return lines;
}

QUrl OnvaraUrl(const TOnvaraConfig &config)
{
    const QString scheme = config.SSL ? QStringLiteral("https://") : QStringLiteral("http://");
    return QUrl(scheme + config.Host.trimmed() + config.Path.trimmed(), QUrl::StrictMode);
}

TOnvaraSync::TOnvaraSync(const QSqlDatabase &cn, const TOnvaraConfig &config)
    : m_cn(cn), m_config(config)
{
}

QByteArray TOnvaraSync::BuildRequest()
{
    m_sentBack.clear();
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Quendel"));
    xml.writeStartElement(QStringLiteral("Set"));
    xml.writeTextElement(QStringLiteral("Type"), QStringLiteral("Onvara"));
    xml.writeTextElement(QStringLiteral("Version"), QStringLiteral("2.0"));
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Account"));
    xml.writeTextElement(QStringLiteral("User"), m_config.User.trimmed());
    xml.writeTextElement(QStringLiteral("Pwd"), m_config.Pwd.trimmed());
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Data"));
    int left = OnvaraMaxRows;
    for (const TOnvaraEntity &e : OnvaraEntities()) {
        xml.writeStartElement(e.Group);
        if (e.Row.isEmpty()) {
            xml.writeEndElement();
            continue;
        }
        // At most what is left of the request's rows, read in sending order by the status and id
        // index, so that a large backlog costs each run the same.
        QString sql;
        QList<int> statuses;
        if (!e.In) {
            sql = QStringLiteral("select * from %1 where %2 = :STATUS order by %3 limit :LEFT")
                      .arg(e.Table, e.StatusColumn, e.IdColumn);
            statuses = {1, 2};
        } else if (!e.IdColumn.isEmpty()) {
            sql = QStringLiteral("select * from %1 where %2 = :STATUS order by %3 limit :LEFT")
                      .arg(e.Table, e.StatusColumn, e.IdColumn);
            statuses = {2};
        } else {
            sql = QStringLiteral("select * from %1 order by %2 limit :LEFT")
                      .arg(e.Table, e.GuidColumn);
            statuses = {-1}; // every row
        }
        TQuery q(m_cn, sql);
        const TTableDef &def = OvTableDef(e.Table);
        const bool plain = e.IdColumn.isEmpty();
        for (int status : statuses) {
            if (status >= 0)
                q.SetParam(QStringLiteral("STATUS"), status);
            q.SetParam(QStringLiteral("LEFT"), left);
            q.Open();
            for (; !q.Eof() && left > 0; q.Next(), --left) {
                xml.writeStartElement(e.Row);
                if (!e.DecisionColumn.isEmpty())
                    m_sentBack.insert(e.Table + u'|'
                                      + OnvaraGuidDigits(q.AsString(e.GuidColumn)));
                for (const TColumnDef &c : def.Columns) {
                    const QVariant v = q.FieldByName(c.Name);
                    xml.writeTextElement(c.Name, OvIsMoment(c.Type) && !plain ? OvMomentText(v)
                                                                                 : OvPlainText(v));
                }
                xml.writeEndElement();
            }
            q.Close();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement(); // Data
    xml.writeEndElement(); // Quendel
    xml.writeEndDocument();
    return out;
}

QByteArray TOnvaraSync::Post(const QByteArray &request) const
{
    // The answer's data come in on the worker's own event loop, and so does the cancel.
    return OvOffWindowThread(Progress, [&] { return PostHere(request); });
}

QByteArray TOnvaraSync::PostHere(const QByteArray &request) const
{
    const QUrl url = OnvaraUrl(m_config);
    if (m_config.Host.trimmed().isEmpty())
        throw EGastrionError(QStringLiteral("Bitte tragen Sie den Onvara-Host ein."));
    if (!url.isValid())
        throw EGastrionError(
            QStringLiteral("Die Onvara-Adresse \"%1\" ist ungültig.").arg(url.toString()));
    QNetworkAccessManager nam;
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/xml"));
    // No answer data for this long ends the run: a silent portal must not hold the program.
    req.setTransferTimeout(TimeoutSeconds * 1000);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    TPartnerAnswerBody::Prepare(req);
    std::unique_ptr<QNetworkReply> reply(nam.post(req, request));
    TPartnerAnswerBody body(reply.get());
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Connect and answer together: a portal that drips its answer ends the run as well.
    QTimer overall;
    overall.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&overall, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    overall.start(2 * TimeoutSeconds * 1000);
    QTimer watch;
    if (Progress) {
        Progress->Enter(TOnvaraProgress::Sending);
        QObject::connect(
            reply.get(), &QNetworkReply::downloadProgress, &loop,
            [this](qint64 received, qint64 total) { Progress->SetReceived(received, total); });
        // Asked from the window's thread: the reply is this thread's to abort.
        QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
            if (Progress->Cancelled())
                reply->abort();
        });
        watch.start(20);
    }
    if (!reply->isFinished())
        loop.exec(OvWaitFlags(Progress));
    if (Progress)
        Progress->Check();
    const QString host = url.host();
    if (body.TooLarge())
        OvRefuse(PartnerAnswerTooLargeText(OvAnswerOf(), OvAnswerWayOut()));
    if (body.UnpackFailed())
        OvRefuse(PartnerAnswerUnpackFailedText(OvAnswerOf(), OvAnswerWayOut()));
    if (timedOut || reply->error() == QNetworkReply::TimeoutError
        || reply->error() == QNetworkReply::OperationCanceledError)
        throw EGastrionError(
            QStringLiteral("Das Onvara-Portal %1 hat nicht innerhalb von %2 Sekunden geantwortet.")
                .arg(host)
                .arg(TimeoutSeconds));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0)
        throw EGastrionError(QStringLiteral("Keine Verbindung zum Onvara-Portal %1: %2")
                                 .arg(host, reply->errorString()));
    if (status < 200 || status > 299)
        throw EGastrionError(
            QStringLiteral("Das Onvara-Portal %1 antwortet mit dem HTTP-Status %2.")
                .arg(host)
                .arg(status));
    return body.Take();
}

namespace {

// What storing an answer's rows reads and reports.
struct TOvStore
{
    const QSet<QString> &SentBack;
    QStringList &Skipped;
    QStringList &Notes;
    TOnvaraProgress *Progress = nullptr;

    // Throws once the run is cancelled, which rolls the store back.
    void NextRow() const
    {
        if (Progress)
            Progress->NextRow();
    }
};

// The answer's data, or null when its type, version, user or password is not this portal's
// account.
const TOvNode *OvAccountData(const TOvNode &root, const TOnvaraConfig &config)
{
    const TOvNode &set = OvRequired(root.Child(0), root);
    const TOvNode &account = OvRequired(root.Child(1), root);
    const TOvNode &data = OvRequired(root.Child(2), root);
    if (OvRequired(set.Child(0), root).Text.trimmed() != u"Onvara"
        || OvRequired(set.Child(1), root).Text.trimmed() != u"2.0"
        || OvRequired(account.Child(0), root).Text.trimmed() != config.User.trimmed()
        || OvRequired(account.Child(1), root).Text.trimmed() != config.Pwd.trimmed())
        return nullptr;
    return &data;
}

// The spellings in which the portal or an earlier build may have stored a GUID, without
// their surrounding white space (the trimmed index compares without it and regardless of
// case): the text as sent first, its digits bare and in braces, and a GUID's 32 digits with
// dashes, bare and in braces.
QStringList OvGuidSpellings(const QString &trimmed, const QString &digits)
{
    QStringList out {trimmed, digits, u'{' + digits + u'}'};
    if (digits.size() == 32) {
        const QString dashed = FormatGuidText(digits).mid(1, 36);
        out << dashed << u'{' + dashed + u'}';
    }
    out.removeDuplicates();
    return out;
}

// The stored spellings of an incoming table's GUIDs by their digits, for the GUIDs of one
// group of an answer: the portal spells a GUID in braces or without, with or without dashes,
// in any case and with white space, so a row is known by its digits. The rows are found
// through the index on the trimmed GUID, a batch of spellings per statement, so that an answer
// reads in proportion to its own rows; each statement of a row then finds it by its stored
// text through the GUID column's index.
class TOvStoredGuids
{
public:
    // Spellings bound per look-up; a short last batch repeats its last spelling, so that one
    // prepared statement serves every batch.
    static constexpr int kBatch = 30;

    // The GUIDs of the group as sent, without their surrounding white space.
    TOvStoredGuids(const QSqlDatabase &cn, const TOnvaraEntity &e, const QStringList &guids,
                   const TOvStore &a)
        : m_cn(cn), m_entity(e), m_store(a)
    {
        if (guids.isEmpty())
            return;
        // A row sent again is mostly stored as the portal spells it now: the other spellings
        // are looked up only for the GUIDs not found so.
        Lookup(guids);
        QStringList others;
        for (const QString &guid : guids) {
            const QString digits = OnvaraGuidDigits(guid);
            if (!m_texts.contains(digits))
                others << OvGuidSpellings(guid, digits).mid(1);
        }
        Lookup(others);
    }
    // The stored spellings of these digits; empty when no row holds them.
    QStringList Of(const QString &digits) const { return m_texts.value(digits); }
    void Add(const QString &digits, const QString &text)
    {
        QStringList &texts = m_texts[digits];
        if (!texts.contains(text, Qt::CaseInsensitive))
            texts << text;
    }
    void Remove(const QString &digits) { m_texts.remove(digits); }

private:
    void Lookup(const QStringList &spellings)
    {
        if (spellings.isEmpty())
            return;
        if (!m_query) {
            QStringList params;
            for (int i = 0; i < kBatch; ++i)
                params << QStringLiteral(":G%1").arg(i);
            const QString guid = QuoteIdent(m_cn, m_entity.GuidColumn);
            m_query = std::make_unique<TQuery>(
                m_cn,
                QStringLiteral("select %1 as OVGUID from %2 where %3 in (%4)")
                    .arg(guid, QuoteIdent(m_cn, m_entity.Table),
                         TSchema::TrimmedSql(DbKindOf(m_cn), guid),
                         params.join(QStringLiteral(", "))));
        }
        TQuery &q = *m_query;
        for (qsizetype from = 0; from < spellings.size(); from += kBatch) {
            // A large answer looks up for a while: a cancel ends it here too.
            if (m_store.Progress)
                m_store.Progress->Check();
            for (int i = 0; i < kBatch; ++i)
                q.SetParam(QStringLiteral("G%1").arg(i),
                           spellings[std::min(from + i, spellings.size() - 1)]);
            // Spellings that differ in case only are one: the column compares without regard
            // to case, as the statements do.
            for (q.Open(); !q.Eof(); q.Next()) {
                const QString text = q.AsString(QStringLiteral("OVGUID"));
                if (!text.isNull())
                    Add(OnvaraGuidDigits(text), text);
            }
            q.Close();
        }
    }

    QSqlDatabase m_cn;
    const TOnvaraEntity &m_entity;
    const TOvStore &m_store;
    std::unique_ptr<TQuery> m_query;
    QHash<QString, QStringList> m_texts;
};

// A row's GUID as the group stores it: without its surrounding white space; null when the
// row has none.
QString OvRowGuid(const TOvNode &row, const TOnvaraEntity &e)
{
    const TOvNode *node = row.Named(e.GuidColumn);
    return node ? UnicodeTrimmed(node->Text) : QString();
}

// Stores the groups of an answer's data in one transaction on cn.
void OvStoreData(const TOvNode &data, const QSqlDatabase &cn, const TOvStore &a)
{
    TTransaction trans(cn);
    const auto &entities = OnvaraEntities();
    for (size_t n = 0; n < data.Children.size(); ++n) {
        if (n >= entities.size()) {
            qCWarning(lcOnvara) << "answer group beyond the shared tables skipped:"
                                << data.Children[n].Name;
            continue;
        }
        const TOnvaraEntity &e = entities[n];
        const TTableDef &def = OvTableDef(e.Table);
        const QString table = QuoteIdent(cn, e.Table);
        const QString status = QuoteIdent(cn, e.StatusColumn);
        // A row is found by its digits, then by its stored text (TOvStoredGuids).
        const QString where
            = QStringLiteral(" where %1 = :OVGUID").arg(QuoteIdent(cn, e.GuidColumn));
        const int guidLength = def.Column(e.GuidColumn)->Length;
        std::optional<TOvStoredGuids> guids;
        if (e.In) {
            QStringList sent;
            for (const TOvNode &row : data.Children[n].Children) {
                const QString guid = OvRowGuid(row, e);
                if (!guid.isEmpty() && (guidLength <= 0 || guid.size() <= guidLength))
                    sent << guid;
            }
            guids.emplace(cn, e, sent, a);
        }
        // Prepared once for the group: a large answer runs them for thousands of rows.
        TQuery ack(cn), local(cn), del(cn), w(cn);
        if (!e.In)
            ack.SetSQL(QStringLiteral("update %1 set %2 = 0 where %3 = :ID")
                           .arg(table, status, QuoteIdent(cn, e.IdColumn)));
        else if (!e.DecisionColumn.isEmpty())
            local.SetSQL(QStringLiteral("select %1, %2 from %3")
                             .arg(QuoteIdent(cn, e.DecisionColumn), status, table)
                         + where);
        else if (e.IdColumn.isEmpty())
            del.SetSQL(QStringLiteral("delete from %1").arg(table) + where);
        // Said once per group: a line per row would flood the log with a large answer.
        qsizetype withoutGuid = 0;
        for (const TOvNode &row : data.Children[n].Children) {
            a.NextRow();
            if (!e.In) {
                const TOvNode *id = row.Named(e.IdColumn);
                if (!id)
                    continue; // not acknowledged: the row stays waiting
                ack.SetParam(QStringLiteral("ID"), OvColumnValue(*def.Column(e.IdColumn), id->Text));
                ack.ExecSQL();
                continue;
            }
            const QString guid = OvRowGuid(row, e);
            if (guid.isEmpty()) {
                ++withoutGuid;
                continue;
            }
            if (guidLength > 0 && guid.size() > guidLength) {
                // Cut, it would be another GUID, under which the row's id is stored again at
                // the next answer: the row is refused, the others are stored.
                const TOvNode *id = e.IdColumn.isEmpty() ? nullptr : row.Named(e.IdColumn);
                a.Notes << QStringLiteral(
                               "Das Onvara-Portal sendet eine Zeile für %1 (%2GUID \"%3\") mit "
                               "einer GUID von %4 Zeichen, die Spalte %5 fasst %6; die Zeile "
                               "wurde nicht gespeichert.")
                               .arg(e.Table,
                                    id ? QStringLiteral("%1 %2, ").arg(e.IdColumn,
                                                                       id->Text.trimmed())
                                       : QString(),
                                    PartnerAnswerRootShown(guid))
                               .arg(guid.size())
                               .arg(e.GuidColumn)
                               .arg(guidLength);
                qCWarning(lcOnvara).noquote() << a.Notes.last();
                continue;
            }
            const QString digits = OnvaraGuidDigits(guid);
            // Rarely more than one: rows an older build stored in several spellings.
            const QStringList storedAs = guids->Of(digits);
            const qsizetype stored = storedAs.size();
            const auto bindGuid = [](TQuery &q, const QString &text) {
                q.SetParam(QStringLiteral("OVGUID"), text);
            };

            // A row taken over or refused here keeps that decision, and stays waiting to be
            // sent back until the portal answers a request that carried it. A row not decided
            // yet is the portal's: it takes the newer data and stays open; one an older build
            // put in step takes the portal's status, as a new row does.
            bool keepDecision = false, keepWaiting = false, undecided = false, takeStatus = false;
            if (stored > 0 && !e.DecisionColumn.isEmpty()) {
                bindGuid(local, storedAs.first());
                local.Open();
                keepDecision = !local.Eof() && local.AsInteger(e.DecisionColumn) != 0;
                undecided = !local.Eof() && !keepDecision;
                takeStatus = undecided && local.AsInteger(e.StatusColumn) == 0;
                keepWaiting = !local.Eof() && local.AsInteger(e.StatusColumn) == 2
                    && !a.SentBack.contains(e.Table + u'|' + digits);
                local.Close();
            }

            const bool deletions = e.IdColumn.isEmpty();
            if (stored > 0 && deletions) {
                const TOvNode *st = row.Named(e.StatusColumn);
                if (st && st->Text.trimmed() == u"0") {
                    for (const QString &text : storedAs) {
                        bindGuid(del, text);
                        del.ExecSQL();
                    }
                    guids->Remove(digits);
                }
                continue;
            }
            // Only the table's own columns are written; any other element is left out.
            QStringList columns;
            QList<QVariant> values;
            for (const TOvNode &c : row.Children) {
                const TColumnDef *col = def.Column(c.Name);
                if (!col || columns.contains(col->Name, Qt::CaseInsensitive)) {
                    a.Skipped << c.Name;
                    qCWarning(lcOnvara) << "answer element is no column of" << e.Table
                                        << "and is skipped:" << c.Name;
                    continue;
                }
                if (stored > 0
                    && ((!takeStatus && col->Name.compare(e.StatusColumn, Qt::CaseInsensitive) == 0)
                        || col->Name.compare(e.GuidColumn, Qt::CaseInsensitive) == 0
                        || (keepDecision
                            && col->Name.compare(e.DecisionColumn, Qt::CaseInsensitive) == 0)))
                    continue;
                columns << col->Name;
                if (col->Name.compare(e.GuidColumn, Qt::CaseInsensitive) == 0) {
                    values << guid;
                    continue;
                }
                QVariant value = OvColumnValue(*col, c.Text);
                if (OvIsTextColumn(col->Type) && col->Length > 0
                    && value.toString().size() > col->Length) {
                    // Too long for its column: cut, with a note, rather than refuse the answer.
                    a.Notes << OnlineCutNote(QStringLiteral("Onvara %1 %2").arg(e.Table, guid),
                                             col->Name, col->Length);
                    qCWarning(lcOnvara) << a.Notes.last();
                    value = value.toString().left(col->Length);
                }
                values << value;
            }
            QStringList params;
            for (int i = 0; i < columns.size(); ++i)
                params << QStringLiteral(":P%1").arg(i);
            if (stored == 0) {
                QStringList quoted;
                for (const QString &c : columns)
                    quoted << QuoteIdent(cn, c);
                w.SetSQL(QStringLiteral("insert into %1 (%2) values (%3)")
                             .arg(table, quoted.join(QStringLiteral(", ")),
                                  params.join(QStringLiteral(", "))));
            } else {
                // An updated row is in step with the portal, unless the portal has yet to
                // learn of it or reception has yet to decide on it.
                QStringList sets;
                for (int i = 0; i < columns.size(); ++i)
                    sets << QuoteIdent(cn, columns[i]) + QStringLiteral(" = ") + params[i];
                if (!keepWaiting && !undecided)
                    sets << status + QStringLiteral(" = 0");
                if (sets.isEmpty())
                    continue;
                w.SetSQL(QStringLiteral("update %1 set %2").arg(table, sets.join(u", ")) + where);
            }
            for (int i = 0; i < values.size(); ++i)
                w.SetParam(params[i].mid(1), values[i]);
            try {
                if (stored == 0) {
                    w.ExecSQL();
                    guids->Add(digits, guid);
                }
                for (const QString &text : storedAs) {
                    bindGuid(w, text);
                    w.ExecSQL();
                }
            } catch (const EDatabaseError &err) {
                const TOvNode *id = e.IdColumn.isEmpty() ? nullptr : row.Named(e.IdColumn);
                throw EGastrionError(
                    QStringLiteral("Das Onvara-Portal sendet eine Zeile für %1 (%2GUID %3), "
                                   "die nicht gespeichert werden kann: %4")
                        .arg(e.Table,
                             id ? QStringLiteral("%1 %2, ").arg(e.IdColumn, id->Text.trimmed())
                                : QString(),
                             guid, err.Message()));
            }
        }
        if (withoutGuid > 0)
            qCWarning(lcOnvara) << withoutGuid << "rows without GUID skipped in" << e.Table;
    }
    trans.Commit();
}

// Stores the data, telling the run's progress how many rows there are and when they are in.
void OvStoreReported(const TOvNode &data, const QSqlDatabase &cn, const TOvStore &a)
{
    if (a.Progress) {
        qint64 rows = 0;
        for (size_t n = 0; n < data.Children.size() && n < OnvaraEntities().size(); ++n)
            rows += qint64(data.Children[n].Children.size());
        a.Progress->SetRows(rows);
        a.Progress->Enter(TOnvaraProgress::Storing);
    }
    OvStoreData(data, cn, a);
    if (a.Progress)
        a.Progress->Enter(TOnvaraProgress::Stored);
}

} // namespace

bool TOnvaraSync::ApplyAnswer(const QByteArray &answer)
{
    m_skipped.clear();
    m_notes.clear();
    const TOvStore store {m_sentBack, m_skipped, m_notes, Progress};
    // Rows of a transaction open on the connection are seen only on that connection.
    if (!OvOnWindowThread() || DbInTransaction(m_cn)) {
        const TOvNode root
            = OvOffWindowThread(Progress, [&] { return OvParseAnswer(answer, Progress); });
        const TOvNode *data = OvAccountData(root, m_config);
        if (data)
            OvStoreReported(*data, m_cn, store);
        return data != nullptr;
    }
    // Storing a large answer would hold the window for seconds too: the worker stores it on a
    // connection of its own (SQLite waits for the window's writes by its busy timeout) and
    // frees the tree there.
    return OvOffWindowThread(Progress, [&] {
        const TOvNode root = OvParseAnswer(answer, Progress);
        const TOvNode *data = OvAccountData(root, m_config);
        if (!data)
            return false;
        static std::atomic<int> runs {0};
        struct TOwn
        {
            QString Name;
            ~TOwn() { CloseDatabase(Name); }
        } own {QStringLiteral("onvara-answer-%1").arg(++runs)};
        OvStoreReported(*data, CloneDatabase(m_cn, own.Name), store);
        return true;
    });
}

TOnvaraSync::TResult TOnvaraSync::Run()
{
    TResult r;
    r.Request = BuildRequest();
    r.Answer = Post(r.Request);
    r.Accepted = ApplyAnswer(r.Answer);
    return r;
}

namespace {

std::function<void(const TOnvaraProgress &)> &OvStepHook()
{
    static std::function<void(const TOnvaraProgress &)> hook;
    return hook;
}

// A size as the window shows it: kilobytes below a megabyte, megabytes with one decimal.
QString OvSizeText(qint64 bytes)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    constexpr qint64 mb = 1024 * 1024;
    if (bytes < mb)
        return QStringLiteral("%1 KB").arg(german.toString((bytes + 1023) / 1024));
    return QStringLiteral("%1 MB").arg(german.toString(double(bytes) / mb, 'f', 1));
}

} // namespace

void SetOnvaraStepHook(std::function<void(const TOnvaraProgress &)> hook)
{
    OvStepHook() = std::move(hook);
}

void OnvaraOffWindowThread(TOnvaraProgress *progress, const std::function<void()> &work)
{
    OvOffWindowThread(progress, [&] {
        work();
        return true;
    });
}

void TOnvaraProgress::Step() const
{
    if (OvStepHook())
        OvStepHook()(*this);
}

void TOnvaraProgress::Enter(TPhase phase)
{
    m_phase = phase;
    Step();
}

void TOnvaraProgress::SetReceived(qint64 received, qint64 expected)
{
    m_received = received;
    m_expected = expected;
    if (received > 0 && m_phase == Sending)
        m_phase = Receiving;
    Step();
}

void TOnvaraProgress::SetRows(qint64 rows)
{
    m_rows = rows;
    m_stored = 0;
}

void TOnvaraProgress::NextRow()
{
    Check();
    ++m_stored;
}

void TOnvaraProgress::Check() const
{
    Step();
    if (m_cancelled)
        throw ESilentAbort();
}

QString OnvaraProgressText(const TOnvaraProgress &p)
{
    const QString run = QStringLiteral("Onvara-Abgleich: ");
    if (p.Cancelled() && p.Phase() != TOnvaraProgress::Stored)
        return run + QStringLiteral("wird abgebrochen …");
    const QLocale german(QLocale::German, QLocale::Germany);
    switch (p.Phase()) {
    case TOnvaraProgress::Sending:
        return run + QStringLiteral("Anfrage gesendet, warte auf die Antwort …");
    case TOnvaraProgress::Receiving:
        return run
            + (p.Expected() > 0 ? QStringLiteral("%1 von %2 empfangen")
                                      .arg(OvSizeText(p.Received()), OvSizeText(p.Expected()))
                                : QStringLiteral("%1 empfangen").arg(OvSizeText(p.Received())));
    case TOnvaraProgress::Reading:
        return run + QStringLiteral("Antwort wird gelesen …");
    case TOnvaraProgress::Storing:
        return run
            + QStringLiteral("%1 von %2 Zeilen gespeichert")
                  .arg(german.toString(p.RowsStored()), german.toString(p.Rows()));
    case TOnvaraProgress::Stored:
        return run + QStringLiteral("%1 Zeilen gespeichert").arg(german.toString(p.Rows()));
    }
    return run;
}
