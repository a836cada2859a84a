#pragma once

#include <QFileDevice>
#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>

#include <sys/types.h>

class TOnvaraConfig;
class THotelPartnerConfig;
class THotelSpiderConfig;

// Opens the per-user settings below organisation "Quendel", application "Dovran Gastrion",
// already inside group "2018". Below GASTRION_HOME the settings live in a file of their own.
std::unique_ptr<QSettings> OpenUserSettings();

// The root that GASTRION_HOME names, or empty when it is not set.
QString GastrionHome();

// The data folder that the administrator set for every login of this workstation: the value
// "Directories/Common" of group "2018" in the system-wide settings
// ("/etc/xdg/Quendel/Dovran Gastrion.ini"; below GASTRION_HOME "system/Quendel/Dovran
// Gastrion.conf"). Empty
// when none is set; each login then has its own data folder.
QString ConfiguredCommonFolder();

// The permissions of a file the program keeps for its users ("gastrion.ini", the user files,
// the embedded database): read and write for the group inside the configured common folder,
// whose set-group-ID bit gives new files the folder's group; for the owner alone elsewhere.
QFileDevice::Permissions PrivateFilePermissions(const QString &file);

// Makes a folder of the program with every missing folder above it; false when it is not
// there afterwards. Those it makes inside the configured common folder get mode 2770, as the
// administrator gives the common folder itself: the group's other logins write in them too,
// and the set-group-ID bit gives what they hold the folder's group. Elsewhere they get 0700:
// they hold logs and files with guests' details.
bool MakeProgramDir(const QString &dir);
// The mode MakeProgramDir gives a folder it makes there.
mode_t ProgramDirMode(const QString &dir);

// Product texts of the running program.
namespace Product {
inline const QString Name = QStringLiteral("Dovran Gastrion");
inline const QString Release = QStringLiteral("2018");
QString FileVersion();
} // namespace Product

// The program's folders, where its per-user settings and window placements live, and what the
// product is called. Folders end in a path separator.
class TConfigStatus
{
public:
    // The program folder defaults to the folder of the running program file.
    explicit TConfigStatus(const QString &programDir = QString());
    ~TConfigStatus();

    void LoadDirectories();
    void SaveDirectories();

    const QString &DirPrinterConfig() const { return FDirPrinterConfig; }
    const QString &DirAppConfig() const { return FDirAppConfig; }
    const QString &DirAppTemp() const { return FDirAppTemp; }
    const QString &DirApp() const { return FDirApp; }
    const QString &DirAppData() const { return FDirAppData; }
    const QString &DirBackup() const { return FDirBackup; }
    const QString &DirReports() const { return FDirReports; }
    const QString &DirLog() const { return FDirLog; }
    const QString &DirUpdate() const { return FDirUpdate; }
    const QString &DirBasis() const { return FDirBasis; }
    const QString &DirHelp() const { return FDirHelp; }
    const QString &DirRepResource() const { return FDirRepResource; }

    QString ProductName() const;
    QString ProductBuild() const;
    QString ProductVersion() const;
    QString ProductFullName() const;
    // The value of Key in the version texts of a program file; empty for any other file.
    static QString GetFileVersionString(const QString &fileName, const QString &key);

    // The settings objects of the three interfaces; null until the main window creates them.
    TOnvaraConfig *Onvara = nullptr;
    int NewOVBookings = 0;
    THotelPartnerConfig *HotelPartner = nullptr;
    THotelSpiderConfig *HotelSpider = nullptr;

    // The system folders the defaults are formed from (user data, common data, documents).
    static QString UserDataRoot();
    static QString CommonDataRoot();
    static QString DocumentsRoot();

private:
    QString FDirPrinterConfig, FDirAppConfig, FDirAppTemp, FDirApp, FDirAppData, FDirBackup,
        FDirReports, FDirLog, FDirUpdate, FDirBasis, FDirHelp, FDirRepResource;
};

// The one configuration object of the program.
extern TConfigStatus *AppConfig;

// A folder text made to end in a path separator.
QString IncludeTrailingPathDelimiter(const QString &dir);
