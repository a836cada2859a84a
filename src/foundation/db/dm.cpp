/*
 * Opens the program's main database connection, builds the objects that work on it and takes them
 * down again. DMCreate reads gastrion.ini into the global Settings, opens the connection, checks
 * version and schema, and then builds the dictionary, the tax and currency objects and whatever
 * was registered with RegisterLayerObject. DMDestroy undoes this in reverse order and closes the
 * connection. ReConnect replaces only the connection and leaves the built objects standing. The
 * free functions at the end write a first ini file and check an existing one.
 */
#include "foundation/db/dm.h"

#include "foundation/core/silentabort.h"

#include "foundation/db/dberror.h"
#include "foundation/db/schemadiff.h"
#include "foundation/db/versioncheck.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/mandant.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/messages/workcontext.h"
#include "foundation/money/currencycalc.h"
#include "foundation/money/mwst.h"
#include "foundation/settings/configstatus.h"
#include "foundation/settings/inifile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QStringDecoder>
#include <QThread>

#include <vector>

// Null until a TDM is assigned; RegisterLayerObject tests for that, so registering may come before
// the database module exists.
TDM *DM = nullptr;

namespace {
const QString kSection = QStringLiteral("DATABASE");

QString NoConnectionText()
{
    return QStringLiteral("%1 %2 konnte keine Verbindung mit der Datenbank herstellen.")
        .arg(Product::Name, Product::Release);
}
} // namespace

// The object's address makes the connection name unique among living TDM objects; DMDestroy later
// compares this name to tell its own layer from another's.
TDM::TDM(const QString &dataDir)
    : m_dataDir(dataDir), m_connectionName(QStringLiteral("cnMain-%1").arg(quintptr(this)))
{
}

TDM::~TDM()
{
    // The layer goes first, because its objects work on the connection that CloseDatabase then
    // takes away by name.
    DMDestroy();
    CloseDatabase(m_connectionName);
}

QString TDM::IniFileName() const
{
    return QDir(m_dataDir).filePath(QStringLiteral("gastrion.ini"));
}

// Runs before every opening, so a changed ini file takes effect at the next reconnect. The current
// value is passed as the default for each entry: one missing from the file keeps what Settings
// already held instead of becoming empty.
void TDM::cnMainBeforeConnect()
{
    const TIniFile ini(IniFileName());
    Settings.SERVER = ini.ReadString(kSection, QStringLiteral("SERVER"), Settings.SERVER);
    Settings.DATABASE = ini.ReadString(kSection, QStringLiteral("DATABASE"), Settings.DATABASE);
    Settings.USERNAME = ini.ReadString(kSection, QStringLiteral("USERNAME"), Settings.USERNAME);
    Settings.PASSWORD = ini.ReadString(kSection, QStringLiteral("PASSWORD"), Settings.PASSWORD);
    Settings.ODBCNAME = ini.ReadString(kSection, QStringLiteral("ODBCNAME"), Settings.ODBCNAME);
    Settings.sslmode = ini.ReadString(kSection, QStringLiteral("sslmode"), Settings.sslmode);
    Settings.sslrootcert
        = ini.ReadString(kSection, QStringLiteral("sslrootcert"), Settings.sslrootcert);
}

// Throws when the settings cannot lead to a database; DMCreate and ReConnect turn that into a
// message. The ini file must be read first, since every check below looks at Settings.
void TDM::OpenConnection()
{
    cnMainBeforeConnect();
    WarnOfReadableIniFile();
    // A missing ini file is an error only if nothing else has named the embedded database; with
    // DATABASE already set, the opening goes on without the file.
    if (Settings.IsEmbedded() && !QFileInfo::exists(IniFileName()) && Settings.DATABASE.isEmpty())
        throw EDatabaseError(QStringLiteral("Die Datei \"%1\" fehlt.").arg(IniFileName()));
    if (!Settings.IsEmbedded() && Settings.DATABASE.trimmed().isEmpty())
        throw EDatabaseError(
            QStringLiteral("In \"%1\" ist keine Datenbank angegeben.").arg(IniFileName()));
    if (Settings.IsEmbedded()) {
        // Opening would make an empty file a database without tables; it is reported instead.
        const QFileInfo file(Settings.SqliteFile(m_dataDir));
        if (file.isFile() && file.size() == 0)
            throw EDatabaseError(
                QStringLiteral("Die Datenbankdatei \"%1\" ist leer. Mit \"gastrion-admin create\" "
                               "wird die Datenbank darin angelegt.")
                    .arg(file.absoluteFilePath()));
    }
    // The waits are set on the connection just opened, so each reconnect has to set them again;
    // doing it here covers both callers.
    SetInteractiveWaits(OpenDatabase(Settings, m_dataDir, m_connectionName));
}

