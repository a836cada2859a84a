#include "interfaces/hotelspider/otaexchange.h"

#include "db/tables/HSRATEPLAN.h"
#include "db/tables/HSSELLABLEPRODUCT.h"
#include "db/tables/OBJTYP.h"
#include "foundation/core/datetime.h"
#include "foundation/core/xmlfault.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "interfaces/hotelspider/hshttp.h"
#include "interfaces/hotelspider/hslog.h"
#include "interfaces/hotelspider/hsstaging.h"
#include "interfaces/partneranswer.h"

#include <QDateTime>
#include <QDomDocument>
#include <QLocale>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

namespace XOT = tbl::OBJTYP;

// No OTA message nests deeper than this.
constexpr int kOtaMaxDepth = 64;

// An attribute to be written into a column: absent attributes, and numbers that are none, leave
// the column as it is.
struct THSColumnValue
{
    QString Column;
    QVariant Value;
};

void HSAddText(QList<THSColumnValue> &out, const QDomElement &e, TOtaName attr, QLatin1StringView column)
{
    if (OtaHasAttribute(e, attr))
        out.append({column, OtaAttribute(e, attr)});
}

void HSAddNumber(QList<THSColumnValue> &out, const QDomElement &e, TOtaName attr, QLatin1StringView column)
{
    if (!OtaHasAttribute(e, attr))
        return;
    bool ok = false;
    const int v = OtaAttribute(e, attr).trimmed().toInt(&ok);
    if (ok)
        out.append({column, v});
}

void HSUpdateCategory(const QString &kuerzel, const QList<THSColumnValue> &values)
{
    if (values.isEmpty())
        return;
    QStringList sets;
    for (const THSColumnValue &v : values)
        sets << QStringLiteral("%1 = :%1").arg(v.Column);
    const std::unique_ptr<TQuery> q = DDBasic->NewCommand(
        QStringLiteral("update %1 set %2 where %3 = :KEY").arg(XOT::TABLE, sets.join(u", "), XOT::OBJT_KUERZEL));
    for (const THSColumnValue &v : values)
        q->SetParam(v.Column, v.Value);
    q->SetParam(QStringLiteral("KEY"), kuerzel);
    q->ExecSQL();
}

// The categories with the column used to find them, read once per answer.
QList<QPair<QString, QString>> HSCategories(QLatin1StringView matchColumn)
{
    const std::unique_ptr<TQuery> q = DDBasic->NewQuery(
        QStringLiteral("select %1, %2 from %3 order by %1").arg(XOT::OBJT_KUERZEL, matchColumn, XOT::TABLE));
    q->Open();
    QList<QPair<QString, QString>> rows;
    for (; !q->Eof(); q->Next())
        rows.append({q->AsString(XOT::OBJT_KUERZEL), q->AsString(matchColumn)});
    q->Close();
    return rows;
}

QString HSFindCategory(const QList<QPair<QString, QString>> &rows, const QString &value)
{
    // Compared exactly, as the channel manager spells it.
    for (const auto &r : rows)
        if (r.second == value)
            return r.first;
    return {};
}

QDomElement OtaPath(QDomElement e, std::initializer_list<TOtaName> names)
{
    for (const TOtaName n : names) {
        if (e.isNull())
            return e;
        e = OtaChild(e, n);
    }
    return e;
}

