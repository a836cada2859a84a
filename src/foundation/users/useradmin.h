#pragma once

#include "foundation/core/datetime.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

// The login name that has every right, whatever its lists say.
inline constexpr QStringView AdminUserID = u"ADMIN";

// Rights of the program's own, far above every stored tag, so that they cannot meet one; with
// the user administration (902) they copy, replace or maintain the whole database, hand the
// books out of the program, show an interface's password or give rights. A user has one of
// them only where it was given to him: a right never entered does not allow it (ADMIN has
// them all).
inline constexpr int RightUserAdministration = 902;
inline constexpr int RightDBOptimizer = 9001;
inline constexpr int RightRestore = 9002;
inline constexpr int RightDatorium = 9003;
inline constexpr int RightBackup = 9004;
inline constexpr int RightOnvaraConfig = 9011;
inline constexpr int RightHotelPartnerConfig = 9012;
inline constexpr int RightHotelSpiderConfig = 9013;
inline constexpr int RightLexwareSummiert = 9021;
inline constexpr int RightLexwareKomplett = 9022;
inline constexpr int RightDatevKomplett = 9023;
inline constexpr int RightGoBDExport = 9024;

// Whether the right (its ID) is one of those that only an entry allows.
bool IsGuardedRight(const QString &ID);

// One right: an ID (in practice an action's tag number), a display text in the list of
// possible rights, and whether a user may use it.
class TUserRight
{
public:
    static constexpr int MaxID = 40;
    static constexpr int MaxValue = 255;

    QString ID; // at most 40 characters
    QString Value; // at most 255 characters
    bool Access = true;
};

// An ordered list of rights with unique IDs, in order of insertion unless sorted.
class TUserRights
{
public:
    TUserRights() = default;
    TUserRights(const TUserRights &other);
    TUserRights &operator=(const TUserRights &other);
    TUserRights(TUserRights &&) = default;
    TUserRights &operator=(TUserRights &&) = default;

    // Appends an entry (ID cut to 40, Value to 255 characters); false and no change when an
    // entry of that (cut) ID exists.
    bool AddRight(const QString &ID, const QString &Value, bool Access);
    bool DeleteRight(const QString &ID);
    // True when the entry of this ID allows it, or when there is none and the right is not
    // guarded (IsGuardedRight).
    bool HasRight(const QString &ID) const;
    TUserRight *GetRight(const QString &ID) const;
    QString GetRightValue(const QString &ID) const;
    int Count() const { return int(m_items.size()); }
    TUserRight *At(int i) const { return m_items.at(size_t(i)).get(); }
    // By ID, comparing the character codes one by one as the user files hold them, so that
    // "1000" stands before "303" and "303" before "31".
    void Sort();
    void Clear() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TUserRight>> m_items;
};

// A user of the program. The password is never kept in clear, only as a salted hash.
class TUser
{
public:
    static constexpr int MaxUserID = 20;
    static constexpr int MaxName = 40;
    static constexpr int MaxVorname = 40;
    static constexpr int MaxPassword = 20;
    static constexpr int MaxBemerkung = 255;

    QString UserID; // login name, at most 20 characters
    QString Name; // at most 40
    QString Vorname; // at most 40
    QString Bemerkung; // at most 255
    bool Locked = false;
    TUserRights Rights;
    // crypto_pwhash_str text; empty when the user has no password and so cannot log in.
    QString PasswordHash;

    bool IsAdmin() const { return UserID == AdminUserID; }
    // ADMIN has every right; otherwise a right never entered allows, unless it is guarded.
    bool HasRight(const QString &ID) const;
    bool HasRight(int tag) const { return HasRight(QString::number(tag)); }

    // Exact comparison with the password set last; false when there is none.
    bool CheckPassword(const QString &password) const;
    // Hashes the password with a fresh random salt; false (and the old hash kept) when hashing
    // failed for want of memory.
    bool SetPassword(const QString &password);
    bool HasPassword() const { return !PasswordHash.isEmpty(); }
};

