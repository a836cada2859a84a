#include "foundation/users/useradmin.h"

#include "foundation/core/ansitext.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/fileset.h"
#include "foundation/users/loginbremse.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QUrl>

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>

TUserVerw *UserAdmin = nullptr;

namespace {

const QString kReadError = QStringLiteral("Fehler beim Lesen der Benutzerinformationen.");
const QString kWriteError = QStringLiteral("Fehler beim Schreiben der Benutzerinformationen.");
const QString kChangedElsewhere = QStringLiteral(
    "Die Benutzerinformationen wurden inzwischen unter einer anderen Anmeldung geändert. Die "
    "Änderungen in diesem Fenster wurden nicht gespeichert; bitte nehmen Sie sie erneut vor.");

TUserDialogs *g_dialogs = nullptr;

bool SodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        qCritical("libsodium could not be initialised");
    return ready;
}

// Record fields: a text is a length byte followed by room for its longest value.
namespace usr {
constexpr int UserID = 0, Name = 21, Vorname = 62, Password = 103, Bemerkung = 124, Locked = 380;
}
namespace uri {
constexpr int UserID = 0, ID = 21, Value = 62, Access = 318;
}
static_assert(usr::Name == usr::UserID + AnsiFieldSize(TUser::MaxUserID)
              && usr::Vorname == usr::Name + AnsiFieldSize(TUser::MaxName)
              && usr::Password == usr::Vorname + AnsiFieldSize(TUser::MaxVorname)
              && usr::Bemerkung == usr::Password + AnsiFieldSize(TUser::MaxPassword)
              && usr::Locked == usr::Bemerkung + AnsiFieldSize(TUser::MaxBemerkung)
              && TUserVerw::UserRecordSize == usr::Locked + 1);
static_assert(uri::ID == uri::UserID + AnsiFieldSize(TUser::MaxUserID)
              && uri::Value == uri::ID + AnsiFieldSize(TUserRight::MaxID)
              && uri::Access == uri::Value + AnsiFieldSize(TUserRight::MaxValue)
              && TUserVerw::RightRecordSize == uri::Access + 1);

QByteArray UserRecord(const TUser &user)
{
    QByteArray record(TUserVerw::UserRecordSize, '\0');
    WriteAnsiField(record, usr::UserID, TUser::MaxUserID, user.UserID);
    WriteAnsiField(record, usr::Name, TUser::MaxName, user.Name);
    WriteAnsiField(record, usr::Vorname, TUser::MaxVorname, user.Vorname);
    // The password field holds no secret: it stays empty, the hash goes to the hash file.
    WriteAnsiField(record, usr::Password, TUser::MaxPassword, QString());
    WriteAnsiField(record, usr::Bemerkung, TUser::MaxBemerkung, user.Bemerkung);
    record[usr::Locked] = user.Locked ? 1 : 0;
    return record;
}

QByteArray RightRecord(const QString &userID, const TUserRight &right)
{
    QByteArray record(TUserVerw::RightRecordSize, '\0');
    WriteAnsiField(record, uri::UserID, TUser::MaxUserID, userID);
    WriteAnsiField(record, uri::ID, TUserRight::MaxID, right.ID);
    WriteAnsiField(record, uri::Value, TUserRight::MaxValue, right.Value);
    record[uri::Access] = right.Access ? 1 : 0;
    return record;
}

// A crypto_pwhash_str text libsodium can verify against.
bool IsPasswordHash(const QByteArray &hash)
{
    return SodiumReady() && !hash.contains('\0')
        && crypto_pwhash_str_needs_rehash(hash.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != -1;
}

QByteArray HashLine(const TUser &user)
{
    return QUrl::toPercentEncoding(user.UserID) + '\t' + user.PasswordHash.toLatin1() + '\n';
}

} // namespace

// ---- TUserRights

TUserRights::TUserRights(const TUserRights &other)
{
    *this = other;
}

TUserRights &TUserRights::operator=(const TUserRights &other)
{
    if (this == &other)
        return *this;
    m_items.clear();
    m_items.reserve(other.m_items.size());
    for (const auto &item : other.m_items)
        m_items.push_back(std::make_unique<TUserRight>(*item));
    return *this;
}

bool TUserRights::AddRight(const QString &ID, const QString &Value, bool Access)
{
    const QString id = ID.left(TUserRight::MaxID);
    if (GetRight(id))
        return false;
    auto right = std::make_unique<TUserRight>();
    right->ID = id;
    right->Value = Value.left(TUserRight::MaxValue);
    right->Access = Access;
    m_items.push_back(std::move(right));
    return true;
}

