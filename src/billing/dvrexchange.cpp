/*
 * Exchanges text files with a till in both directions, guided by settings from "kasse.ini" that
 * can also switch the whole exchange off. Incoming sales are claimed by a rename, read whole,
 * decoded, parsed line by line and added up per receipt. The sums are then posted to the guest
 * accounts in one transaction, together with a digest of the file. The claimed file is removed
 * only after that commit, so a failure leaves it for a retry and the digest keeps the retry from
 * posting twice. In the other direction one query lists the checked-in rooms, and its result
 * replaces the outgoing file as a whole.
 */
#include "billing/dvrexchange.h"

#include "booking/accounts/kontomitschnitt.h"
#include "booking/accounts/leistkonten.h"
#include "booking/accounts/verbuchepreisparam.h"
#include "booking/buchungspeicher.h"
#include "booking/prices/preisstamm.h"
#include "db/tables/BUCH.h"
#include "db/tables/BUCHGAST.h"
#include "db/tables/KASSENIMPORT.h"
#include "db/tables/KND.h"
#include "db/tables/LEISTUNG.h"
#include "db/tables/OBJEKT.h"
#include "db/tables/PREISTYP.h"
#include "db/tables/RES.h"
#include "foundation/core/ansitext.h"
#include "foundation/core/decimaltext.h"
#include "foundation/core/silentabort.h"
#include "foundation/core/splitquoted.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/messages/workcontext.h"
#include "foundation/money/money.h"
#include "foundation/money/mwst.h"
#include "foundation/settings/configstatus.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QThread>

#include <cerrno>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSection = QStringLiteral("Kasse1");
const QString kIn = QStringLiteral("DV3CASH.IN");
const QString kOut = QStringLiteral("DV3CASH.OUT");
const QString kErr = QStringLiteral("DV3CASH.ERR");

// Text of a file the till or an editor wrote: a byte-order mark selects its encoding, without
// one it is in the Windows code page.
QString DecodeText(const QByteArray &bytes)
{
    // The mark itself is cut off, 3 bytes here and 2 for UTF-16, because it would otherwise become
    // part of the first key or field.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
    return FromAnsi(bytes);
}

QStringList Lines(const QString &text)
{
    // "\r\n" has to stand first, or a Windows line end would split twice and give an extra empty
    // line. Text that ends with a line break yields an empty last element, by which Summaries
    // recognises a complete file.
    static const QRegularExpression ends(QStringLiteral("\r\n|\n|\r"));
    return text.split(ends);
}

// The whole file, when it is a regular file (not reached through a symbolic link) of at most
// maxSize bytes.
std::optional<QByteArray> ReadRegularFile(const QString &path, qint64 maxSize)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    QByteArray bytes;
    // Type and size come from the open descriptor, not from the path, so they belong to the very
    // file that is read below.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxSize;
    if (ok) {
        bytes.resize(qsizetype(st.st_size));
        qsizetype got = 0;
        while (got < bytes.size()) {
            // One read may return less than asked for, so the loop goes on until the size from
            // fstat is reached. An end of file before that leaves got too small, and the check
            // after the loop then rejects the file.
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        // Grown since: more than we may read.
        char extra;
        ok = got == bytes.size() && ::read(fd, &extra, 1) == 0;
    }
    ::close(fd);
    return ok ? std::optional<QByteArray>(bytes) : std::nullopt;
}

// Writes the file through a new temporary file in its folder, created with mode 0660 and never
// through a link, and renames it into place.
bool WriteFileAtomic(const QString &path, const QByteArray &bytes)
{
    // The temporary file lies in the target's folder because a rename is atomic only within one
    // file system. The process number keeps two programs on one machine apart; a leftover of the
    // same name is removed first, since O_EXCL would refuse it.
    const QString tmp = path + QStringLiteral(".%1.tmp").arg(::getpid());
    const QByteArray tmpName = QFile::encodeName(tmp);
    ::unlink(tmpName.constData());
    const int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0660);
    if (fd < 0)
        return false;
    // The umask can take bits away from the mode given to open, so the group's write permission is
    // set again explicitly.
    bool ok = ::fchmod(fd, 0660) == 0;
    qsizetype done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += n;
    }
    // No sync to disk: the file is written anew after every save, check-in and check-out.
    ok = ::close(fd) == 0 && ok;
    // The rename swaps the content in one step: a reader sees either the old file or the complete
    // new one. After any failure the old file stays and the temporary one is deleted.
    ok = ok && ::rename(tmpName.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok)
        ::unlink(tmpName.constData());
    return ok;
}

