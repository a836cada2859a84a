/*
 * Works out the program's folders, creates the missing ones and keeps the login's choices in its
 * settings. GASTRION_HOME moves the settings and the default roots below one folder, and a
 * configured common folder takes the place of the shared data root. TConfigStatus loads the
 * folders when constructed and stores them when destroyed. Loading sets defaults first, lays
 * stored values over them, then creates the folders and sets their modes. Whether a path lies
 * inside the common folder decides between group and owner-only access.
 */
#include "foundation/settings/configstatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

TConfigStatus *AppConfig = nullptr;

namespace {
// Relative, and ending in a slash: it is appended to a root that ends in one, and folder names are
// appended to it.
const QString kProgramPath = QStringLiteral("Quendel/Dovran Gastrion/2018/");
// The registry-backed folders' value names, in the order they are read.
const char *const kDirValueNames[]
    = {"Printer", "Settings", "TempDir", "Data", "Backup", "Reports", "Log", "Update"};

// The folders a common folder of the workstation holds for every login: a login's own value
// from before it was set would keep that login apart, and the login keeps it for a later
// workstation without one.
bool FixedByCommon(const char *valueName)
{
    for (const char *fixed : {"Data", "Reports", "Log", "Update"})
        if (qstrcmp(valueName, fixed) == 0)
            return true;
    return false;
}
} // namespace

QString GastrionHome()
{
    return qEnvironmentVariable("GASTRION_HOME");
}

std::unique_ptr<QSettings> OpenUserSettings()
{
    // Opened by scope, Qt also looks up missing values in the system-wide settings; opened by file
    // name, it reads that file alone.
    std::unique_ptr<QSettings> s;
    const QString home = GastrionHome();
    if (!home.isEmpty())
        s = std::make_unique<QSettings>(
            QDir(home).filePath(QStringLiteral("settings/Quendel/Dovran Gastrion.conf")),
            QSettings::IniFormat);
    else
        s = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                        QStringLiteral("Quendel"),
                                        QStringLiteral("Dovran Gastrion"));
    // The group stays open for the caller, so "Directories" in LoadDirectories and SaveDirectories
    // means "2018/Directories".
    s->beginGroup(QStringLiteral("2018"));
    return s;
}

QString ConfiguredCommonFolder()
{
    const QString home = GastrionHome();
    std::unique_ptr<QSettings> s;
    if (!home.isEmpty())
        s = std::make_unique<QSettings>(
            QDir(home).filePath(QStringLiteral("system/Quendel/Dovran Gastrion.conf")),
            QSettings::IniFormat);
    else
        s = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::SystemScope,
                                        QStringLiteral("Quendel"),
                                        QStringLiteral("Dovran Gastrion"));
    const QString folder = s->value(QStringLiteral("2018/Directories/Common")).toString().trimmed();
    // The closing slash lets the callers' prefix tests match whole folder names: with "/srv/data/"
    // set, "/srv/data2/x" is not inside. cleanPath also removes doubled slashes and "..", as the
    // callers do with the path they compare.
    return folder.isEmpty() ? QString() : IncludeTrailingPathDelimiter(QDir::cleanPath(folder));
}

QFileDevice::Permissions PrivateFilePermissions(const QString &file)
{
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QString common = ConfiguredCommonFolder();
    if (common.isEmpty())
        return owner;
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    if (!path.startsWith(common))
        return owner;
    return owner | QFileDevice::ReadGroup | QFileDevice::WriteGroup;
}

bool MakeProgramDir(const QString &dir)
{
    // A text of blanks would otherwise make a folder of that name below the current one.
    if (dir.trimmed().isEmpty())
        return false;
    const QString path = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    // Collected before mkpath, since afterwards nothing shows which folders are new. With only
    // "/a" present, "/a/b/c" gives "/a/b" and "/a/b/c", outermost first.
    QStringList missing;
    for (QString p = path; !p.isEmpty() && !QFileInfo::exists(p);) {
        missing.prepend(p);
        const QString up = QFileInfo(p).path();
        // The root is its own parent; without this stop the loop would not end.
        if (up == p)
            break;
        p = up;
    }
    if (!QDir().mkpath(path))
        return false;
    // mkpath's modes depend on the umask, chmod's do not. Folders that stood before keep their
    // mode.
    for (const QString &made : missing)
        ::chmod(QFile::encodeName(made).constData(), ProgramDirMode(made));
    return true;
}