QList<QDomElement> OtaChildren(const QDomElement &parent, TOtaName name)
{
    QList<QDomElement> out;
    for (QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (OtaIs(c, name))
            out << c;
    return out;
}

QString HSUrlDecoded(QString text)
{
    text.replace(u'+', u' ');
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// More elements of one parent than any real answer holds; the list of reservations is bound by
// the answer's size alone.
constexpr int kOtaMaxChildren = 2000;

// The characters a real answer holds for each element and attribute the copy keeps: 18 to 28,
// in a stay written night by night without any white space 18 or 19. The document builder's
// time and memory follow their number: beyond the floor, an answer holding one for every
// kOtaCharsPerCopiedNode characters costs it at most twice the densest real answer, while the
// raw pass's bound (PartnerAnswerCharsPerNode) lets more through (bench_partneranswer).
constexpr int kOtaCharsPerCopiedNode = 12;
constexpr int kOtaAttributedFloor = 10000;

// The writer puts a carriage return into text as it is, which the builder reads as a line feed,
// as XML reads every line end; a character reference keeps it as the whole answer reads it.
// (Attributes are written with their white space as references already.)
void OtaWriteText(QXmlStreamWriter &w, QStringView text)
{
    qsizetype from = 0;
    for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', from)) {
        w.writeCharacters(text.mid(from, cr - from).toString());
        w.writeEntityReference(QStringLiteral("#13"));
        from = cr + 1;
    }
    w.writeCharacters(text.mid(from).toString());
}

// The answer as far as the readers read it, and nothing deeper than any OTA message nests: the
// document builder takes time with the square of the depth and memory with every element and
// attribute, this copy time with the size. Elements and attributes no reader asks for are left
// out; the text within an element left out stays with its parent, so a text read is the same.
// TooDeep receives the numbers (from 1) of the reservations that lost a part. An answer the
// reader stops at, or one with more elements in one parent, or more elements and attributes
// copied, than any real answer, gives no copy but what is wrong with it, said of subject, in
// Fault.
QByteArray OtaShallowCopy(const QByteArray &body, QSet<int> *tooDeep, const QString &subject,
                          QString *fault)
{
    const QSet<QStringView> &names = OtaReadNames();
    QXmlStreamReader in(body);
    QByteArray out;
    out.reserve(body.size());
    QXmlStreamWriter w(&out);
    int depth = 0, reservation = 0, inReservation = 0, lists = 0;
    const qint64 nodeBound
        = qMax<qint64>(kOtaAttributedFloor, body.size() / kOtaCharsPerCopiedNode);
    // The elements and attributes copied.
    qint64 nodes = 0;
    // Depth of the outermost element left out, 0 while none is.
    int leftOut = 0;
    bool seen = false;
    // The count of elements copied into each open element copied.
    QList<int> children;
    while (!in.atEnd()) {
        const QXmlStreamReader::TokenType t = in.readNext();
        if (t == QXmlStreamReader::StartElement) {
            seen = true;
            ++depth;
            if (depth > kOtaMaxDepth) {
                if (inReservation && tooDeep)
                    tooDeep->insert(inReservation);
                // The text of a part cut for its depth is not read either.
                in.skipCurrentElement();
                --depth;
                continue;
            }
            // The reservations are read from the first list only.
            if (depth == 2 && in.name() == u"HotelReservations")
                ++lists;
            else if (depth == 2)
                lists += lists > 0 ? 1 : 0;
            if (depth == 3 && lists == 1 && in.name() == u"HotelReservation")
                inReservation = ++reservation;
            if (leftOut)
                continue;
            if (depth > 1 && !names.contains(in.name())) {
                leftOut = depth;
                continue;
            }
            if (!children.isEmpty() && ++children.last() > kOtaMaxChildren
                && !(depth == 3 && inReservation)) {
                const QLocale german(QLocale::German, QLocale::Germany);
                *fault = QStringLiteral("%1 enthält in Zeile %2 mehr als %3 Elemente in einem "
                                        "Element, mehr als jede echte Antwort")
                             .arg(subject)
                             .arg(in.lineNumber())
                             .arg(german.toString(kOtaMaxChildren));
                return {};
            }
            children.append(0);
            w.writeStartElement(in.namespaceUri().toString(), in.name().toString());
            for (const QXmlStreamNamespaceDeclaration &d : in.namespaceDeclarations())
                w.writeNamespace(d.namespaceUri().toString(), d.prefix().toString());
            ++nodes;
            for (const QXmlStreamAttribute &a : in.attributes())
                if (names.contains(a.name())) {
                    w.writeAttribute(a);
                    ++nodes;
                }
            if (nodes > nodeBound) {
                *fault = QStringLiteral("%1 enthält für ihre Länge weit mehr Elemente und "
                                        "Attribute als eine echte Antwort und wurde nicht gelesen")
                             .arg(subject);
                return {};
            }
            continue;
        }
        if (t == QXmlStreamReader::EndElement) {
            if (depth == 3)
                inReservation = 0;
            const bool copied = !leftOut;
            if (leftOut == depth)
                leftOut = 0;
            --depth;
            if (!copied)
                continue;
            children.removeLast();
        }
        // The builder drops text of white space alone (by QString's rule, a reference to one
        // included), as the whole tree does; written beside the text of a part left out, it would
        // join that.
        if (t == QXmlStreamReader::Characters
            && (in.isWhitespace() || (!in.isCDATA() && in.text().trimmed().isEmpty())))
            continue;
        if (leftOut) {
            if (t == QXmlStreamReader::Characters)
                OtaWriteText(w, in.text());
            continue;
        }
        if (t == QXmlStreamReader::Comment || t == QXmlStreamReader::ProcessingInstruction)
            continue;
        if (t == QXmlStreamReader::Characters && !in.isCDATA())
            OtaWriteText(w, in.text());
        else if (t != QXmlStreamReader::Invalid)
            w.writeCurrentToken(in);
    }
    if (in.hasError()) {
        *fault = XmlFaultText(subject, in, seen, body);
        return {};
    }
    return out;
}

// The channel manager sends what the request's period holds.
QString HSAnswerWayOut()
{
    return QStringLiteral("Bitte wählen Sie in der Hotel-Spider Konfiguration ein späteres Datum "
                          "bei \"beginnend ab dem\" oder einen kürzeren \"Zeitraum\" und "
                          "übertragen Sie erneut.");
}

// An answer in a form the program does not read comes the same for any period.
QString HSAnswerFormWayOut()
{
    return QStringLiteral("Bitte wenden Sie sich an den Channel-Manager.");
}

QString HSAnswerOf()
{
    return QStringLiteral("Die Antwort des Channel-Managers");
}

// An answer whose root is no OTA message (a server's or a proxy's own document), naming the
// root as PartnerAnswerRootShown shows it.
QString HSForeignRootText(const QString &root)
{
    const QString shown = PartnerAnswerRootShown(root);
    if (shown.isEmpty())
        return QStringLiteral("%1 ist keine OTA-Nachricht").arg(HSAnswerOf());
    return QStringLiteral("%1 ist keine OTA-Nachricht (Wurzelelement \"%2\")")
        .arg(HSAnswerOf(), shown);
}

// Passed is true for an answer the raw pass has let through already (PostLogged's).
QDomElement OtaParseAnswer(const QByteArray &answer, bool passed, QDomDocument &doc, QString &error,
                           QSet<int> *tooDeep = nullptr)
{
    if (!passed)
        error = PartnerAnswerRefusal(answer, HSAnswerOf(), HSAnswerWayOut(), HSAnswerFormWayOut(),
                                     PartnerAnswerAnyElements);
    if (!error.isEmpty())
        return {};
    QString fault;
    const QByteArray body = OtaShallowCopy(answer, tooDeep, HSAnswerOf(), &fault);
    // The builder reads as the copy's reader did: a fault is found by that first.
    int line = 0;
    if (fault.isEmpty() && !doc.setContent(body, true, nullptr, &line))
        fault = QStringLiteral("%1 ist kein gültiges XML (Zeile %2)").arg(HSAnswerOf()).arg(line);
    if (fault.isEmpty() && !OtaName(doc.documentElement()).startsWith(u"OTA_"))
        fault = HSForeignRootText(OtaName(doc.documentElement()));
    if (!fault.isEmpty()) {
        error = fault + QStringLiteral("; es wurde nichts übernommen. ") + HSAnswerFormWayOut();
        return {};
    }
    return doc.documentElement();
}

} // namespace

