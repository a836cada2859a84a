#pragma once

// What the channel-manager tests share: the settings row, the offered rooms, the OTA schemas
// and statements read back as text.

#include "common/buildpaths.h"
#include "common/testdb.h"
#include "common/texts.h"
#include "foundation/core/datetime.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

namespace HSTest {

inline QString FixturePath(const QString &name)
{
    return SourceReportsDir() + S("/../tests/interfaces/hotelspider/fixtures/") + name;
}

inline QByteArray Fixture(const QString &name)
{
    QFile f(FixturePath(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", qPrintable(name));
    return f.readAll();
}

// R-1001 of the published answer (two stays: a double room 01.–03.05., a single 01.–02.05.)
// with the status and last modify stamp given; named: its global info names the guest's surname.
inline QByteArray PublishedR1001(const QByteArray &status, const QString &modified,
                                 bool named = true)
{
    const QByteArray answer = Fixture(S("resnotif_rq.xml"));
    const qsizetype from = answer.indexOf("<HotelReservation ResStatus=\"Book\"");
    const QByteArray close = "</HotelReservation>";
    const qsizetype to = answer.indexOf(close, from) + close.size();
    if (from < 0 || to < from || !answer.mid(from, to - from).contains("ID=\"R-1001\""))
        qFatal("fixture changed");
    QByteArray r = answer.mid(from, to - from);
    r.replace("ResStatus=\"Book\"", "ResStatus=\"" + status + "\"");
    r.replace("LastModifyDateTime=\"2027-04-20T09:15:00\"",
              "LastModifyDateTime=\"" + modified.toLatin1() + "\"");
    if (!named)
        r.replace("<Surname>Meier</Surname>", "<Surname></Surname>");
    return r;
}

// The rows of a statement, each row's cells joined by "|".
inline QStringList HSRows(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q = SqlRun(db, sql);
    QStringList rows;
    while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i)
            cols << q.value(i).toString();
        rows << cols.join(u'|');
    }
    return rows;
}

// The folder of the OTA schemas, from the build's folder of published formats; empty when the
// build has none.
inline QString SchemaDir()
{
    const QString formats = FormatsDir();
    return formats.isEmpty() || !QDir(formats + S("/ota")).exists() ? QString() : formats + S("/ota");
}

// What the channel manager's messages are known to lack against the published schemas: the
// requestor's Type, which the channel manager does not ask for, the header in a ping, and the
// property info of a confirmation.
inline bool IsKnownSchemaGap(const QString &line)
{
    return line.contains(S("RequestorID': The attribute 'Type' is required but missing"))
           || (line.contains(S("POS': This element is not expected"))
               && line.contains(S("EchoData")))
           || line.contains(S("ResGlobalInfo': Missing child element(s)"));
}

// xmllint's complaints about a message against the schema of its root in a release, with the
// known gaps left out. The message carries no namespace; a copy gets the schemas' one.
inline QStringList SchemaErrors(const QByteArray &message, const QString &release)
{
    const QRegularExpression rootTag(S("<([A-Za-z_]+)[\\s>/]"));
    QString text = QString::fromUtf8(message);
    const qsizetype decl = text.startsWith(S("<?xml")) ? text.indexOf(S("?>")) + 2 : 0;
    const QRegularExpressionMatch m = rootTag.match(text, decl);
    if (!m.hasMatch())
        return {S("no root element")};
    const QString root = m.captured(1);
    text.insert(m.capturedEnd(1), S(" xmlns=\"http://www.opentravel.org/OTA/2003/05\""));
    QTemporaryDir dir;
    QFile copy(dir.filePath(S("message.xml")));
    if (!copy.open(QIODevice::WriteOnly))
        return {S("cannot write the copy")};
    copy.write(text.toUtf8());
    copy.close();
    const QString schema = SchemaDir() + u'/' + release + u'/' + root + S(".xsd");
    if (!QFile::exists(schema))
        return {S("no schema ") + schema};
    QProcess lint;
    lint.start(S("xmllint"), {S("--noout"), S("--schema"), schema, copy.fileName()});
    if (!lint.waitForFinished(60000))
        return {S("xmllint did not finish")};
    QStringList errors;
    for (const QString &line : QString::fromUtf8(lint.readAllStandardError()).split(u'\n')) {
        if (line.trimmed().isEmpty() || line.endsWith(S("validates"))
            || line.endsWith(S("fails to validate")) || IsKnownSchemaGap(line))
            continue;
        errors << line;
    }
    if (lint.exitCode() != 0 && errors.isEmpty() && !lint.readAllStandardOutput().isEmpty())
        errors << S("xmllint failed");
    return errors;
}

#define SKIP_WITHOUT_SCHEMAS()                                                                     \
    do {                                                                                           \
        if (HSTest::SchemaDir().isEmpty())                                                         \
            QSKIP("the build found no folder of published formats");                                  \
    } while (false)

// Categories DZ (room type "RT-DZ", rooms 101, 102, 103), EZ ("RT-EZ", room 201; 202 not
// offered), SU (offered, no room type; room 301) and XX (not offered; room 401).
inline const QStringList kHSRooms = {
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, OBJT_HOTELSPIDER, OBJT_HSID, OBJT_HSNAME) "
      "values ('DZ', 'Doppel', 1, 'RT-DZ', 'Doppelzimmer')"),
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, OBJT_HOTELSPIDER, OBJT_HSID, OBJT_HSNAME) "
      "values ('EZ', 'Einzel', 1, 'RT-EZ', 'Einzelzimmer')"),
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, OBJT_HOTELSPIDER, OBJT_HSNAME) "
      "values ('SU', 'Suite', 1, 'Suite')"),
    S("insert into OBJTYP (OBJT_KUERZEL, OBJT_BEZ, OBJT_HOTELSPIDER, OBJT_HSID) "
      "values ('XX', 'Extra', 0, 'RT-XX')"),
    S("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_HOTELSPIDER) values (101, 1, 'DZ', 1)"),
    S("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_HOTELSPIDER) values (102, 2, 'DZ', 1)"),
    S("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_HOTELSPIDER) values (103, 3, 'DZ', 1)"),
    S("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_HOTELSPIDER) values (201, 4, 'EZ', 1)"),
    S("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_HOTELSPIDER) values (202, 5, 'EZ', 0)"),
    S("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_HOTELSPIDER) values (301, 6, 'SU', 1)"),
    S("insert into OBJEKT (OBJ_NR, OBJ_ID, OBJ_TYP, OBJ_HOTELSPIDER) values (401, 7, 'XX', 1)"),
};