void TDM::WarnOfReadableIniFile()
{
    // Once per run: a password in a file every user of the computer can read.
    if (m_readableIniWarned || Settings.PASSWORD.isEmpty())
        return;
    const QFileInfo ini(IniFileName());
    if (!ini.exists() || !(ini.permissions() & QFileDevice::ReadOther))
        return;
    // Set only once a warning is due: a file that becomes readable for others later is still
    // noticed at the next connect.
    m_readableIniWarned = true;
    ShowMsgDlg(
        QStringLiteral("Die Datei \"%1\" enthält das Passwort der Datenbank und ist für alle "
                       "Benutzer dieses Computers lesbar. Bitte lassen Sie nur den Benutzer "
                       "des Programms die Datei lesen (chmod 600).")
            .arg(ini.absoluteFilePath()),
        mtWarning, mbOK, 0);
}

void TDM::CloseConnection()
{
    DisconnectDatabase(m_connectionName);
}

QSqlDatabase TDM::cnMain() const
{
    // The false keeps Qt from opening the connection on access. Otherwise Connected would reopen a
    // closed connection by merely asking about it.
    return QSqlDatabase::database(m_connectionName, false);
}

bool TDM::Connected() const
{
    return QSqlDatabase::contains(m_connectionName) && cnMain().isOpen();
}

namespace {

// One registered object of the layer. Created makes the two functions alternate: Destroy runs only
// after a Create that succeeded, and Create not again until Destroy has run.
struct TLayerObject
{
    QString Name;
    std::function<void()> Create;
    std::function<void()> Destroy;
    bool Created = false;
};

// A static inside a function is made at its first use, so registrations from the static
// initialisers of other source files find the list ready in whatever order they run.
std::vector<TLayerObject> &LayerObjects()
{
    static std::vector<TLayerObject> objects;
    return objects;
}

void CreateLayerObjects()
{
    for (TLayerObject &o : LayerObjects())
        if (!o.Created) {
            o.Create();
            // Marked only after Create has returned. If it throws, this object stays unmarked, and
            // DMDestroy then destroys just the ones made before it.
            o.Created = true;
        }
}

void DestroyLayerObjects()
{
    auto &objects = LayerObjects();
    // Last made, first destroyed, so an object may rely on those registered before it until its
    // own end.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (it->Created) {
            it->Destroy();
            it->Created = false;
        }
}

} // namespace

// The first registration of a name wins and repeats are ignored, which allows calling this more
// than once. An object registered after the layer was built is created at once, because
// CreateLayerObjects has already run by then.
void RegisterLayerObject(const QString &name, std::function<void()> create,
                         std::function<void()> destroy)
{
    auto &objects = LayerObjects();
    for (const TLayerObject &o : objects)
        if (o.Name == name)
            return;
    objects.push_back({name, std::move(create), std::move(destroy), false});
    if (DM && DM->Built()) {
        objects.back().Create();
        objects.back().Created = true;
    }
}

// Returns true only with the whole layer built. Standard exceptions from the steps end here as a
// message and false; DMDestroy then clears whatever part had been built.
bool TDM::DMCreate()
{
    try {
        // The start's check of a server database has opened it already.
        if (!Connected())
            OpenConnection();
        // An empty database has no version to speak of; it is named for what it is.
        if (const QString empty = EmptyDatabaseText(cnMain()); !empty.isEmpty())
            throw EDatabaseError(empty);
        qint64 found = 0;
        if (!CheckDatenbankVersion(cnMain(), found)) {
            ShowMsgDlg(QStringLiteral("Versionsanpassung der Datenbank fehlgeschlagen.\r")
                           + QStringLiteral("Bitte informieren Sie den technischen Support (%1) !")
                                 .arg(found),
                       mtError, mbOK, 0);
            return false;
        }
        // A database made by an older build lacks what later tables and columns added; say
        // so now rather than fail at the first statement that needs them.
        if (const QString missing = SchemaUpgradeNeededText(
                CompareSchema(cnMain(), BuiltInSchema(), TSchemaScope::NeededByProgram));
            !missing.isEmpty()) {
            // Closed first, so that the upgrade can run while the message is read.
            CloseConnection();
            ShowMsgDlg(missing, mtError, mbOK, 0);
            return false;
        }
        // The transaction switch stays on: every save with several statements is one
        // transaction and rolls back as a whole.
        auto dd = std::make_unique<TDDBasic>(cnMain());
        dd->LoadDD();
        dd->RepairAutoIncValues();
        // Handed to the global only after loading and repair have succeeded. If either throws, the
        // unique_ptr frees the dictionary and DMDestroy finds no layer of its own, so it just
        // closes the connection.
        DDBasic = dd.release();
        Mwst = new TMwst(cnMain());
        Mwst->SetActive(true);
        CurrencyCalc = new TQSCurrencyCalc(cnMain());
        // Set before the registered objects are made, so their Create functions already see
        // Built() as true.
        m_built = true;
        CreateLayerObjects();
        // If LoadMandant returns false, the hook OnMissingCompanyRow decides: true lets the start
        // go on, while false or no hook at all takes the layer down again.
        if (!LoadMandant(nullptr) && !(OnMissingCompanyRow && OnMissingCompanyRow())) {
            DMDestroy();
            return false;
        }
        return true;
    } catch (const ESilentAbort &) {
        DMDestroy(); // the reason has been shown
        return false;
    } catch (const std::exception &e) {
        ShowMsgDlg(QStringLiteral("Fehler beim Öffnen der Datenbank: ") + ExceptionText(e), mtError,
                   mbOK, 0, QString(), ExceptionDetails(e));
        DMDestroy();
        return false;
    }
}