bool TUserRights::DeleteRight(const QString &ID)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [&ID](const auto &item) { return item->ID == ID; });
    if (it == m_items.end())
        return false;
    m_items.erase(it);
    return true;
}

bool IsGuardedRight(const QString &ID)
{
    bool number = false;
    const int tag = ID.toInt(&number);
    if (!number || QString::number(tag) != ID)
        return false;
    switch (tag) {
    case RightUserAdministration:
    case RightDBOptimizer:
    case RightRestore:
    case RightDatorium:
    case RightBackup:
    case RightOnvaraConfig:
    case RightHotelPartnerConfig:
    case RightHotelSpiderConfig:
    case RightLexwareSummiert:
    case RightLexwareKomplett:
    case RightDatevKomplett:
    case RightGoBDExport:
        return true;
    default:
        return false;
    }
}

bool TUserRights::HasRight(const QString &ID) const
{
    const TUserRight *right = GetRight(ID);
    return right ? right->Access : !IsGuardedRight(ID);
}

TUserRight *TUserRights::GetRight(const QString &ID) const
{
    for (const auto &item : m_items)
        if (item->ID == ID)
            return item.get();
    return nullptr;
}

QString TUserRights::GetRightValue(const QString &ID) const
{
    const TUserRight *right = GetRight(ID);
    return right ? right->Value : QString();
}

void TUserRights::Sort()
{
    std::vector<std::pair<QByteArray, std::unique_ptr<TUserRight>>> keyed;
    keyed.reserve(m_items.size());
    for (auto &item : m_items) {
        QByteArray key = ToAnsi(item->ID);
        keyed.emplace_back(std::move(key), std::move(item));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    m_items.clear();
    for (auto &[key, item] : keyed)
        m_items.push_back(std::move(item));
}

// ---- TUser

bool TUser::HasRight(const QString &ID) const
{
    return IsAdmin() || Rights.HasRight(ID);
}

bool TUser::CheckPassword(const QString &password) const
{
    if (PasswordHash.isEmpty() || !SodiumReady())
        return false;
    const QByteArray hash = PasswordHash.toLatin1();
    const QByteArray pwd = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), pwd.constData(),
                                    static_cast<unsigned long long>(pwd.size()))
        == 0;
}

namespace {
// The stand-in's hash, made once per run on a thread of its own: hashing takes as long as a
// check, so that a first unknown name made at its check would take twice as long.
std::mutex nobodyMutex;
std::shared_future<QString> nobodysHash;
std::function<QString()> nobodysMaker; // a test's; empty: the program's

QString MakeNobodysHash()
{
    TUser user;
    QByteArray random(32, '\0');
    if (SodiumReady())
        randombytes_buf(random.data(), size_t(random.size()));
    user.SetPassword(QString::fromLatin1(random.toHex()));
    return user.PasswordHash;
}

std::shared_future<QString> NobodysHash()
{
    const std::lock_guard lock(nobodyMutex);
    if (!nobodysHash.valid())
        nobodysHash
            = std::async(std::launch::async, nobodysMaker ? nobodysMaker : MakeNobodysHash).share();
    return nobodysHash;
}
} // namespace

void PrepareCheckOfNobody()
{
    NobodysHash();
}

bool CheckOfNobodyPrepared()
{
    const std::lock_guard lock(nobodyMutex);
    return nobodysHash.valid()
        && nobodysHash.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void AwaitCheckOfNobody()
{
    NobodysHash().wait();
}

void RestartCheckOfNobody(std::function<QString()> make)
{
    std::shared_future<QString> made;
    {
        const std::lock_guard lock(nobodyMutex);
        made = std::exchange(nobodysHash, {});
        nobodysMaker = std::move(make);
    }
    if (made.valid())
        made.wait();
}

namespace {
std::atomic<quint64> checksOfNobody = 0;
} // namespace

quint64 ChecksOfNobody()
{
    return checksOfNobody;
}

bool CheckPasswordOfNobody(const QString &password)
{
    ++checksOfNobody;
    TUser nobody;
    nobody.PasswordHash = NobodysHash().get();
    nobody.CheckPassword(password);
    return false;
}

TPasswordHashCost CheapestPasswordHashCost()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

TPasswordHashCost (*PasswordHashCostOfTests)() = nullptr;

bool TUser::SetPassword(const QString &password)
{
    if (!SodiumReady())
        return false;
    const TPasswordHashCost cost = PasswordHashCostOfTests
        ? PasswordHashCostOfTests()
        : TPasswordHashCost {crypto_pwhash_OPSLIMIT_INTERACTIVE,
                             crypto_pwhash_MEMLIMIT_INTERACTIVE};
    const QByteArray pwd = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, pwd.constData(), static_cast<unsigned long long>(pwd.size()),
                          cost.OpsLimit, cost.MemLimit)
        != 0) {
        qWarning("Password hashing failed (out of memory)");
        return false;
    }
    PasswordHash = QString::fromLatin1(hash);
    return true;
}