bool OnMainThread()
{
    // Without an application object the answer is false, so ReadKassenUmsaetze then does nothing.
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The name a workstation gives the sales file it claims: its host and process, so that it
// finds its own claims again and leaves those of others.
QString ClaimPrefix()
{
    // ReadKassenUmsaetze appends the process number and a time in milliseconds, for example
    // "DV3CASH.IN.desk-4711-1700000000000" on host "desk".
    return kIn + u'.' + QHostInfo::localHostName() + u'-';
}

// A claim left behind by a process of this workstation that ended before removing it.
bool LeftBehind(const QString &name)
{
    // From "DV3CASH.IN.desk-4711-1700000000000" this leaves "4711-1700000000000", whose first
    // section is process 4711. A name without a positive number there is left alone.
    const QString rest = name.mid(ClaimPrefix().size());
    bool ok = false;
    const int pid = rest.section(u'-', 0, 0).toInt(&ok);
    if (!ok || pid <= 0)
        return false;
    // Signal 0 sends nothing and only tests whether the process exists. Only ESRCH counts as
    // ended; a refusal for lack of permission means that it still runs. The own number counts as
    // left behind because a posting that failed earlier in this process leaves such a file.
    return pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH);
}

// The tax code of the service's standard price; the company's service code without one.
int ServiceTaxCode(int LstNr)
{
    namespace P = tbl::PREISTYP;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1 from %2 where %3 = :NR and %4 = 'STANDARD' and %5 = 0")
            .arg(P::PRST_STEUERKZ, P::TABLE, P::PRST_LSTNR, P::PRST_PLNAME, P::PRST_ARRNR));
    q->SetParam(QStringLiteral("NR"), LstNr);
    q->Open();
    return q->Eof() ? WorkContext().Vorgaben().VGSTKZSERVICE : q->AsInteger(P::PRST_STEUERKZ);
}

// Null means that there is no such service, which differs from a service with an empty text:
// Summaries refuses lines of the former and accepts the latter.
std::optional<QString> ServiceText(int LstNr)
{
    namespace L = tbl::LEISTUNG;
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1 from %2 where %3 = :NR").arg(L::LST_BEZ, L::TABLE, L::LST_NR));
    q->SetParam(QStringLiteral("NR"), LstNr);
    q->Open();
    if (q->Eof())
        return std::nullopt;
    return q->AsString(L::LST_BEZ).trimmed();
}

