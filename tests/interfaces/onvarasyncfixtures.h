#pragma once

// What the tests of the portal's exchange share: the portal's account and settings row, the
// groups of a request read back, answers of the portal's outline (a real-size one made once per
// program), reservations waiting for the portal, and what a run stored.

#include "booking/buchung.h"
#include "common/answerforms.h"
#include "common/bookingfixture.h"
#include "common/loopbackpeer.h"
#include "common/queryplan.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/core/silentabort.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/query.h"
#include "foundation/db/schema.h"
#include "foundation/db/statementhook.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/settings/configstatus.h"
#include "interfaces/onvara.h"
#include "interfaces/onvaraimport.h"
#include "interfaces/onvarapeer.h"
#include "interfaces/partneranswer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>

#include <atomic>

using OnvaraTest::TPortalPeer;

// A fresh database has two salutations waiting; the cases start from a portal in step.
inline const QStringList kOvSyncQuiet = {S("update ANREDE set ANR_OVSTATUS = 0")};

inline QVariant OvScalar(const QString &sql)
{
    auto q = DDBasic->NewQuery(sql);
    q->Open();
    return q->Eof() ? QVariant() : q->Field(0);
}

inline TOnvaraConfig OvAccount(const QString &host = S("portal.example"))
{
    TOnvaraConfig c;
    c.User = S(" hotel ");
    c.Pwd = S("geheim");
    c.Host = host;
    c.Path = S("/onvara/sync");
    return c;
}

// The groups of a request in order, each with the rows' values of one column.
struct TOvGroup
{
    QString Name;
    QList<QMap<QString, QString>> Rows;
};

inline QList<TOvGroup> OvGroups(const QByteArray &request)
{
    QList<TOvGroup> groups;
    QXmlStreamReader xml(request);
    int depth = 0;
    bool inData = false;
    QString column;
    while (!xml.atEnd()) {
        const auto t = xml.readNext();
        if (t == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2)
                inData = xml.name() == u"Data";
            else if (inData && depth == 3)
                groups.append(TOvGroup {xml.name().toString(), {}});
            else if (inData && depth == 4)
                groups.last().Rows.append(QMap<QString, QString>());
            else if (inData && depth == 5)
                groups.last().Rows.last()[column = xml.name().toString()];
        } else if (t == QXmlStreamReader::Characters && inData && depth == 5) {
            groups.last().Rows.last()[column] += xml.text().toString();
        } else if (t == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return groups;
}

// "Group:id,id" for every group that holds rows, by the given column per group.
inline QString OvSent(const QByteArray &request, const QMap<QString, QString> &idOf)
{
    QStringList parts;
    for (const TOvGroup &g : OvGroups(request)) {
        if (g.Rows.isEmpty())
            continue;
        QStringList ids;
        for (const auto &r : g.Rows)
            ids << r.value(idOf.value(g.Name));
        parts << g.Name + u':' + ids.join(u',');
    }
    return parts.join(u' ');
}

inline const QMap<QString, QString> kOvIds = {
    {S("Addresses"), S("ANR_ID")},       {S("Objects"), S("OBJ_ID")},
    {S("Pricerules"), S("PR_ID")},       {S("Seasons"), S("SS_NR")},
    {S("OnlineBookings"), S("OVOB_ID")}, {S("OnlineReservations"), S("OVOR_ID")},
    {S("Deletions"), S("OVD_OVGUID")},   {S("Reservations"), S("RES_ID")},
};

// An answer of the portal's outline with the given account and groups (the inner XML of "Data").
inline QByteArray OvAnswer(const QString &data, const QString &user = S("hotel"),
                           const QString &pwd = S("geheim"), const QString &type = S("Onvara"))
{
    return S("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Antwort><Set><Type>%1</Type>"
             "<Version>2.0</Version></Set><Account><User>%2</User><Pwd>%3</Pwd></Account>"
             "<Data>%4</Data></Antwort>")
        .arg(type, user, pwd, data)
        .toUtf8();
}

// Empty groups up to the n-th, then the given one: the answer is read by position.
inline QString OvAt(int n, const QString &group)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += S("<G%1/>").arg(i);
    return s + group;
}

// 999,000 empty rows of the first group behind a padding: the padding's length raises the
// allowance of elements, so that the answer passes every bound.
inline QByteArray OvPadded(const QByteArray &padding)
{
    return OvAnswer(S("<G>@</G>")).replace("@", padding + QByteArray("<R/>").repeated(999000));
}

// Shaped like a real answer of 21.5 MB and 85,024 rows.
inline QByteArray OvRealShaped()
{
    return OnvaraTest::ShapedAnswer(84000, 256);
}

// Made once for the whole program: several cases send it.
inline const QByteArray &OvRealShapedOnce()
{
    static const QByteArray answer = OvRealShaped();
    return answer;
}

// The portal's settings row, the portal at host.
inline QString OvPortalRow(const QString &host)
{
    return S("insert into ONVARA (OV_Nr, OV_User, OV_Pwd, OV_Host, OV_Path, OV_Interval, "
             "OV_Active, OV_SSL) values (1, 'hotel', 'geheim', '%1', '/onvara/sync', 5, 1, 0)")
        .arg(host);
}

// Three reservations waiting for the portal, among the first acknowledged ones it acknowledges.
inline QStringList OvWaitingReservations(int acknowledged)
{
    return OnvaraTest::WaitingReservations(kOvSyncQuiet, acknowledged);
}

// What a run of ShapedAnswer(…, bookings) left: "acknowledged/guests/bookings/lines/counted".
inline QString OvStoredOf()
{
    return S("%1/%2/%3/%4/%5")
        .arg(OvScalar(S("select count(*) from RES where RES_OVSTATUS = 0")).toInt())
        .arg(OvScalar(S("select count(*) from ONVAONLKND")).toInt())
        .arg(OvScalar(S("select count(*) from ONVAONLBUCH")).toInt())
        .arg(OvScalar(S("select count(*) from ONVAONLRES")).toInt())
        .arg(AppConfig->NewOVBookings);
}

inline QStringList OvInsertAnreden(int from, int to, int status)
{
    QStringList sql;
    for (int i = from; i <= to; ++i)
        sql << S("insert into ANREDE (ANR_ID, ANR_BEZ, ANR_OVSTATUS) values (%1, 'A%1', %2)")
                   .arg(i)
                   .arg(status);
    return sql;
}