bool CheckUserFileText(const QString &text, const QString &caption)
{
    if (IsAnsiText(text))
        return true;
    ShowMsgDlg(QStringLiteral("Das Feld \"%1\" enthält Zeichen, die nicht gespeichert werden "
                              "können.")
                   .arg(caption),
               mtWarning, mbOK, 0);
    return false;
}

bool MayChangeSecurityOf(const TUser *actor, const TUser &target)
{
    return !target.IsAdmin() || (actor && actor->IsAdmin());
}

// ---- TUsers

bool TUsers::UserExists(const QString &UserID) const
{
    return GetUser(UserID) != nullptr;
}

bool TUsers::AddUser(std::unique_ptr<TUser> User)
{
    if (!User || UserExists(User->UserID))
        return false;
    m_users.push_back(std::move(User));
    return true;
}

bool TUsers::DeleteUser(const QString &UserID)
{
    const auto it = std::find_if(m_users.begin(), m_users.end(),
                                 [&UserID](const auto &user) { return user->UserID == UserID; });
    if (it == m_users.end())
        return false;
    m_users.erase(it);
    return true;
}

std::unique_ptr<TUser> TUsers::TakeUser(const TUser *User)
{
    const auto it = std::find_if(m_users.begin(), m_users.end(),
                                 [User](const auto &user) { return user.get() == User; });
    if (it == m_users.end())
        return nullptr;
    std::unique_ptr<TUser> taken = std::move(*it);
    m_users.erase(it);
    return taken;
}

TUser *TUsers::GetUser(const QString &UserID) const
{
    for (const auto &user : m_users)
        if (user->UserID == UserID)
            return user.get();
    return nullptr;
}

bool TUsers::LockUser(const QString &UserID, bool Lock)
{
    TUser *user = GetUser(UserID);
    if (!user)
        return false;
    user->Locked = Lock;
    return true;
}

bool TUsers::IsUserLocked(const QString &UserID) const
{
    const TUser *user = GetUser(UserID);
    return user && user->Locked;
}

void TUsers::RebuildUserRights()
{
    for (const auto &user : m_users) {
        QStringList gone;
        for (int i = 0; i < user->Rights.Count(); ++i)
            if (!RightList.GetRight(user->Rights.At(i)->ID))
                gone.append(user->Rights.At(i)->ID);
        for (const QString &id : gone)
            user->Rights.DeleteRight(id);
    }
}

// ---- TUserVerw

TUserVerw::TUserVerw(const QString &path) : path(path)
{
}

QString TUserVerw::UserFile() const
{
    return QDir(path).filePath(QString::fromLatin1(UserFileName));
}

QString TUserVerw::RightFile() const
{
    return QDir(path).filePath(QString::fromLatin1(RightFileName));
}

QString TUserVerw::HashFile() const
{
    return QDir(path).filePath(QString::fromLatin1(HashFileName));
}

QString TUserVerw::FirstStartMarker() const
{
    return QDir(path).filePath(QString::fromLatin1(FirstStartMarkerName));
}

QStringList TUserVerw::SetFiles() const
{
    // The hash file first: its journal and lock lie beside it.
    return {HashFile(), UserFile(), RightFile()};
}

bool TUserVerw::UserFilesMissing(const QString &path)
{
    const TUserVerw files(path);
    // A save cut off by a crash is put back first, so that what stands is a whole set.
    RecoverFileSet(files.SetFiles());
    if (QFileInfo::exists(files.FirstStartMarker()))
        return true;
    for (const QString &name : files.SetFiles())
        if (QFileInfo::exists(name))
            return false;
    return true;
}