const QSet<QStringView> &OtaReadNames()
{
    static const QStringList texts = [] {
        QStringList out;
        for (const std::string_view n : OtaReadNameList)
            out << QString::fromLatin1(n.data(), qsizetype(n.size()));
        return out;
    }();
    static const QSet<QStringView> names(texts.cbegin(), texts.cend());
    return names;
}

THSExchange::THSExchange(THSExchangeSink Sink, THSEndpoints Endpoints)
    : m_sink(std::move(Sink)), m_endpoints(std::move(Endpoints))
{
}

void THSExchange::ReloadConfig()
{
    LoadHotelSpiderConfig(m_config);
}

void THSExchange::Log(const QString &text, bool always)
{
    if (always || m_config.Log)
        TXMLLogWriter::Append(HSLog::HSXMLLogPath(), text);
}

void THSExchange::Fail(const QString &why, bool V4)
{
    const QString stamp = HSLog::Stamp(TDateTime::Now());
    Log(HSLog::ProblemEntry({}, {why}, stamp), true);
    if (V4) {
        Log(HSLog::StatusEntry(stamp), true);
        HandStatus(tsUnknown);
    }
    throw EHSTransferError(why);
}

void THSExchange::RequireEndpoint(bool V4)
{
    if (!(V4 ? m_endpoints.UrlV4 : m_endpoints.UrlV3).isEmpty())
        return;
    const QString why = QStringLiteral("Keine Adresse des Channel-Managers: \"gastrion.ini\", "
                                       "Abschnitt \"%1\", Schlüssel \"%2\" ist leer.")
                            .arg(THSEndpoints::Section, V4 ? THSEndpoints::KeyV4 : THSEndpoints::KeyV3);
    Log(HSLog::ProblemEntry({}, {why}, HSLog::Stamp(TDateTime::Now())), true);
    HandStatus(tsError);
    throw EHSTransferError(why);
}