// The work and memory a password hash costs (libsodium's limits of crypto_pwhash).
struct TPasswordHashCost
{
    unsigned long long OpsLimit = 0;
    size_t MemLimit = 0;
};
// The cheapest cost the hash allows.
TPasswordHashCost CheapestPasswordHashCost();
// For test code only: where set, the cost SetPassword hashes at instead of libsodium's
// interactive limits. The test support sets the cheapest for the tests, whose subject is rarely
// that cost; nothing the program reads sets it. A stored hash carries its cost, so a cheap one
// is checked as any other.
extern TPasswordHashCost (*PasswordHashCostOfTests)();

// Spends on password what a check of a real user's password spends, and is always false: the
// login checks a name that is unknown, locked or without a password so, so that the answer's
// time tells no name.
bool CheckPasswordOfNobody(const QString &password);
// How many checks CheckPasswordOfNobody has made in this run, for tests of the login's order.
quint64 ChecksOfNobody();

// Only ADMIN may change ADMIN's password, rights or lock; whoever may open the user
// administration may change those of every other user. Without a logged-in user (actor null)
// ADMIN stays untouchable.
bool MayChangeSecurityOf(const TUser *actor, const TUser &target);

// True when every character of the text can be stored in the user files; otherwise shows which
// field (its caption) holds one that cannot and returns false.
bool CheckUserFileText(const QString &text, const QString &caption);

// The users in order of insertion with the list of possible rights. Owns its users.
class TUsers
{
public:
    TUsers() = default;
    TUsers(const TUsers &) = delete;
    TUsers &operator=(const TUsers &) = delete;
    TUsers(TUsers &&) = default;
    TUsers &operator=(TUsers &&) = default;

    bool UserExists(const QString &UserID) const;
    // False, and the user dropped, when a user of that login name exists.
    bool AddUser(std::unique_ptr<TUser> User);
    bool DeleteUser(const QString &UserID);
    // Takes the user out of the list, to the caller; null when it is not in the list.
    std::unique_ptr<TUser> TakeUser(const TUser *User);
    TUser *GetUser(const QString &UserID) const;
    bool LockUser(const QString &UserID, bool Lock);
    bool IsUserLocked(const QString &UserID) const;
    // Drops from every user's own list the entries whose ID is no longer a possible right.
    void RebuildUserRights();
    int Count() const { return int(m_users.size()); }
    TUser *At(int i) const { return m_users.at(size_t(i)).get(); }

    TUserRights RightList;

private:
    std::vector<std::unique_ptr<TUser>> m_users;
};

// The windows the user administration opens; the program installs them, tests script them.
class TUserDialogs
{
public:
    virtual ~TUserDialogs() = default;
    // Returns the user who logged in, or null when the login was cancelled.
    virtual TUser *Login(TUsers &users) = 0;
    virtual void UserAdministration(TUsers &users, const TUser *currentUser) = 0;
    virtual void RightListEditor(TUsers &users) = 0;
};

// The users and their rights from the user files in one folder, and who is logged in.
// "usr.usv" and "uri.usv" keep the fixed record layout other programs read; their password
// field stays empty. The password hashes live beside them in "usr.pwh", one line per user:
// the login name (percent-encoded UTF-8), a tab and the crypto_pwhash_str text, and a last
// line "#SET", the record counts of both files and a SHA-256 of them and of the hash lines.
// The three files are written as one set (WriteFileSet) and read as one (ReadFileSet). A
// "usr.usv" that still holds clear passwords (and no hash file) is read, the passwords hashed
// in memory, and written in the new form at the next save.
// Several logins (and workstations) may share the folder: lists read from the files are read
// anew before they are changed, and written only while the files are still as read.
class TUserVerw
{
public:
    enum class TReload {
        Ok,
        UserGone, // the logged-in user was deleted or locked meanwhile (said)
        Failed, // the files could not be read (said); the lists stay as they were
    };

    static constexpr int UserRecordSize = 381;
    static constexpr int RightRecordSize = 319;
    static constexpr const char *UserFileName = "usr.usv";
    static constexpr const char *RightFileName = "uri.usv";
    static constexpr const char *HashFileName = "usr.pwh";
    // Left by a first start of earlier versions that was cut off while it wrote the user files;
    // the set beside it counts as none.
    static constexpr const char *FirstStartMarkerName = "usr.setup";

    explicit TUserVerw(const QString &path);