TUserVerw::TFirstStart TUserVerw::CreateFirstUserFiles(const QString &path,
                                                       std::unique_ptr<TUser> admin,
                                                       const QList<QPair<QString, QString>> &rights)
{
    MakeProgramDir(path);
    TUserVerw files(path);
    // The set is written whole or not at all; a marker beside it is what a first start of
    // earlier versions left when it was cut off, and the set it marks counts as none.
    QStringList names = files.SetFiles();
    names << files.FirstStartMarker();
    QList<std::optional<QByteArray>> standing;
    QString reason;
    if (!ReadFileSet(names, standing, &reason)) {
        qWarning("User files not read: %s", qPrintable(reason));
        ShowMsgDlg(kReadError, mtError, mbCancel, 0);
        return TFirstStart::Failed;
    }
    const bool marked = standing.takeLast().has_value();
    const bool someFile
        = std::any_of(standing.cbegin(), standing.cend(),
                      [](const std::optional<QByteArray> &f) { return f.has_value(); });
    if (someFile && !marked)
        return TFirstStart::SetUpElsewhere;
    FileSetStep(QStringLiteral("first start read"));
    files.Users.AddUser(std::move(admin));
    for (const auto &[id, text] : rights)
        files.Users.RightList.AddRight(id, text, true);
    files.SortRights();
    // Written only while what was read still stands: another login that asked for ADMIN's
    // password at the same time may have written its set meanwhile.
    files.m_read = standing;
    switch (files.StoreUsers({files.FirstStartMarker()})) {
    case TStore::Saved:
        return TFirstStart::Written;
    case TStore::ChangedElsewhere:
        return TFirstStart::SetUpElsewhere;
    case TStore::Failed:
        break;
    }
    return TFirstStart::Failed;
}

bool TUserVerw::LoadUsers()
{
    QList<std::optional<QByteArray>> files;
    QString reason;
    bool ok = ReadFileSet(SetFiles(), files, &reason);
    if (ok) {
        const std::optional<QByteArray> &hashes = files.at(0);
        const std::optional<QByteArray> &users = files.at(1);
        const std::optional<QByteArray> &rights = files.at(2);
        // What was read before an error stays in memory. Clear passwords are hashed only after
        // the whole set passed its checks: hashing is slow on purpose, and a damaged file may
        // hold thousands of records.
        QList<QPair<QString, QString>> clearPasswords;
        ok = users && LoadUserFile(*users, clearPasswords) && rights && LoadRightFile(*rights)
            && (!hashes || LoadHashFile(*hashes, *users, *rights));
        for (qsizetype i = 0; ok && i < clearPasswords.size(); ++i)
            ok = Users.GetUser(clearPasswords.at(i).first)
                     ->SetPassword(clearPasswords.at(i).second);
    } else {
        qWarning("User files not read: %s", qPrintable(reason));
    }
    if (ok) {
        m_loadFailed = false;
        m_read = files;
        return true;
    }
    m_loadFailed = true;
    ShowMsgDlg(kReadError, mtError, mbCancel, 0);
    return false;
}

// Reads every whole record; a short record at the end is an error after the whole ones.
bool TUserVerw::LoadUserFile(const QByteArray &data, QList<QPair<QString, QString>> &clearPasswords)
{
    const qsizetype records = data.size() / UserRecordSize;
    for (qsizetype i = 0; i < records; ++i) {
        const QByteArrayView r = QByteArrayView(data).sliced(i * UserRecordSize, UserRecordSize);
        auto user = std::make_unique<TUser>();
        user->UserID = ReadAnsiField(r, usr::UserID, TUser::MaxUserID);
        user->Name = ReadAnsiField(r, usr::Name, TUser::MaxName);
        user->Vorname = ReadAnsiField(r, usr::Vorname, TUser::MaxVorname);
        user->Bemerkung = ReadAnsiField(r, usr::Bemerkung, TUser::MaxBemerkung);
        user->Locked = r[usr::Locked] != 0;
        // A file of the old form holds the password in clear: hashed once the set is read,
        // emptied at the next save.
        const QString clear = ReadAnsiField(r, usr::Password, TUser::MaxPassword);
        const QString userID = user->UserID;
        if (Users.AddUser(std::move(user)) && !clear.isEmpty())
            clearPasswords.append({userID, clear});
    }
    return data.size() % UserRecordSize == 0;
}