// A settings row for version v with the log on.
inline QString HSSettingsRow(int version, const QString &extraColumns = QString(),
                             const QString &extraValues = QString())
{
    return S("insert into HOTELSPIDER (HS_NR, HS_VERSION, HS_HOTELCODE, HS_HOTELNAME, HS_MSGID, "
             "HS_MSGPWD, HS_LANGUAGE, HS_LOG, HS_READRES%1) values (1, %2, 'H123', 'Hotel Am See', "
             "'gastrion', 'geheim42', 'de', 1, 0%3)")
        .arg(extraColumns)
        .arg(version)
        .arg(extraValues);
}

// A reservation row written straight, alone in a booking of its own: number, room, dates,
// send state.
inline QString HSRes(int nr, int room, const QDate &von, const QDate &bis, int status,
                     int storno = 0)
{
    return S("insert into RES (RES_NR, RES_BUCHNR, RES_OBJ, RES_VON, RES_BIS, RES_HSSTATUS, "
             "RES_DATASTORNO) values (%1, %2, %3, '%4', '%5', %6, %7)")
        .arg(nr)
        .arg(90000 + nr)
        .arg(room)
        .arg(TDateTime::fromDate(von).toSqlText(), TDateTime::fromDate(bis).toSqlText())
        .arg(status)
        .arg(storno);
}

} // namespace HSTest
