#include "startup.h"

#include "appglobals.h"
#include "billing/exportrechte.h"
#include "billing/kasse.h"
#include "billing/leistbuchen.h"
#include "billing/rechnummer.h"
#include "booking/buchung.h"
#include "booking/prices/preisvarianten.h"
#include "clientvariants.h"
#include "foundation/db/dbbuilder.h"
#include "foundation/db/dberror.h"
#include "foundation/db/dm.h"
#include "foundation/db/schema.h"
#include "foundation/db/searchpathtrust.h"
#include "foundation/messages/globalrefresh.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/formatsettings.h"
#include "foundation/users/useradmin.h"
#include "frontdesk/frontdeskvarianten.h"
#include "masterdata/dbbackup.h"
#include "roomplan/bpconf.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

QString ProgramDir(const QString &given)
{
    if (!given.isEmpty())
        return given;
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

} // namespace

TAppModules::TAppModules(const QString &programDir)
{
    const QString dir = ProgramDir(programDir);
    m_previousRefresher = GlobalRefresher;
    m_previousConfig = AppConfig;

    CurrencyDisplayFormat = QStringLiteral(",0.00;-,0.00");
    Kasse::SetUserKasseNr(1);
    UserAdmin = nullptr;
    // Every text the program shows is German, whatever language the workstation speaks.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Qt's own texts too: the context menu of every text field, the buttons of standard boxes.
    if (QCoreApplication::instance()) {
        m_qtTexts = std::make_unique<QTranslator>();
        if (m_qtTexts->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(m_qtTexts.get());
        else
            m_qtTexts.reset();
    }
    FormatSettings = ProgramFormatSettings(QLocale());

    LoadClientVariants(dir);
    PreisVarianten = {ClientVariant.VKT, ClientVariant.qpt, ClientVariant.PersonenSumme,
                      ClientVariant.tuvq, ClientVariant.orvik, ClientVariant.rqm};
    FrontdeskVarianten = {};
    FrontdeskVarianten.Prospekt = ClientVariant.kelvara;
    FrontdeskVarianten.KndSucheSpaltenfolge = ClientVariant.tuvq;
    FrontdeskVarianten.AnzahlungBerechnen = ClientVariant.vunt;
    FrontdeskVarianten.AnzahlungsRechnung = ClientVariant.maelor;
    TKassenVarianten kasse;
    kasse.Geraete = ClientVariant.rqm;
    kasse.AnzahlungsRechnung = ClientVariant.maelor;
    kasse.NumKreise = ClientVariant.NumKreise;
    kasse.Stornogutschrift = ClientVariant.kelvara;
    kasse.OhneDruckFrage = ClientVariant.tuvq;
    Kasse::SetVarianten(kasse);
    RechNrAusNumKreisen = ClientVariant.NumKreise;
    TReserv::VerpflegungDefault = ClientVariant.Verpflegung;
    LeistBuchenPreisManuell = ClientVariant.Verpflegung;
    ExportVarianten = {ClientVariant.DatevZahlungskonto, ClientVariant.DatevFestDebitor,
                       ClientVariant.LexwareLogis5014};
    LoadPlanSwitches(dir);

    SetMsgDlgEnabled(true);

    m_refresher = std::make_unique<TGlobalRefresh>();
    GlobalRefresher = m_refresher.get();

    m_config = std::make_unique<TConfigStatus>(dir);
    AppConfig = m_config.get();
}

TAppModules::~TAppModules()
{
    AppConfig = m_previousConfig;
    m_config.reset();
    GlobalRefresher = m_previousRefresher;
    m_refresher.reset();
}

bool PrepareEmbeddedDatabase(TDM &dm)
{
    if (QFileInfo::exists(dm.IniFileName())) {
        // Only the start that writes the settings builds a database. With settings that cannot
        // be used, or a database file that is missing, this workstation would else split off
        // from the hotel's data onto a new empty database.
        const QString problem = DatabaseIniProblem(dm.IniFileName());
        if (!problem.isEmpty()) {
            ShowMsgDlg(
                QStringLiteral("Die Einstellungsdatei \"%1\" kann nicht verwendet werden.\r%2\r"
                               "Das Programm wird beendet.")
                    .arg(dm.IniFileName(), problem),
                mtError, mbOK, 0);
            return false;
        }
        // A missing database is named before anything else is asked (such as ADMIN's password).
        dm.cnMainBeforeConnect();
        if (dm.Settings.IsEmbedded() && !DbBuilder::DatabaseExists(dm.Settings, dm.DataDir())) {
            ShowMsgDlg(QStringLiteral("Die Datenbankdatei \"%1\" fehlt oder ist leer. Sie wird nur "
                                      "beim ersten Start oder mit \"gastrion-admin create\" "
                                      "angelegt.\rDas Programm wird beendet.")
                           .arg(dm.Settings.SqliteFile(dm.DataDir())),
                       mtError, mbOK, 0);
            return false;
        }
        return true;
    }
    // A first start: the database first, then the settings that name it, so that a start cut
    // off in between is a first start again and finds the database already built. Another
    // login's first start on the same folder may place it at any moment, also while this one
    // builds its own: this start then goes on with that one.
    const TDbSettings settings = FirstStartSettings();
    try {
        DbBuilder::CreateDatabase(settings, dm.DataDir(), BuiltInSchema());
    } catch (const EDatabaseExists &) {
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Fehler beim Anlegen der Datenbank: ") + ExceptionText(e),
                   mtError, mbOK, 0);
        return false;
    }
    if (!EnsureIniFile(dm.DataDir())) {
        ShowMsgDlg(
            QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(dm.IniFileName()),
            mtError, mbOK, 0);
        return false;
    }
    return true;
}

bool CheckServerDatabase(TDM &dm)
{
    dm.cnMainBeforeConnect();
    if (dm.Settings.IsEmbedded())
        return true;
    try {
        // Left open for the data module, which would else log in to the server a second time.
        // A restore closes the database to new sessions while it works, and renames it.
        DbBackup::OpenBesideRestore(dm.Settings, [&dm] { dm.OpenConnection(); });
    } catch (const EDatabaseError &e) {
        ShowMsgDlg(e.Message() + QStringLiteral("\rDas Programm wird beendet."), mtError, mbOK, 0,
                   QString(), e.Details());
        return false;
    }
    // A template passes what it holds to every database made after it: the program writes
    // nothing into one, not even at its start. template0 and template1 are the server's own
    // templates also where their mark was taken off (as an earlier restore left template1);
    // a hotel in the maintenance database "postgres" works on.
    QString name;
    try {
        // Before the first statement that could find another login's function or operator.
        RequireTrustedSearchPath(dm.cnMain());
        if (!DbBuilder::ServersOwnDatabase(dm.cnMain(), name).value_or(false))
            return true;
    } catch (const std::exception &e) {
        ShowMsgDlg(ExceptionText(e) + QStringLiteral("\rDas Programm wird beendet."), mtError, mbOK,
                   0, QString(), ExceptionDetails(e));
        return false;
    }
    ShowMsgDlg(DbBuilder::ServersOwnDatabaseText(name, true)
                   + QStringLiteral(" Das Programm schreibt nichts in eine Vorlage; wie das Hotel "
                                    "in eine Datenbank kommt, in der es arbeiten kann, nennt "
                                    "\"gastrion-admin check\".\rDas Programm wird beendet."),
               mtError, mbOK, 0);
    return false;
}
