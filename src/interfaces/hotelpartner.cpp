#include "interfaces/hotelpartner.h"

#include "db/tables/HOTELPARTNER.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/OBJTYP.h"
#include "db/tables/RES.h"
#include "foundation/core/ansitext.h"
#include "foundation/core/datetime.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/dm.h"
#include "foundation/db/indexhint.h"
#include "foundation/db/query.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "interfaces/hpftp.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QThread>

namespace {

namespace HP = tbl::HOTELPARTNER;

bool s_hpFailing = false;
// An upload is waited for; a timer tick meanwhile is passed over.
bool s_hpUploading = false;

// The transfer runs on a thread of its own. The main thread waits for it in an event loop that
// keeps the windows painted and takes no input, as long as libcurl's limits let the transfer
// run (HpFtpStallSeconds without progress, HpFtpMaxSeconds in all).
THpFtpResult HpStoreOffMainThread(const THotelPartnerConfig &config, const QByteArray &file,
                                  const QString &caFile)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return HpFtpStoreFile(config, HotelPartnerFileName, file, caFile);
    THpFtpResult result;
    std::unique_ptr<QThread> worker(QThread::create([&result, config, file, caFile] {
        result = HpFtpStoreFile(config, HotelPartnerFileName, file, caFile);
    }));
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    s_hpUploading = true;
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    s_hpUploading = false;
    return result;
}

struct THpCategory
{
    QString Key;
    int Rooms = 0;
    std::vector<int> Taken; // reservations per day column
};

} // namespace

THotelPartnerConfig ReadHotelPartnerConfig(const QSqlDatabase &cn)
{
    THotelPartnerConfig c;
    TQuery q(cn, QStringLiteral("select * from %1 order by %2 limit 1").arg(HP::TABLE, HP::HP_Nr));
    q.Open();
    if (q.Eof())
        return c;
    c.Nr = q.AsInteger(HP::HP_Nr);
    c.Mandant = q.AsInteger(HP::HP_Mandant);
    c.User = q.AsString(HP::HP_User);
    c.Pwd = q.AsString(HP::HP_Pwd);
    c.Host = q.AsString(HP::HP_Host);
    c.Path = q.AsString(HP::HP_Path);
    c.Interval = q.AsInteger(HP::HP_Interval);
    c.Active = q.AsInteger(HP::HP_Active) != 0;
    c.SSL = q.AsInteger(HP::HP_SSL) != 0;
    return c;
}

void LoadHotelPartnerConfig()
{
    if (AppConfig && AppConfig->HotelPartner && DM)
        *AppConfig->HotelPartner = ReadHotelPartnerConfig(DM->cnMain());
}