    // Reads the user files into the (empty) lists; on an error shows "Fehler beim Lesen der
    // Benutzerinformationen.", keeps what was read and returns false. After a failed load
    // SaveUsers refuses to write, so that the files on disk stay as they are.
    bool LoadUsers();
    // Writes all user files anew, together or not at all, readable by their owner only; on an
    // error shows "Fehler beim Schreiben der Benutzerinformationen." and returns false. Lists
    // read from the files are written only while the files are still as read (or last written
    // here); when another login wrote them meanwhile, nothing is stored: the user is told that
    // the changes must be made again, the lists are read anew, and the answer is false.
    bool SaveUsers();
    // Reads the files anew into the lists when they were read from the files before (LoadUsers)
    // and finds the logged-in user again by name. One that another login deleted meanwhile
    // stays logged in as it logged in; deleted or locked, that is said.
    TReload ReloadUsers();
    // The rights the start adds for new menu items (ID, display text): the files read anew, the
    // rights still missing added and sorted in, and written while the files are as read (read
    // and added again when another login wrote them between). Answers the display texts added
    // and stored. Nothing while a window of the users is open: the reload would take its lists
    // away; the next call after it closed adds them.
    QStringList AddRights(const QList<QPair<QString, QString>> &rights);
    void ShowUserVerwDlg();
    void ShowLoginDlg();
    void Logout() { CurrentUser = nullptr; }
    void SortRights();
    void ShowRightListDlg();

    QString UserFile() const;
    QString RightFile() const;
    QString HashFile() const;
    QString FirstStartMarker() const;
    // The files written together: the hash file, "usr.usv" and "uri.usv".
    QStringList SetFiles() const;
    // A first start is due: no user file stands in the folder, or a first start was cut off
    // while it wrote them. A set that lacks only some of its files is no first start (loading
    // reports it), so that removing a file never lets anyone choose ADMIN's password anew.
    static bool UserFilesMissing(const QString &path);
    enum class TFirstStart {
        Written,
        SetUpElsewhere, // another login wrote a set first; nothing written here
        Failed, // reading or writing failed (shown)
    };
    // Writes the user files of a first start: ADMIN (with its password set) as the one user
    // and the given possible rights (ID, display text). Only while no set stands, a set left
    // with the first-start marker counting as none: checked under the set's lock as it is
    // written, since several logins may have asked for ADMIN's password at the same time.
    static TFirstStart CreateFirstUserFiles(const QString &path, std::unique_ptr<TUser> admin,
                                            const QList<QPair<QString, QString>> &rights);

    // Not owned; null shows nothing (the login then counts as cancelled).
    static void SetDialogs(TUserDialogs *dialogs);
    static TUserDialogs *Dialogs();

    TUsers Users;
    TUser *CurrentUser = nullptr;
    TDateTime LoginTime;
    QString path;

private:
    int m_windowsOpen = 0; // the user administration, the rights editor, the login
    // Clear passwords of the old form are handed back, to be hashed once the set is checked.
    bool LoadUserFile(const QByteArray &data, QList<QPair<QString, QString>> &clearPasswords);
    bool LoadRightFile(const QByteArray &data);
    bool LoadHashFile(const QByteArray &data, const QByteArray &users, const QByteArray &rights);
    // The hash file's last line: the record counts and a checksum of both record files and of
    // the hash lines before it.
    static QByteArray SetCheckLine(const QByteArray &users, const QByteArray &rights,
                                   const QByteArray &hashLines);
    enum class TStore { Saved, ChangedElsewhere, Failed };
    // SaveUsers without its answer to another login's change; the marks named are removed with
    // the write (WriteFileSetIfUnchanged).
    TStore StoreUsers(const QStringList &replacedMarks = {});

    bool m_loadFailed = false;
    // The files as last read or written here (hash file, "usr.usv", "uri.usv"); none while the
    // lists were never read from the files (a first start).
    std::optional<QList<std::optional<QByteArray>>> m_read;
    // The object the logged-in user was before the last reload: another thread may still read
    // its name. The logged-in user itself after another login deleted it.
    std::unique_ptr<TUser> m_formerUser;
};

// The one user administration of the program.
extern TUserVerw *UserAdmin;

// The current user's ID for the audit columns of a record; empty when nobody is logged in.
QString AuditUserID();