// May be called repeatedly and after a half-finished DMCreate: deleting a null pointer does
// nothing, and without a DDBasic of its own only the connection is closed. The destructor relies
// on this.
void TDM::DMDestroy()
{
    // Only the layer this module built is freed; freed objects leave null references.
    if (DDBasic && DDBasic->cnBasis.connectionName() == m_connectionName) {
        // Reverse of the building order in DMCreate. DDBasic goes last, since its connection name
        // is what marks the layer as this module's.
        DestroyLayerObjects();
        delete CurrencyCalc;
        CurrencyCalc = nullptr;
        delete Mwst;
        Mwst = nullptr;
        delete DDBasic;
        DDBasic = nullptr;
    }
    CloseConnection();
    m_built = false;
}

// Reads the file itself, without the fallback to Settings, so the result is what the ini file says
// now and may differ from the database that is open.
QString TDM::GetDatabaseName() const
{
    const TIniFile ini(IniFileName());
    return ini.ReadString(kSection, QStringLiteral("DATABASE"));
}

// Tries until a connection stands or the user declines. True means the new connection is open; the
// work that was interrupted is not repeated here.
bool TDM::ReConnect()
{
    // The main connection and its question belong to the main thread: work on another thread
    // that lost its own connection fails with its reason, without asking.
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        ShowMsgDlg(NoConnectionText(), mtError, mbOK, 0);
        return false;
    }
    ShowBusyCursor(true);
    bool result = false;
    for (;;) {
        try {
            // A transaction still open on the old connection is rolled back before closing. After
            // a failure the attempt is repeated, but RollbackAttempts is not reset here, so the
            // limit of 100 spans several calls; once it is used up, the connection is closed
            // without a rollback.
            if (Connected() && DbInTransaction(cnMain())) {
                while (RollbackAttempts < 100) {
                    ++RollbackAttempts;
                    try {
                        DbRollback(cnMain());
                        break;
                    } catch (const std::exception &e) {
                        ShowMsgDlg(ExceptionText(e), mtCustom, mbOK, 0);
                    }
                }
            }
            CloseConnection();
            OpenConnection();
            result = true;
            break;
        } catch (const std::exception &e) {
            // An exception without details of its own, such as the missing ini file, passes its
            // message on as the details, so the question can always show a reason.
            const QString text
                = NoConnectionText() + QStringLiteral("\r") + QStringLiteral("Erneut versuchen?");
            // Why the connection cannot be made, in the driver's words, for support.
            const QString details
                = ExceptionDetails(e).isEmpty() ? ExceptionText(e) : ExceptionDetails(e);
            // The lost connection holds no lock any more: the question may come inside a save.
            if (WorkContext().Ask({ReConnectFrage, text, mbYes | mbNo, mtError, details, true})
                != mrYes)
                break;
        }
    }
    // Success and refusal both leave the loop by break and arrive here, which pairs this call with
    // the one before the loop.
    ShowBusyCursor(false);
    return result;
}