QByteArray HotelPartnerExport(const QSqlDatabase &cn, const QDate &today)
{
    namespace O = tbl::OBJEKT;
    namespace T = tbl::OBJTYP;
    namespace R = tbl::RES;

    std::vector<THpCategory> cats;
    // A key as the reservations spell it -> its category, -1 for one not flagged.
    QHash<QString, qsizetype> byKey;
    {
        TQuery q(cn, QStringLiteral("select %1, count(*) as OBJANZAHL from %2 join %3 on %1 = %4 "
                                    "where %5 = 1 group by %1 order by %1")
                         .arg(O::OBJ_TYP, O::TABLE, T::TABLE, T::OBJT_KUERZEL,
                              T::OBJT_HOTELPARTNER));
        for (q.Open(); !q.Eof(); q.Next()) {
            THpCategory c;
            c.Key = q.AsString(O::OBJ_TYP);
            c.Rooms = q.AsInteger(QStringLiteral("OBJANZAHL"));
            c.Taken.assign(HotelPartnerDays, 0);
            byKey.insert(c.Key, qsizetype(cats.size()));
            cats.push_back(std::move(c));
        }
    }
    // Keys compare without regard to case, as the database compares them; each spelling is
    // looked up once.
    const auto categoryOf = [&](const QString &key) -> THpCategory * {
        auto it = byKey.constFind(key);
        if (it == byKey.cend()) {
            const QString upper = UnicodeUpper(key);
            qsizetype found = -1;
            for (size_t i = 0; i < cats.size() && found < 0; ++i)
                if (UnicodeUpper(cats[i].Key) == upper)
                    found = qsizetype(i);
            it = byKey.insert(key, found);
        }
        return *it < 0 ? nullptr : &cats[size_t(*it)];
    };

    const TDateTime first = TDateTime::fromDate(today);
    const TDateTime end = first.addDays(HotelPartnerDays);
    if (!cats.empty()) {
        // Every reservation that holds a night of the period, with or without a room; those of
        // categories not flagged are passed over here, which costs less than a join that makes
        // the database fetch each reservation through the category's index.
        TQuery q(cn, QStringLiteral("select %1, %2, %3 from %4 where %5 <> 1 and %6%2 < :BIS and %3 > :VON")
                         .arg(R::RES_OBJTYP, R::RES_VON, R::RES_BIS, R::TABLE, R::RES_DATASTORNO,
                              SqliteIndexOff(cn)));
        q.SetParam(QStringLiteral("VON"), QVariant::fromValue(first));
        q.SetParam(QStringLiteral("BIS"), QVariant::fromValue(end));
        const qint64 firstDay = today.toJulianDay();
        for (q.Open(); !q.Eof(); q.Next()) {
            THpCategory *cat = categoryOf(q.Field(0).toString());
            if (!cat)
                continue;
            const qint64 from = std::max<qint64>(
                VariantToDateTime(q.Field(1)).date().toJulianDay() - firstDay, 0);
            const qint64 to = std::min<qint64>(
                VariantToDateTime(q.Field(2)).date().toJulianDay() - firstDay, HotelPartnerDays);
            for (qint64 d = from; d < to; ++d)
                ++cat->Taken[size_t(d)];
        }
    }

    // The keys in the file's code page once; the lines straight into bytes.
    std::vector<QByteArray> keys;
    for (const THpCategory &c : cats)
        keys.push_back(", " + ToAnsi(QString(c.Key).remove(u'.')) + ", ");
    QByteArray file;
    file.reserve(qsizetype(cats.size()) * HotelPartnerDays * 24);
    for (int d = 0; d < HotelPartnerDays; ++d) {
        const QByteArray day = today.addDays(d).toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        for (size_t i = 0; i < cats.size(); ++i) {
            if (!file.isEmpty())
                file += "\r\n";
            file += day;
            file += keys[i];
            file += QByteArray::number(cats[i].Rooms - cats[i].Taken[size_t(d)]);
        }
    }
    return file;
}

bool HotelPartnerFTPUpload(const THotelPartnerConfig &config, bool Debug, bool quiet,
                           const QString &caFile)
{
    const QByteArray file = HotelPartnerExport(DM->cnMain(), QDate::currentDate());
    if (Debug) {
        // A year of lines is taller than any screen: the text goes behind "Details", which
        // scrolls.
        const qsizetype lines = file.isEmpty() ? 0 : file.count('\n') + 1;
        ShowMsgDlg(QStringLiteral("Inhalt der Datei %1 (%2 Zeilen):")
                       .arg(HotelPartnerFileName)
                       .arg(lines),
                   mtCustom, mbOK, 0, QString(), FromAnsi(file));
    }
    const THpFtpResult r = HpStoreOffMainThread(config, file, caFile);
    if (r.Step == THpFtpResult::Stored) {
        if (Debug)
            ShowMsgDlg(QStringLiteral("Upload erfolgreich!"), mtCustom, mbOK);
        return true;
    }
    if (quiet)
        return false;
    if (r.Step == THpFtpResult::LoginFailed)
        ShowMsgDlg(config.Host.trimmed() + QStringLiteral(" : FTP-Anmeldung fehlgeschlagen! ")
                       + r.Error + u'\n' + QStringLiteral("Es wurden keine Daten übertragen."),
                   mtError, mbOK);
    else
        ShowMsgDlg(config.Host.trimmed() + QStringLiteral(" : Die Datei ") + HotelPartnerFileName
                       + QStringLiteral(" wurde nicht gespeichert! ") + r.Error + u'\n'
                       + QStringLiteral("Die Datei auf dem Server ist unverändert."),
                   mtError, mbOK);
    return false;
}

void HotelPartnerUploadFromMain()
{
    if (!AppConfig || !AppConfig->HotelPartner || !DM || s_hpUploading)
        return;
    try {
        const bool stored = HotelPartnerFTPUpload(*AppConfig->HotelPartner, false, s_hpFailing);
        s_hpFailing = !stored;
    } catch (const std::exception &e) {
        // A database error must not leave the timer's slot; it is shown like a failed upload.
        if (!s_hpFailing)
            ShowMsgDlg(QStringLiteral("Der HotelPartner-Upload ist fehlgeschlagen: ")
                           + ExceptionText(e),
                       mtError, mbOK, 0, QString(), ExceptionDetails(e));
        s_hpFailing = true;
    }
}