QByteArray THSExchange::PostLogged(const QString &url, const QByteArray &request,
                                   const char *userAgent, bool V4, QString &exchangeText)
{
    const THSHttpResult answer = THSHttp::Post(QUrl(url), request, QByteArray(userAgent));
    if (answer.TooLarge)
        Fail(PartnerAnswerTooLargeText(HSAnswerOf(), HSAnswerWayOut()), V4);
    if (answer.UnpackFailed)
        Fail(PartnerAnswerUnpackFailedText(HSAnswerOf(), HSAnswerWayOut()), V4);
    if (!answer.Ok)
        Fail(QStringLiteral("Anfrage an %1 fehlgeschlagen: %2").arg(url, answer.Error), V4);
    // Refused before it is written down for the log and the window, which would cost far more.
    const QString refusal = PartnerAnswerRefusal(answer.Body, HSAnswerOf(), HSAnswerWayOut(),
                                                 HSAnswerFormWayOut(), PartnerAnswerAnyElements);
    if (!refusal.isEmpty())
        Fail(refusal, V4);
    exchangeText = HSLog::ExchangeEntry(HSLog::MaskSecrets(QString::fromUtf8(request)),
                                        HSLog::MaskSecrets(QString::fromUtf8(answer.Body)),
                                        HSLog::Stamp(TDateTime::Now()));
    if (m_sink.Visual)
        m_sink.Visual(exchangeText, false);
    Log(exchangeText, false);
    return answer.Body;
}

void THSExchange::Abort(const QString &Why)
{
    Log(HSLog::ProblemEntry({}, {Why}, HSLog::Stamp(TDateTime::Now())), true);
    HandStatus(tsError);
    throw EHSTransferError(Why);
}

void THSExchange::HandStatus(THSTransStatus status)
{
    m_lastStatus = status;
    if (m_sink.Status)
        m_sink.Status(status);
}

void THSExchange::FinishTransfer()
{
    if (m_warned && m_lastStatus == tsSuccess)
        HandStatus(tsWarning);
}

void THSExchange::Warn(const QStringList &Lines)
{
    Log(HSLog::ProblemEntry(Lines, {}, HSLog::Stamp(TDateTime::Now())), true);
    m_warned = true;
    HandStatus(tsWarning);
}