mode_t ProgramDirMode(const QString &dir)
{
    const QString common = ConfiguredCommonFolder();
    // With the slash added, the common folder itself counts as inside and gets the group mode too.
    const QString path
        = IncludeTrailingPathDelimiter(QDir::cleanPath(QFileInfo(dir).absoluteFilePath()));
    return !common.isEmpty() && path.startsWith(common) ? 02770 : 0700;
}

QString Product::FileVersion()
{
    // The macro has to be a plain string literal, as QStringLiteral builds the text at compile
    // time.
    return QStringLiteral(GASTRION_FILE_VERSION);
}

QString IncludeTrailingPathDelimiter(const QString &dir)
{
    // An empty text stays empty; a slash added to it would name the root folder.
    if (dir.isEmpty() || dir.endsWith(u'/'))
        return dir;
    return dir + u'/';
}

QString TConfigStatus::UserDataRoot()
{
    const QString home = GastrionHome();
    if (!home.isEmpty())
        return IncludeTrailingPathDelimiter(QDir(home).filePath(QStringLiteral("user")));
    return IncludeTrailingPathDelimiter(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString TConfigStatus::CommonDataRoot()
{
    // A workstation's data folder belongs to the user who runs the program; a desktop
    // user cannot write a machine-wide folder.
    const QString home = GastrionHome();
    if (!home.isEmpty())
        return IncludeTrailingPathDelimiter(QDir(home).filePath(QStringLiteral("common")));
    // The same place as UserDataRoot: without GASTRION_HOME and a common folder, the data, log and
    // settings folders lie side by side in one program folder.
    return IncludeTrailingPathDelimiter(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString TConfigStatus::DocumentsRoot()
{
    const QString home = GastrionHome();
    if (!home.isEmpty())
        return IncludeTrailingPathDelimiter(QDir(home).filePath(QStringLiteral("documents")));
    return IncludeTrailingPathDelimiter(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

TConfigStatus::TConfigStatus(const QString &programDir)
{
    // A given folder wins, then the program file's folder, then the current folder when no
    // application object exists yet. Must be set before LoadDirectories, which derives FDirBasis
    // from it.
    FDirApp = IncludeTrailingPathDelimiter(
        programDir.isEmpty() && QCoreApplication::instance()
            ? QCoreApplication::applicationDirPath()
            : (programDir.isEmpty() ? QDir::currentPath() : programDir));
    LoadDirectories();
}

TConfigStatus::~TConfigStatus()
{
    // Stores the folders in effect, defaults included, so the next start reads them as the login's
    // own values even if the default roots have changed since.
    SaveDirectories();
}

void TConfigStatus::LoadDirectories()
{
    const QString u = UserDataRoot() + kProgramPath;
    // A common folder set for the whole workstation holds the data, reports, logs and updates
    // of every login; no login's own setting moves them.
    const QString common = ConfiguredCommonFolder();
    const QString c = common.isEmpty() ? CommonDataRoot() + kProgramPath : common;
    const QString d = DocumentsRoot() + kProgramPath;
    FDirPrinterConfig = u + QStringLiteral("Printer/");
    FDirAppConfig = u + QStringLiteral("Settings/");
    FDirAppTemp = u + QStringLiteral("Temp/");
    FDirAppData = c;
    FDirBackup = d + QStringLiteral("Backup/");
    FDirReports = c + QStringLiteral("Reports/1/DE/");
    FDirLog = c + QStringLiteral("Log/");
    FDirUpdate = c + QStringLiteral("Update/");
    // The parent of the program folder: "/opt/x/bin/" gives "/opt/x/". This folder and the two
    // below it are derived anew at each load and are neither stored nor created here.
    FDirBasis = IncludeTrailingPathDelimiter(QDir::cleanPath(FDirApp + QStringLiteral("..")));
    FDirHelp = FDirBasis + QStringLiteral("Help/");
    FDirRepResource = FDirBasis + QStringLiteral("Resources/Reports/DE/");

    // Same order as kDirValueNames, because the loop below pairs the two by index; SaveDirectories
    // repeats the order. A new folder needs its place in all three lists and a higher loop bound.
    QString *targets[] = {&FDirPrinterConfig, &FDirAppConfig, &FDirAppTemp, &FDirAppData,
                          &FDirBackup,        &FDirReports,   &FDirLog,     &FDirUpdate};
    // The login's own folders of data, logs and guests' details where they stand by default.
    // Made with the umask's mode by an earlier build, they become private at start; a folder
    // the login named itself is left as it is, and so is the common folder, whose logins share
    // its modes.
    QStringList privateByDefault;
    // Taken while the members still hold the defaults; the stored values below may replace them.
    for (const QString *dir :
         {&FDirAppData, &FDirReports, &FDirLog, &FDirUpdate, &FDirPrinterConfig, &FDirAppTemp})
        if (ProgramDirMode(*dir) == 0700)
            privateByDefault << *dir;
    auto settings = OpenUserSettings();
    if (settings->childGroups().contains(QStringLiteral("Directories"))) {
        settings->beginGroup(QStringLiteral("Directories"));
        for (int i = 0; i < 8; ++i) {
            // Qt reads an unquoted comma in an INI file as a list, so a hand-written /data/a,b
            // arrives as a string list and the default stays.
            const QVariant v = settings->value(QString::fromLatin1(kDirValueNames[i]));
            // A value of another type counts as empty; blanks only keep the default.
            const QString text = v.metaType().id() == QMetaType::QString ? v.toString() : QString();
            const bool fixedByCommon = !common.isEmpty() && FixedByCommon(kDirValueNames[i]);
            // Trimming serves the test only; the folder is taken as written.
            if (!text.trimmed().isEmpty() && !fixedByCommon)
                *targets[i] = IncludeTrailingPathDelimiter(text);
        }
        settings->endGroup();
    }
    for (QString *dir : targets)
        MakeProgramDir(*dir);
    // Compared by path text: a stored value that repeats a default still matches and becomes 0700,
    // while a path not among those defaults is left alone.
    for (const QString *dir :
         {&FDirAppData, &FDirReports, &FDirLog, &FDirUpdate, &FDirPrinterConfig, &FDirAppTemp})
        if (privateByDefault.contains(*dir))
            ::chmod(QFile::encodeName(*dir).constData(), 0700);
}

void TConfigStatus::SaveDirectories()
{
    auto settings = OpenUserSettings();
    settings->beginGroup(QStringLiteral("Directories"));
    const QString *values[] = {&FDirPrinterConfig, &FDirAppConfig, &FDirAppTemp, &FDirAppData,
                               &FDirBackup,        &FDirReports,   &FDirLog,     &FDirUpdate};
    const bool common = !ConfiguredCommonFolder().isEmpty();
    // With a common folder set, its four values are skipped, as writing them would replace the
    // login's own stored folders with the common ones.
    for (int i = 0; i < 8; ++i)
        if (!common || !FixedByCommon(kDirValueNames[i]))
            settings->setValue(QString::fromLatin1(kDirValueNames[i]), *values[i]);
    settings->endGroup();
    settings->sync();
}

QString TConfigStatus::GetFileVersionString(const QString &fileName, const QString &key)
{
    // Our program files carry their version texts in the program itself; no other file has any.
    const QString self
        = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    // Canonical paths resolve links and "..", so a link to the program still matches. A file that
    // does not exist has an empty one and matches nothing.
    if (self.isEmpty()
        || QFileInfo(fileName).canonicalFilePath() != QFileInfo(self).canonicalFilePath())
        return QString();
    if (key == u"ProductName")
        return Product::Name;
    if (key == u"FileVersion")
        return Product::FileVersion();
    if (key == u"Produktrelease")
        return Product::Release;
    if (key == u"CompanyName")
        return QStringLiteral("Quendel");
    if (key == u"FileDescription")
        return Product::Name;
    return QString();
}

QString TConfigStatus::ProductName() const
{
    return Product::Name;
}

QString TConfigStatus::ProductBuild() const
{
    return Product::FileVersion();
}

QString TConfigStatus::ProductVersion() const
{
    return Product::Release;
}

QString TConfigStatus::ProductFullName() const
{
    // Gives "Dovran Gastrion 2018". Passing both texts in one arg call fills the places in one
    // pass, so a "%2" inside the name would stay as it is.
    return QStringLiteral("%1 %2").arg(ProductName(), ProductVersion());
}