QString DateText(const TDateTime &d)
{
    return d.date().toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace

TKasseIni TKasseIni::FromText(const QString &text, const QString &dataDir)
{
    TKasseIni ini;
    // Having a text to parse is enough to switch the exchange on, even without the section;
    // LoadKasseIni may switch it off again.
    ini.Aktiv = true;
    QString section;
    // A key that occurs twice keeps its last value.
    std::map<QString, QString> values; // keys of the section in lower case
    for (const QString &raw : Lines(text)) {
        const QString line = raw.trimmed();
        // Only whole lines are comments; a semicolon after a value stays part of the value.
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines without "=" or without a key before it are dropped. Only the first "=" separates,
        // so "BelegTrenner==" sets the separator to "=".
        if (eq > 0 && section.compare(kSection, Qt::CaseInsensitive) == 0)
            values[line.left(eq).trimmed().toLower()] = line.mid(eq + 1).trimmed();
    }
    auto value = [&](const QString &key) -> std::optional<QString> {
        const auto it = values.find(key.toLower());
        return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    };
    ini.Verzeichnis = value(QStringLiteral("Verzeichnis")).value_or(QString());
    if (ini.Verzeichnis.isEmpty())
        ini.Verzeichnis = dataDir;
    // "/srv/kasse//" becomes "/srv/kasse"; the size check keeps the root folder "/" from becoming
    // empty.
    while (ini.Verzeichnis.size() > 1 && (ini.Verzeichnis.endsWith(u'/') || ini.Verzeichnis.endsWith(u'\\')))
        ini.Verzeichnis.chop(1);
    for (int kz = 0; kz < 10; ++kz) {
        const QString key = QStringLiteral("Leistung%1").arg(kz);
        const auto v = value(key);
        if (!v)
            continue;
        bool ok = false;
        const int nr = v->toInt(&ok);
        // The value -1 is accepted and means no service, as does a missing key. "Leistung7=412"
        // assigns service 412 to tax code 7, while "Leistung7=-5" only adds a warning and leaves
        // -1.
        if (!ok || nr < -1)
            ini.Warnungen << QStringLiteral("%1=%2 ist keine Leistungsnummer.").arg(key, *v);
        else
            ini.Leistung[kz] = nr;
    }
    if (const auto v = value(QStringLiteral("BelegTrenner"))) {
        QString t = *v;
        // Quotes preserve blanks that the trimming above would remove: BelegTrenner=" / " keeps
        // both blanks. An empty value gives an empty separator, not the default.
        if (t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"'))
            t = t.mid(1, t.size() - 2);
        ini.BelegTrenner = t;
    }
    if (const auto v = value(QStringLiteral("ZeigeBeleg"))) {
        const QString b = v->toLower();
        bool isNumber = false;
        const int n = b.toInt(&isNumber);
        // Every number except 0 means yes, so "-1" switches it on. An unreadable value leaves the
        // default, true.
        if (isNumber)
            ini.ZeigeBeleg = n != 0;
        else if (b == u"true" || b == u"false")
            ini.ZeigeBeleg = b == u"true";
        else
            ini.Warnungen << QStringLiteral("ZeigeBeleg=%1 ist kein Wahrheitswert.").arg(*v);
    }
    return ini;
}

TKasseIni TDVRExchange::LoadKasseIni(const QString &programDir)
{
    // The folder passed in wins, then the configured program folder, then the folder of the
    // executable.
    const QString dir = !programDir.isEmpty() ? programDir
                        : AppConfig            ? AppConfig->DirApp()
                                               : QCoreApplication::applicationDirPath();
    QFile f(QDir(dir).filePath(QStringLiteral("kasse.ini")));
    if (!f.exists())
        return TKasseIni();
    TKasseIni ini;
    // The returned settings are inactive here as well, but unlike a missing file an unreadable one
    // leaves a warning.
    if (!f.open(QIODevice::ReadOnly)) {
        ini.Warnungen << QStringLiteral("\"%1\" kann nicht gelesen werden.").arg(f.fileName());
        return ini;
    }
    ini = TKasseIni::FromText(DecodeText(f.read(64 * 1024)),
                              AppConfig ? AppConfig->DirAppData() : QString());
    // Anybody who may write the folder could hand the program sales or read the guests.
    struct stat st {};
    // stat follows a symbolic link, so the permissions of the folder that is really used decide.
    if (::stat(QFile::encodeName(ini.Verzeichnis).constData(), &st) == 0 && (st.st_mode & S_IWOTH)) {
        ini.Warnungen << QStringLiteral("Der Ordner \"%1\" der Kassenschnittstelle ist für alle "
                                        "beschreibbar; die Schnittstelle bleibt ausgeschaltet.")
                             .arg(ini.Verzeichnis);
        ini.Aktiv = false;
        return ini;
    }
    // A service posts under its own tax code: one of another code would post the till's sales
    // with the wrong VAT.
    if (DDBasic)
        for (int kz = 0; kz < 10; ++kz) {
            const int nr = ini.Leistung[kz];
            // A number whose service does not exist is kept without a warning here; Summaries
            // later refuses each line that needs it.
            if (nr < 0 || !ServiceText(nr))
                continue;
            if (const int own = ServiceTaxCode(nr); own != kz) {
                ini.Warnungen << QStringLiteral("Leistung%1=%2: die Leistung hat das "
                                                "Steuerkennzeichen %3.")
                                     .arg(kz)
                                     .arg(nr)
                                     .arg(own);
                // If Leistung7=412 names a service with code 5, the entry falls back to -1. Sales
                // of code 7 then go to the error file with their reason and are not posted at the
                // wrong rate.
                ini.Leistung[kz] = -1;
            }
        }
    return ini;
}

std::optional<TDVRZeile> TDVRZeile::Parse(const QString &line)
{
    const QStringList f = SplitQuotedString(line, u';', u'"');
    // Such a line is not an error in itself: Summaries passes over it silently unless it is the
    // last one.
    if (f.size() <= 12)
        return std::nullopt;
    TDVRZeile z;
    // Only the first unreadable field is named, while parsing goes on. A caller must therefore
    // test Fehler before using any value, since the other members may then hold defaults.
    auto bad = [&](int i) {
        if (z.Fehler.isEmpty())
            z.Fehler = QStringLiteral("Feld %1 ist unlesbar: \"%2\"").arg(i).arg(f[i].trimmed());
    };
    bool ok = false;
    z.ResNr = f[0].trimmed().toInt(&ok);
    if (!ok)
        bad(0);
    z.Belegnummer = f[1].trimmed().toInt(&ok);
    if (!ok)
        bad(1);
    const QDate d = QDate::fromString(f[2].trimmed(), QStringLiteral("dd.MM.yyyy"));
    if (!d.isValid())
        bad(2);
    z.Datum = TDateTime::fromDate(d);
    QTime t = QTime::fromString(f[3].trimmed(), QStringLiteral("HH:mm:ss"));
    if (!t.isValid())
        t = QTime::fromString(f[3].trimmed(), QStringLiteral("HH:mm"));
    if (!t.isValid())
        bad(3);
    // The time is held as milliseconds since midnight: "14:30" gives 52,200,000.
    z.Zeit = TDateTime::fromMSecs(t.isValid() ? t.msecsSinceStartOfDay() : 0);
    if (!ParseDecimalText(f[7], z.Satz))
        bad(7);
    if (!ParseDecimalText(f[9], z.Betrag))
        bad(9);
    else if (std::abs(z.Betrag) > MaxBetrag && z.Fehler.isEmpty())
        z.Fehler = QStringLiteral("Betrag \"%1\" über der Grenze von %2")
                       .arg(f[9].trimmed(), DecimalText(MaxBetrag, 2));
    return z;
}

QString TDVRExchange::InPath() const
{
    return QDir(m_ini.Verzeichnis).filePath(kIn);
}

QString TDVRExchange::OutPath() const
{
    return QDir(m_ini.Verzeichnis).filePath(kOut);
}

QString TDVRExchange::ErrPath() const
{
    return QDir(m_ini.Verzeichnis).filePath(kErr);
}

std::vector<TDVRRechnung> TDVRExchange::Summaries(const QStringList &lines,
                                                  QStringList &errors) const
{
    std::vector<TDVRRechnung> out;
    // The VAT of each receipt's date, on an object of its own: the program's document date
    // stays where the windows set it.
    TMwst mwst(DDBasic->Connection());
    // Each service is looked up once per call and then remembered, also when it was not found, so
    // a long file costs at most ten such queries.
    std::map<int, std::optional<QString>> services;
    auto usable = [&](int kz) {
        const int nr = m_ini.Leistung[kz];
        if (nr < 0)
            return false;
        if (!services.count(kz))
            services[kz] = ServiceText(nr);
        return services[kz].has_value();
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        const auto z = TDVRZeile::Parse(line);
        if (!z) {
            // Short lines in the middle are skipped without a trace. A last line that is not blank
            // was cut off in writing, so it is reported.
            if (i == lines.size() - 1 && !line.trimmed().isEmpty())
                errors << QStringLiteral("Letzte Zeile unvollständig: ") + line;
            continue;
        }
        if (!z->Fehler.isEmpty()) {
            errors << z->Fehler + QStringLiteral(": ") + line;
            continue;
        }
        // The receipt's date has to be set before the code is looked up, because a rate belongs to
        // a code only for a certain time. Each line sets it anew, so receipts of different dates
        // may mix in one file.
        mwst.SetBelegdatum(z->Datum);
        const int kz = mwst.GetKZ(z->Satz);
        if (kz < 0) {
            errors << QStringLiteral("Kein Steuerkennzeichen mit %1 % am %2: ")
                              .arg(DecimalText(z->Satz), DateText(z->Datum))
                          + line;
            continue;
        }
        if (!usable(kz)) {
            errors << QStringLiteral("Keine Leistung für Steuerkennzeichen %1: ").arg(kz) + line;
            continue;
        }
        // Nothing is to be posted for a zero amount, so the line goes without an error. The test
        // comes last: a zero line with an unknown rate is still reported.
        if (SameMoney(z->Betrag, 0))
            continue;
        // Reservation, receipt number and date together identify a summary. For receipt 81, lines
        // of 10.00 under code 1 and 5.50 under code 2 give one summary of 15.50 with two partial
        // sums. A receipt number used again on another day starts a new one, and the time is that
        // of the first line.
        auto it = std::find_if(out.begin(), out.end(), [&](const TDVRRechnung &r) {
            return r.ResNr == z->ResNr && r.Belegnummer == z->Belegnummer
                && r.Rechnungsdatum == z->Datum;
        });
        if (it == out.end()) {
            TDVRRechnung r;
            r.ResNr = z->ResNr;
            r.Belegnummer = z->Belegnummer;
            r.Rechnungsdatum = z->Datum;
            r.Rechnungszeit = z->Zeit;
            out.push_back(r);
            // push_back may move the elements and invalidate the old iterator, so it is taken
            // anew.
            it = out.end() - 1;
        }
        // Added up to the cent: 18,750 lines of 0.01 are 187.50.
        it->SummeGesamt += z->Betrag;
        it->SummeStSatz[size_t(kz)] += z->Betrag;
    }
    return out;
}

void TDVRExchange::ReadKassenUmsaetze()
{
    // PostFile opens a transaction of its own and may show a message, hence neither a running
    // transaction nor another thread is allowed.
    if (!m_ini.Aktiv || !DDBasic || !OnMainThread() || DDBasic->InTransaction())
        return;
    const QDir dir(m_ini.Verzeichnis);
    // Claims of this workstation that a crash or a failed posting left behind come first.
    const QString prefix = ClaimPrefix();
    for (const QString &name : dir.entryList({prefix + u'*'}, QDir::Files | QDir::System)) {
        if (LeftBehind(name))
            PostFile(dir.filePath(name));
    }
    const QString in = InPath();
    struct stat st {};
    // lstat does not follow a link, so a symbolic link under this name fails the type check below
    // and stays where it is.
    if (::lstat(QFile::encodeName(in).constData(), &st) != 0)
        return;
    if (!S_ISREG(st.st_mode) || st.st_size > MaxFileSize) {
        qWarning("till sales file left unread: not a regular file of at most 1 MB");
        return;
    }
    // The time in milliseconds keeps several claims of one process apart.
    const QString claimed = dir.filePath(
        prefix + QStringLiteral("%1-%2").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch()));
    // Only one workstation's rename succeeds.
    if (::rename(QFile::encodeName(in).constData(), QFile::encodeName(claimed).constData()) != 0)
        return;
    // The result needs no handling: after a failure the file keeps its claimed name, and the loop
    // above finds it on the next call.
    PostFile(claimed);
}

// True means that the file is dealt with, posted now or earlier; false means that it stays under
// its claimed name.
bool TDVRExchange::PostFile(const QString &claimed)
{
    namespace KI = tbl::KASSENIMPORT;
    namespace R = tbl::RES;
    const auto bytes = ReadRegularFile(claimed, MaxFileSize);
    if (!bytes)
        return false;
    // The digest covers the raw bytes before decoding and not the name, so the same content is
    // recognised under any claimed name.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex());
    // These reasons are written out only after the commit. When the posting fails they are
    // dropped, because the retry finds them again from the same file.
    QStringList errors;
    try {
        auto seen = DDBasic->NewQuery(QStringLiteral("select count(*) as ANZ from %1 where %2 = :D")
                                          .arg(KI::TABLE, KI::KI_DIGEST));
        seen->SetParam(QStringLiteral("D"), digest);
        seen->Open();
        if (seen->AsInteger(QStringLiteral("ANZ")) > 0) {
            // Posted before the process ended, not yet removed.
            QFile::remove(claimed);
            return true;
        }
        seen->Close();
        const std::vector<TDVRRechnung> sums = Summaries(Lines(DecodeText(*bytes)), errors);
        // The booking of each summary; a reservation gone is named, not posted.
        auto res = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = :NR and %4 <> 1")
                                         .arg(R::RES_BUCHNR, R::TABLE, R::RES_NR, R::RES_DATASTORNO));
        // order names each booking once, in the sequence of the file. byBuchung holds pointers
        // into sums, so sums must not change from here on.
        std::vector<int> order;
        std::map<int, std::vector<const TDVRRechnung *>> byBuchung;
        const auto notFound = [](const TDVRRechnung &s) {
            return QStringLiteral("Reservierung %1 nicht gefunden: Beleg %2 vom %3 über %4")
                .arg(s.ResNr)
                .arg(s.Belegnummer)
                .arg(DateText(s.Rechnungsdatum), DecimalText(s.SummeGesamt.Value(), 2));
        };
        for (const TDVRRechnung &s : sums) {
            res->SetParam(QStringLiteral("NR"), s.ResNr);
            res->Open();
            if (res->Eof()) {
                errors << notFound(s);
            } else {
                const int b = res->AsInteger(R::RES_BUCHNR);
                if (!byBuchung.count(b))
                    order.push_back(b);
                byBuchung[b].push_back(&s);
            }
            // The one query serves all summaries and is closed before the next parameter is set.
            res->Close();
        }
        // The accounts outlive the transaction, whose callbacks settle or restore them.
        std::vector<std::unique_ptr<TLeistKonten>> accounts;
        // The till's postings are no change of a window open on this workstation.
        const TKontoMitschnitt::TFremd fremd;
        TTransaction trans;
        // Every booking of the file at once, in ascending order, before its accounts are read.
        // A booking deleted since the slips were read takes nothing; the other rooms are posted.
        const QList<int> gone
            = TBuchungSpeicher::LockBuchungen(QList<int>(order.begin(), order.end()));
        QStringList goneErrors;
        for (int buchNr : order) {
            // A booking can vanish between the lookup above and the lock, so its receipts are
            // reported like those of a missing reservation.
            if (gone.contains(buchNr)) {
                for (const TDVRRechnung *s : byBuchung[buchNr])
                    goneErrors << notFound(*s);
                continue;
            }
            accounts.push_back(std::make_unique<TLeistKonten>());
            TLeistKonten &konten = *accounts.back();
            // A failure for one booking ends the posting of the whole file, since the digest can
            // only stand for all of it.
            if (!konten.LoadKonten(buchNr))
                throw ESilentAbort();
            for (const TDVRRechnung *s : byBuchung[buchNr]) {
                TLeistKonto *konto = konten.GetKonto(buchNr, s->ResNr, -1, 0, nullptr);
                for (int kz = 0; kz < 10; ++kz) {
                    const double sum = s->SummeStSatz[size_t(kz)].Value();
                    // Sales and refunds of one receipt can cancel out, such as 5.00 and -5.00, and
                    // then leave no position.
                    if (SameMoney(sum, 0))
                        continue;
                    const int lstNr = m_ini.Leistung[kz];
                    // With the default separator, receipt 81 and a service called "Restaurant" the
                    // text reads "Restaurant #81".
                    QString text = ServiceText(lstNr).value_or(QString());
                    if (m_ini.ZeigeBeleg)
                        text += u' ' + m_ini.BelegTrenner + QString::number(s->Belegnummer);
                    TPreisParam p;
                    p.PreisListe = QStringLiteral("STANDARD");
                    p.Kenner = pkLeistung;
                    p.KeyValue = lstNr;
                    // The period is the single day of the receipt and not today, so a file posted
                    // late still lands on the date of the sale.
                    p.von = p.bis = p.AnreiseTag = p.AbreiseTag = s->Rechnungsdatum;
                    p.Rhythmus = 1;
                    p.Menge = 1;
                    p.Text = text;
                    // The till's amount is what the guest owes: gross, under the line's code,
                    // whatever the service's own price says.
                    TVerbuchung v;
                    v.Kenner = pkLeistung;
                    v.KeyValue = lstNr;
                    v.LUBez = text;
                    v.Zeitpunkt = s->Rechnungsdatum;
                    v.Anzahl = 1;
                    v.Menge = 1;
                    v.Preis = sum;
                    v.StKZ = kz;
                    v.Netto = false;
                    v.PreisListe = p.PreisListe;
                    v.PreisKenner = pkLeistung;
                    v.PreisKeyValue = lstNr;
                    TVerbuchungsListe list;
                    list.append(v);
                    TLeistKontoPos *pos = nullptr;
                    if (!AddVerbuchungenToKonto(konto, p, list, LKA_LEISTUNG, pos, false))
                        throw ESilentAbort();
                }
            }
            if (!konten.SaveKonten())
                throw ESilentAbort();
        }
        // The digest is stored in the same transaction as the postings, so both exist or neither
        // does. Stored separately, a crash in between would either post the sales twice or lose
        // them.
        auto ins = DDBasic->NewCommand(QStringLiteral("insert into %1 (%2, %3, %4) values (:D, :N, :Z)")
                                           .arg(KI::TABLE, KI::KI_DIGEST, KI::KI_NAME, KI::KI_ZEIT));
        ins->SetParam(QStringLiteral("D"), digest);
        ins->SetParam(QStringLiteral("N"), QFileInfo(claimed).fileName());
        ins->SetParam(QStringLiteral("Z"), RowValue(TDateTime::Now()));
        ins->ExecSQL();
        trans.Commit();
        errors << goneErrors;
    } catch (const std::exception &e) {
        // The claimed file stays for the next load.
        qWarning("till sales not posted: %s", e.what());
        return false;
    }
    // If the process ends between the commit and this line, the next call finds the digest and
    // only removes the file.
    QFile::remove(claimed);
    if (!errors.isEmpty()) {
        QFile err(ErrPath());
        // Appending keeps the reports of earlier files; each file adds a line with time and
        // claimed name, followed by its reasons.
        if (err.open(QIODevice::Append)) {
            QByteArray text = ToAnsi(QStringLiteral("%1 %2\r\n")
                                         .arg(QDateTime::currentDateTime().toString(
                                                  QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                              QFileInfo(claimed).fileName()));
            for (const QString &e : errors)
                text += ToAnsi(e) + "\r\n";
            err.write(text);
        }
        ShowMsgDlg(QStringLiteral("%1 Zeile(n) der Kassendatei wurden nicht gebucht. Die Gründe "
                                  "stehen in \"%2\".")
                       .arg(errors.size())
                       .arg(ErrPath()),
                   mtWarning, mbOK);
    }
    return true;
}

QStringList TDVRExchange::BelegungsZeilen()
{
    namespace R = tbl::RES;
    namespace B = tbl::BUCH;
    namespace K = tbl::KND;
    namespace O = tbl::OBJEKT;
    namespace BG = tbl::BUCHGAST;
    // Checked-in stays (a room moved into counts as checked in) with their checked-in guests.
    // The stays are picked through the index of their state first: otherwise the planner
    // may walk every reservation in room order.
    static const QString sql
        = QStringLiteral("select r.%1, r.%2, o.%3, bg.%4, k.%5, k.%6, g.%5 as GAST_NAME1, g.%6 "
                         "as GAST_NAME2 from %7 r inner join %8 b on (r.%9 = b.%10) inner join %11 "
                         "k on (b.%12 = k.%13) inner join %14 o on (r.%2 = o.%15) left join %16 bg "
                         "on (bg.%17 = r.%1 and bg.%18 in (1, 4)) left join %11 g on (bg.%4 = "
                         "g.%13) where r.%19 <> 1 and r.%1 in (select %1 from %7 where %20 in (1, 4)) "
                         "order by r.%2, r.%1, bg.%4")
              .arg(R::RES_NR, R::RES_OBJ, O::OBJ_BEZ, BG::BG_KNDNR, K::KND_NAME1, K::KND_NAME2,
                   R::TABLE, B::TABLE, R::RES_BUCHNR)
              .arg(B::BUCH_NR, K::TABLE, B::BUCH_KNDNR, K::KND_NR, O::TABLE, O::OBJ_NR,
                   BG::TABLE, BG::BG_RESNR, BG::BG_STATUS)
              .arg(R::RES_DATASTORNO, R::RES_STATUS);
    // The fields are quoted and separated by semicolons, so neither sign may occur inside: Bar
    // "Alt"; Hof becomes Bar 'Alt' Hof.
    auto clean = [](QString s) { return s.remove(u';').replace(u'"', u'\''); };
    QStringList lines;
    // Kept prepared: the file is written anew after every save, check-in and check-out.
    TQuery &q = DDBasic->KeptQuery(sql);
    q.Open();
    // The kept query outlives this call, so it has to be closed on every way out, including an
    // exception while reading.
    const auto close = qScopeGuard([&] { q.Close(); });
    const int resNr = q.FieldIndex(R::RES_NR), objBez = q.FieldIndex(O::OBJ_BEZ),
              gastNr = q.FieldIndex(BG::BG_KNDNR), kndName1 = q.FieldIndex(K::KND_NAME1),
              kndName2 = q.FieldIndex(K::KND_NAME2),
              gastName1 = q.FieldIndex(QStringLiteral("GAST_NAME1")),
              gastName2 = q.FieldIndex(QStringLiteral("GAST_NAME2"));
    for (; !q.Eof(); q.Next()) {
        // The left joins give one row per checked-in guest, or a single row with a null guest
        // number when there is none. In that case the name of the booking's customer stands in.
        const bool gast = !q.Field(gastNr).isNull();
        const QString n1 = q.Field(gast ? gastName1 : kndName1).toString().trimmed();
        const QString n2 = q.Field(gast ? gastName2 : kndName2).toString().trimmed();
        // The comma appears only between two names; with one of them empty the other stands alone.
        const QString name = !n1.isEmpty() && !n2.isEmpty() ? n1 + QStringLiteral(", ") + n2
                                                             : n1.isEmpty() ? n2 : n1;
        // A finished line looks like "1200";"101";"Name1, Name2". The name is cut to 40 characters
        // after cleaning, so the closing quote is never lost.
        lines << u'"' + QString::number(VariantToInt(q.Field(resNr))) + QStringLiteral("\";\"")
                     + clean(q.Field(objBez).toString().trimmed()) + QStringLiteral("\";\"")
                     + clean(name).left(40) + u'"';
    }
    return lines;
}

void TDVRExchange::WriteKassenBelegungen()
{
    if (!m_ini.Aktiv || !DDBasic)
        return;
    try {
        QByteArray bytes;
        // All lines are collected before the file is touched, so a failing query leaves the
        // previous file in place. With no room occupied an empty file is written, which clears the
        // till's list.
        for (const QString &line : BelegungsZeilen())
            bytes += ToAnsi(line) + "\r\n";
        if (!WriteFileAtomic(OutPath(), bytes))
            qWarning("till room file not written");
    } catch (const std::exception &e) {
        // A database error ends here as a log entry and does not reach the save or check-in that
        // caused the writing.
        qWarning("till room file not written: %s", e.what());
    }
}