THSTransStatus THSExchange::ExchangeOtaMessage(int MsgNo, const TOtaRequestData &Data,
                                               THSReadResult *Read)
{
    ReloadConfig();
    RequireEndpoint(true);
    const TOtaMessageTable &table = InitOtaMessageTable();
    const TOtaMessageRow &row = table.at(MsgNo);
    const QString url = m_endpoints.UrlV4 + row.UrlPart + u'/' + row.Release;
    const QByteArray request = BuildOtaRequest(MsgNo, m_config, Data, QDateTime::currentDateTime());
    QString exchangeText;
    const QByteArray body = PostLogged(url, request, "Dovran Hotel", true, exchangeText);
    return TakeAnswer(body, true, Data, Read, exchangeText);
}

THSTransStatus THSExchange::TakeOtaAnswer(const QByteArray &Answer, const TOtaRequestData &Data,
                                          THSReadResult *Read, const QString &ExchangeText)
{
    return TakeAnswer(Answer, false, Data, Read, ExchangeText);
}

THSTransStatus THSExchange::TakeAnswer(const QByteArray &Answer, bool Passed,
                                       const TOtaRequestData &Data, THSReadResult *Read,
                                       const QString &ExchangeText)
{
    const TOtaMessageTable &table = InitOtaMessageTable();
    QDomDocument doc;
    QString error;
    QSet<int> tooDeep;
    const QDomElement root = OtaParseAnswer(Answer, Passed, doc, error, &tooDeep);
    if (root.isNull())
        Fail(error, true);
    const TOtaJudgement judged = JudgeOtaAnswer(root, true);
    THSTransStatus status = judged.Status;
    const QString stamp = HSLog::Stamp(TDateTime::Now());
    m_answerProblems.clear();
    if (!judged.Success) {
        m_answerProblems = judged.Errors.isEmpty() ? judged.Warnings : judged.Errors;
        Log(HSLog::ProblemEntry(judged.Warnings, judged.Errors, stamp), true);
    } else {
        status = tsSuccess;
        try {
            switch (FindOtaMessage(table, QStringLiteral("Response"), judged.Root)) {
            case hsmDescriptiveInfo:
                ApplyDescriptiveInfo(root);
                break;
            case hsmRatePlan:
                ApplyRatePlans(root);
                break;
            case hsmRead: {
                THSReadResult read = ReadHSReservations(root, tooDeep);
                if (Read) {
                    Read->Reservations += std::move(read.Reservations);
                    Read->Problems += read.Problems;
                    Read->ProblemIds += read.ProblemIds;
                } else if (!read.Problems.isEmpty()) {
                    // The readable reservations are stored; the others come again unconfirmed.
                    Log(HSLog::ProblemEntry(read.Problems, {}, stamp), true);
                    status = tsWarning;
                }
                break;
            }
            case hsmResConfirm:
                try {
                    MarkHSConfirmed(Data.Confirmations);
                } catch (const std::exception &e) {
                    // Not marked: they are confirmed again by the next transfer.
                    qWarning("Confirmations not marked: %s", e.what());
                }
                break;
            case hsmPing:
                if (m_sink.Visual)
                    m_sink.Visual(ExchangeText, true);
                break;
            default:
                break;
            }
        } catch (const std::exception &e) {
            Fail(QString::fromStdString(e.what()), true);
        }
    }
    if (status == tsUnknown)
        Log(HSLog::StatusEntry(stamp), true);
    HandStatus(status);
    return status;
}