bool TDM::DBIsLocal(const QString &server, const QString &computerName)
{
    // Looks for the computer's name anywhere in the server's, ignoring case: server "kasse1,5432"
    // is local on the computer "KASSE1". The test for an empty name is needed because every string
    // contains the empty one.
    const QString s = server.toUpper();
    return (!computerName.isEmpty() && s.contains(computerName.toUpper()))
        || s.contains(QStringLiteral("(LOCAL)")) || s.contains(QStringLiteral("127.0.0.1"));
}

bool TDM::DBIsLocal() const
{
    // Windows sets this variable; where it is missing, the host name takes its place.
    QString computer = qEnvironmentVariable("ComputerName");
    if (computer.isEmpty())
        computer = QHostInfo::localHostName();
    return DBIsLocal(Settings.SERVER, computer);
}

bool EnsureIniFile(const QString &dataDir)
{
    const QString file = QDir(dataDir).filePath(QStringLiteral("gastrion.ini"));
    // An existing file is left untouched, even an empty or damaged one; judging its content is the
    // work of DatabaseIniProblem.
    if (QFileInfo::exists(file))
        return true;
    MakeProgramDir(dataDir);
    TIniFile ini(file);
    ini.WriteString(kSection, QStringLiteral("SERVER"), QString());
    ini.WriteString(kSection, QStringLiteral("DATABASE"), FirstStartSettings().DATABASE);
    ini.WriteString(kSection, QStringLiteral("USERNAME"), QString());
    ini.WriteString(kSection, QStringLiteral("PASSWORD"), QString());
    return ini.Save(true);
}

TDbSettings FirstStartSettings()
{
    TDbSettings settings;
    settings.DATABASE = QStringLiteral("gastrion.db");
    return settings;
}

// Returns the first problem found as a German sentence, or an empty string if there is none. The
// checks go from raw bytes through encoding to single lines, since each stage can only be read
// once the one before has passed.
QString DatabaseIniProblem(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("Die Datei kann nicht gelesen werden (%1).").arg(f.errorString());
    const QByteArray bytes = f.readAll();
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("Die Datei ist leer.");
    // UTF-16 without a byte order mark shows itself by its zero bytes ("D" is 44 00). Those are
    // valid UTF-8, so the decoder below would not object to them.
    if (bytes.contains('\0') || bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff"))
        return QStringLiteral("Die Datei ist keine Textdatei in UTF-8 (vielleicht als UTF-16 "
                              "gespeichert).");
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder drops a UTF-8 byte order mark at the start, so [DATABASE] is recognised on the
    // first line of such a file too.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QStringLiteral("Die Datei ist nicht in UTF-8 gespeichert.");
    static const QStringList known
        = {QStringLiteral("SERVER"),     QStringLiteral("DATABASE"), QStringLiteral("USERNAME"),
           QStringLiteral("PASSWORD"),   QStringLiteral("ODBCNAME"), QStringLiteral("sslmode"),
           QStringLiteral("sslrootcert")};
    bool inSection = false, sectionSeen = false, databaseSeen = false;
    for (const QString &raw : text.split(u'\n')) {
        // Trimming also removes the carriage return that Windows line ends leave after the split.
        const QString line = raw.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            inSection
                = line.mid(1, line.size() - 2).trimmed().compare(kSection, Qt::CaseInsensitive)
                == 0;
            // Stays true once set, although inSection changes with each header; a section further
            // down does not undo the find.
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        // Lines of other sections are passed over unchecked, so only entries under [DATABASE] can
        // be reported.
        if (!inSection || line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        // No equals sign (-1) and one at the very start (0) both leave the key empty and are
        // reported as unintelligible. The first sign separates, so a value may contain more of
        // them.
        const QString key = eq > 0 ? line.left(eq).trimmed() : QString();
        if (key.isEmpty())
            return QStringLiteral("Die Zeile \"%1\" im Abschnitt [DATABASE] ist unverständlich.")
                .arg(line.left(40));
        if (!known.contains(key, Qt::CaseInsensitive))
            return QStringLiteral("Der Eintrag \"%1\" im Abschnitt [DATABASE] ist unbekannt.")
                .arg(key.left(40));
        // The entry only has to be there: "DATABASE=" passes. For a server database OpenConnection
        // rejects the empty name later.
        databaseSeen = databaseSeen || key.compare(u"DATABASE", Qt::CaseInsensitive) == 0;
    }
    // Asked before the entry, because without the section DATABASE cannot have been seen and the
    // second message would hide the cause.
    if (!sectionSeen)
        return QStringLiteral("Der Abschnitt [DATABASE] fehlt.");
    if (!databaseSeen)
        return QStringLiteral("Der Eintrag DATABASE im Abschnitt [DATABASE] fehlt.");
    return QString();
}