bool TUserVerw::LoadRightFile(const QByteArray &data)
{
    const qsizetype records = data.size() / RightRecordSize;
    for (qsizetype i = 0; i < records; ++i) {
        const QByteArrayView r = QByteArrayView(data).sliced(i * RightRecordSize, RightRecordSize);
        const QString owner = ReadAnsiField(r, uri::UserID, TUser::MaxUserID);
        const QString id = ReadAnsiField(r, uri::ID, TUserRight::MaxID);
        const QString value = ReadAnsiField(r, uri::Value, TUserRight::MaxValue);
        if (owner.isEmpty()) {
            // Possible rights are always on, whatever the record says.
            Users.RightList.AddRight(id, value, true);
        } else if (TUser *user = Users.GetUser(owner)) {
            user->Rights.AddRight(id, value, r[uri::Access] != 0);
        }
    }
    return data.size() % RightRecordSize == 0;
}

// No hash file is the old form; its users have no password unless "usr.usv" held one. A hash
// file of this program always ends with its check line: the record counts and a checksum of
// both record files and of the hash lines, so that a rights file cut at a record boundary (or
// emptied) or a damaged hash is found: a right that is missing would otherwise allow, a lost
// hash lock its user out. A hash file without that line is therefore damaged, not old.
bool TUserVerw::LoadHashFile(const QByteArray &data, const QByteArray &users,
                             const QByteArray &rights)
{
    const qsizetype end = data.endsWith('\n') ? data.size() - 1 : data.size();
    const qsizetype checkStart = end > 0 ? data.lastIndexOf('\n', end - 1) + 1 : 0;
    const QByteArray checkLine = data.sliced(checkStart, end - checkStart);
    const QByteArray hashLines = data.left(checkStart);
    // Sets written before the check covered the hash lines carry the shorter checksum.
    if (checkLine != SetCheckLine(users, rights, hashLines)
        && checkLine != SetCheckLine(users, rights, QByteArray()))
        return false;
    QStringList seen;
    for (const QByteArray &raw : hashLines.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype tab = line.indexOf('\t');
        if (tab <= 0)
            return false;
        const QString userID = QString::fromUtf8(QByteArray::fromPercentEncoding(line.left(tab)));
        const QByteArray hash = line.mid(tab + 1);
        TUser *user = Users.GetUser(userID);
        // This program writes one line per user that has a password, and nothing else.
        if (!user || seen.contains(userID) || !IsPasswordHash(hash))
            return false;
        seen.append(userID);
        user->PasswordHash = QString::fromLatin1(hash);
    }
    return true;
}

QByteArray TUserVerw::SetCheckLine(const QByteArray &users, const QByteArray &rights,
                                   const QByteArray &hashLines)
{
    QCryptographicHash sum(QCryptographicHash::Sha256);
    sum.addData(users);
    sum.addData(rights);
    sum.addData(hashLines);
    return "#SET\t" + QByteArray::number(users.size() / UserRecordSize) + '\t'
        + QByteArray::number(rights.size() / RightRecordSize) + '\t' + sum.result().toHex();
}

bool TUserVerw::SaveUsers()
{
    switch (StoreUsers()) {
    case TStore::Saved:
        return true;
    case TStore::Failed:
        return false;
    case TStore::ChangedElsewhere:
        break;
    }
    ShowMsgDlg(kChangedElsewhere, mtWarning, mbOK, 0);
    ReloadUsers();
    return false;
}

TUserVerw::TStore TUserVerw::StoreUsers(const QStringList &replacedMarks)
{
    if (m_loadFailed) {
        // Writing now would replace files that could not be read with what little was read.
        qWarning("User files not written: they could not be read");
        return TStore::Failed;
    }
    QByteArray users, rights, hashes;
    for (int i = 0; i < Users.RightList.Count(); ++i)
        rights += RightRecord(QString(), *Users.RightList.At(i));
    for (int u = 0; u < Users.Count(); ++u) {
        const TUser &user = *Users.At(u);
        users += UserRecord(user);
        for (int i = 0; i < user.Rights.Count(); ++i)
            rights += RightRecord(user.UserID, *user.Rights.At(i));
        if (user.HasPassword())
            hashes += HashLine(user);
    }
    hashes += SetCheckLine(users, rights, hashes) + '\n';
    const QList<std::optional<QByteArray>> written {hashes, users, rights};
    // Nothing changed here: nothing to write, and nothing of another login's to overwrite.
    if (m_read && *m_read == written && replacedMarks.isEmpty())
        return TStore::Saved;
    const QList<TFileContent> set {
        {HashFile(), hashes}, {UserFile(), users}, {RightFile(), rights}};
    const QFileDevice::Permissions permissions = PrivateFilePermissions(UserFile());
    QString reason;
    bool changed = false;
    const bool ok = m_read
        ? WriteFileSetIfUnchanged(set, *m_read, permissions, &changed, &reason, replacedMarks)
        : WriteFileSet(set, permissions, &reason);
    if (changed)
        return TStore::ChangedElsewhere;
    if (!ok) {
        qWarning("User files not written: %s", qPrintable(reason));
        ShowMsgDlg(kWriteError, mtError, mbCancel, 0);
        return TStore::Failed;
    }
    m_read = written;
    return TStore::Saved;
}