bool THSExchange::ExchangeOtaMessageV3(int MsgNo, const TListInventoryUpdate &Inventory)
{
    ReloadConfig();
    RequireEndpoint(false);
    const TOtaMessageTable &table = InitOtaMessageTableV3();
    const TOtaMessageRow &row = table.at(MsgNo);
    const QString url = m_endpoints.UrlV3 + row.UrlPart + QStringLiteral(".php");
    const QByteArray request = BuildOtaRequestV3(MsgNo, m_config, Inventory, QDateTime::currentDateTime());
    QString exchangeText;
    const QByteArray body = PostLogged(url, request, "Dovran Hotel 2012", false, exchangeText);

    QDomDocument doc;
    QString error;
    const QDomElement root = OtaParseAnswer(body, true, doc, error);
    if (root.isNull())
        throw EHSTransferError(error);
    const int answerRow = FindOtaMessage(table, QStringLiteral("Response"), OtaName(root));
    if (answerRow != hsmInvCount && answerRow != hsmResConfirm
        && !OtaIs(root.firstChildElement(), "Success")) {
        QString text = QStringLiteral("Hotel-Spider XML-Abfrage fehlerhaft!");
        for (const QString &e : JudgeOtaAnswer(root, false).Errors)
            text += u'\n' + e;
        if (m_sink.ShowError)
            m_sink.ShowError(text);
        return false;
    }
    switch (answerRow) {
    case hsmDescriptiveInfo:
        ApplyDescriptiveInfoV3(root, m_config);
        return false;
    case hsmInvCountNotif:
    case hsmResConfirm:
        return true;
    default:
        // Reservations read by version 3 are not kept: the next transfer reads them again.
        return false;
    }
}

void ApplyDescriptiveInfo(const QDomElement &Root)
{
    const QDomElement rooms = OtaPath(Root, {"HotelDescriptiveContents", "HotelDescriptiveContent",
                                          "FacilityInfo", "GuestRooms"});
    if (rooms.isNull())
        return;
    const auto categories = HSCategories(XOT::OBJT_HSID);
    TTransaction trans;
    for (const QDomElement &room : OtaChildren(rooms, "GuestRoom")) {
        const QString kuerzel = HSFindCategory(categories, OtaAttribute(room, "ID"));
        if (!OtaHasAttribute(room, "ID") || kuerzel.isEmpty())
            continue;
        QList<THSColumnValue> values;
        HSAddText(values, room, "RoomTypeName", XOT::OBJT_HSNAME);
        HSAddNumber(values, room, "Quantity", XOT::OBJT_HSQUANTITY);
        HSAddNumber(values, room, "MinOccupancy", XOT::OBJT_HSMINOCCU);
        HSAddNumber(values, room, "MaxOccupancy", XOT::OBJT_HSMAXOCCU);
        HSAddNumber(values, room, "MaxAdultOccupancy", XOT::OBJT_HSMAXADUOCCU);
        HSAddNumber(values, room, "Sort", XOT::OBJT_HSSORT);
        const QDomElement type = OtaChild(room, "TypeRoom");
        HSAddText(values, type, "Name", XOT::OBJT_HSTRNAME);
        HSAddNumber(values, type, "StandardOccupancy", XOT::OBJT_HSTRSTOCCU);
        HSUpdateCategory(kuerzel, values);
    }
    trans.Commit();
}

void ApplyDescriptiveInfoV3(const QDomElement &Root, const THotelSpiderConfig &Config)
{
    const QDomElement content = OtaPath(Root, {"HotelDescriptiveContents", "HotelDescriptiveContent"});
    if (content.isNull() || OtaAttribute(content, "HotelCode") != Config.HotelCode
        || HSUrlDecoded(OtaAttribute(content, "HotelName")) != Config.HotelName)
        return;
    const QDomElement rooms = OtaPath(content, {"FacilityInfo", "GuestRooms"});
    if (rooms.isNull())
        return;
    const auto categories = HSCategories(XOT::OBJT_HSNAME);
    TTransaction trans;
    for (const QDomElement &room : OtaChildren(rooms, "GuestRoom")) {
        const QString kuerzel = HSFindCategory(categories, OtaAttribute(room, "RoomTypeName"));
        if (!OtaHasAttribute(room, "RoomTypeName") || kuerzel.isEmpty())
            continue;
        QList<THSColumnValue> values;
        HSAddText(values, room, "ID", XOT::OBJT_HSID);
        HSAddNumber(values, room, "Quantity", XOT::OBJT_HSQUANTITY);
        HSAddNumber(values, room, "MaxOccupancy", XOT::OBJT_HSMAXOCCU);
        HSAddNumber(values, room, "MaxChildOccupancy", XOT::OBJT_HSMAXCHIOCCU);
        HSAddNumber(values, room, "MaxAdultOccupancy", XOT::OBJT_HSMAXADUOCCU);
        const QDomElement type = OtaChild(room, "TypeRoom");
        HSAddText(values, type, "Name", XOT::OBJT_HSTRNAME);
        HSAddNumber(values, type, "StandardOccupancy", XOT::OBJT_HSTRSTOCCU);
        HSUpdateCategory(kuerzel, values);
    }
    trans.Commit();
}

void UpsertHSRow(const QString &Table, const QString &KeyColumn, const QString &KeyValue,
                 const QList<QPair<QString, QVariant>> &Values)
{
    QStringList sets, columns{KeyColumn}, params{QStringLiteral(":KEY")};
    for (const auto &v : Values) {
        sets << QStringLiteral("%1 = :%1").arg(v.first);
        columns << v.first;
        params << u':' + v.first;
    }
    if (!sets.isEmpty()) {
        const std::unique_ptr<TQuery> up = DDBasic->NewCommand(
            QStringLiteral("update %1 set %2 where %3 = :KEY").arg(Table, sets.join(u", "), KeyColumn));
        up->SetParam(QStringLiteral("KEY"), KeyValue);
        for (const auto &v : Values)
            up->SetParam(v.first, v.second);
        if (up->ExecSQL() > 0)
            return;
    } else {
        const std::unique_ptr<TQuery> has = DDBasic->NewQuery(
            QStringLiteral("select 1 from %1 where %2 = :KEY").arg(Table, KeyColumn));
        has->SetParam(QStringLiteral("KEY"), KeyValue);
        has->Open();
        if (!has->Eof())
            return;
    }
    const std::unique_ptr<TQuery> ins = DDBasic->NewCommand(
        QStringLiteral("insert into %1 (%2) values (%3)").arg(Table, columns.join(u", "), params.join(u", ")));
    ins->SetParam(QStringLiteral("KEY"), KeyValue);
    for (const auto &v : Values)
        ins->SetParam(v.first, v.second);
    ins->ExecSQL();
}

void ApplyRatePlans(const QDomElement &Root)
{
    namespace RP = tbl::HSRATEPLAN;
    namespace SP = tbl::HSSELLABLEPRODUCT;
    TTransaction trans;
    for (const QDomElement &plan : OtaChildren(OtaChild(Root, "RatePlans"), "RatePlan")) {
        if (!OtaHasAttribute(plan, "RatePlanCode"))
            continue;
        const QString code = OtaAttribute(plan, "RatePlanCode");
        QList<QPair<QString, QVariant>> values;
        if (OtaHasAttribute(plan, "CurrencyCode"))
            values.append({RP::HSRP_HSCURRENCYCODE, OtaAttribute(plan, "CurrencyCode")});
        const QDomElement text = OtaPath(plan, {"Description", "Text"});
        if (!text.isNull())
            values.append({RP::HSRP_HSBEZ, text.text()});
        UpsertHSRow(RP::TABLE, RP::HSRP_HSCODE, code, values);
        for (const QDomElement &product :
             OtaChildren(OtaChild(plan, "SellableProducts"), "SellableProduct")) {
            const QDomElement id = OtaChild(product, "UniqueID");
            if (id.isNull() || !OtaHasAttribute(id, "ID"))
                continue;
            QList<QPair<QString, QVariant>> p;
            if (OtaHasAttribute(product, "InvCode"))
                p.append({SP::HSSP_HSINVCODE, OtaAttribute(product, "InvCode")});
            const QDomElement ptext = OtaPath(product, {"Description", "Text"});
            if (!ptext.isNull())
                p.append({SP::HSSP_HSBEZ, ptext.text()});
            p.append({SP::HSSP_HSRATEPLANCODE, code});
            UpsertHSRow(SP::TABLE, SP::HSSP_HSID, OtaAttribute(id, "ID"), p);
        }
    }
    trans.Commit();
}