TUserVerw::TReload TUserVerw::ReloadUsers()
{
    // Lists never read from the files (a first start) are memory's own.
    if (!m_read)
        return TReload::Ok;
    TUserVerw fresh(path);
    if (!fresh.LoadUsers())
        return TReload::Failed;
    // The logged-in user's object outlives the lists it came from: another thread may be
    // reading its name (the audit columns).
    std::unique_ptr<TUser> former;
    if (CurrentUser) {
        former = Users.TakeUser(CurrentUser);
        if (!former)
            former = std::move(m_formerUser); // deleted at an earlier reload
    }
    Users = std::move(fresh.Users);
    m_read = std::move(fresh.m_read);
    m_loadFailed = false;
    CurrentUser = former ? Users.GetUser(former->UserID) : nullptr;
    m_formerUser = std::move(former);
    if (!m_formerUser || (CurrentUser && !CurrentUser->Locked))
        return TReload::Ok;
    const bool deleted = !CurrentUser;
    if (deleted)
        CurrentUser = m_formerUser.get();
    ShowMsgDlg(QStringLiteral("Der angemeldete Benutzer \"%1\" wurde inzwischen unter einer "
                              "anderen Anmeldung %2.")
                   .arg(CurrentUser->UserID,
                        deleted ? QStringLiteral("gelöscht") : QStringLiteral("gesperrt")),
               mtWarning, mbOK, 0);
    return TReload::UserGone;
}

QStringList TUserVerw::AddRights(const QList<QPair<QString, QString>> &rights)
{
    if (m_windowsOpen > 0)
        return {};
    QStringList added;
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Unreadable files: the rights are added in memory alone, as they are not stored.
        const bool read = ReloadUsers() != TReload::Failed;
        added.clear();
        for (const auto &[id, text] : rights)
            if (Users.RightList.AddRight(id, text, true))
                added << text;
        if (added.isEmpty() || !read)
            return added;
        SortRights();
        if (StoreUsers() != TStore::ChangedElsewhere)
            return added;
    }
    // Not stored: the next call tries again.
    return {};
}

void TUserVerw::ShowUserVerwDlg()
{
    // Another login of the same folder may have changed the files since they were read.
    if (ReloadUsers() != TReload::Ok)
        return;
    if (g_dialogs) {
        ++m_windowsOpen;
        const auto closed = qScopeGuard([this] { --m_windowsOpen; });
        g_dialogs->UserAdministration(Users, CurrentUser);
    }
    SaveUsers();
}

void TUserVerw::ShowLoginDlg()
{
    ++m_windowsOpen;
    const auto closed = qScopeGuard([this] { --m_windowsOpen; });
    CurrentUser = g_dialogs ? g_dialogs->Login(Users) : nullptr;
    if (CurrentUser)
        LoginTime = TDateTime::Now();
}

void TUserVerw::SortRights()
{
    Users.RightList.Sort();
}

void TUserVerw::ShowRightListDlg()
{
    if (ReloadUsers() != TReload::Ok)
        return;
    if (g_dialogs) {
        ++m_windowsOpen;
        const auto closed = qScopeGuard([this] { --m_windowsOpen; });
        g_dialogs->RightListEditor(Users);
    }
    // The editor does this itself; repeated here so that no installed editor can leave entries
    // of removed rights behind.
    Users.RebuildUserRights();
    SaveUsers();
}

void TUserVerw::SetDialogs(TUserDialogs *dialogs)
{
    g_dialogs = dialogs;
}

TUserDialogs *TUserVerw::Dialogs()
{
    return g_dialogs;
}

QString AuditUserID()
{
    return UserAdmin && UserAdmin->CurrentUser ? UserAdmin->CurrentUser->UserID : QString();
}
