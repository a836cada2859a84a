// gastrion-admin: creates, checks and upgrades the program's databases.

#include "billing/kasse.h"
#include "billing/kassenuhr.h"
#include "billing/zeitzonekorrektur.h"
#include "foundation/core/admincommand.h"
#include "foundation/db/dbbuilder.h"
#include "foundation/db/dberror.h"
#include "foundation/db/dm.h"
#include "foundation/db/driverwarnings.h"
#include "foundation/db/hotelzone.h"
#include "foundation/db/query.h"
#include "foundation/db/schema.h"
#include "foundation/db/schemadiff.h"
#include "foundation/db/schemaupgrade.h"
#include "foundation/db/searchpathtrust.h"
#include "foundation/db/serverrights.h"
#include "foundation/db/versioncheck.h"
#include "foundation/messages/msgdlg.h"
#include "foundation/settings/configstatus.h"
#include "interfaces/datenkorrekturen.h"
#include "interfaces/onvarasync.h"
#include "masterdata/dbbackup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <optional>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

// Messages of the shared code go to the terminal.
class TConsolePresenter : public TMsgPresenter
{
public:
    int Present(const TMsgRequest &request) override
    {
        QString text = request.Text;
        text.replace(u'\r', u'\n');
        err() << text << Qt::endl;
        return DefaultResultOf(request.Buttons);
    }
};

// The libraries' own messages (the database driver's, in English) are no words of this
// program: they are kept, and told after a failure as its details.
QStringList &LibraryMessages()
{
    static QStringList kept;
    return kept;
}

void KeepLibraryMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtFatalMsg) {
        err() << text << Qt::endl;
        return; // Qt ends the program
    }
    if (!DriverFollowUpWarning(text))
        LibraryMessages() << text.trimmed();
}

int Usage()
{
    err() << "Aufruf: gastrion-admin create [--zeitzone NAME] | check | upgrade | zeitzone NAME |\n"
             "        unlock | drop NAME | ddl sqlite|pg\n"
             "  create  legt die in gastrion.ini genannte Datenbank an (schreibt gastrion.ini mit\n"
             "          der eingebetteten Datenbank, wenn es sie nicht gibt); auf PostgreSQL mit\n"
             "          der Zeitzone des Hotels: NAME, sonst der dieses Rechners\n"
             "  check   zeigt die Schemaversion der Datenbank, was ihr gegenüber den\n"
             "          Tabellendefinitionen fehlt oder anders ist und welche gespeicherten\n"
             "          Zeilen upgrade berichtigen wird (ohne etwas zu ändern)\n"
             "  upgrade ergänzt, was der Datenbank fehlt, in einer Transaktion; nur wenn kein\n"
             "          anderes Programm mit ihr arbeitet\n"
             "  zeitzone legt die Zeitzone des Hotels in der PostgreSQL-Datenbank fest, nach der\n"
             "          die Kassen datieren (zum Beispiel Europe/Berlin)\n"
             "  unlock  öffnet die PostgreSQL-Datenbank wieder für alle Arbeitsplätze, wenn eine\n"
             "          abgebrochene Wiederherstellung sie geschlossen hat\n"
             "  drop    entfernt eine Datenbank, die eine abgebrochene Wiederherstellung übrig\n"
             "          ließ (check nennt sie); eine ersetzte (_alt_) erst nach ihrer Sicherung\n"
             "  ddl     gibt die Tabellendefinitionen für SQLite oder PostgreSQL aus"
          << Qt::endl;
    return 2;
}

// A PostgreSQL database that lowers text otherwise than the program (made by hand, or on a
// server whose C.UTF-8 does): named, as check names it. Whether it does: 1.
int NameOtherCaseRule(TDM &dm)
{
    if (dm.Settings.IsEmbedded())
        return 0;
    const QString conn = QStringLiteral("gastrion-admin-case");
    QString lowered;
    {
        const QSqlDatabase db = OpenDatabase(dm.Settings, AppConfig->DirAppData(), conn);
        lowered = OtherCaseRuleLowered(db);
    }
    CloseDatabase(conn);
    if (lowered.isEmpty())
        return 0;
    TSchemaDifference d;
    d.Kind = TSchemaDifference::OtherCaseRule;
    d.Found = lowered;
    out() << d.Text() << Qt::endl;
    return 1;
}

void Open(TDM &dm);

// The hotel's zone of a server database, and how to change it.
QString ZoneLine(const QString &zone)
{
    return QStringLiteral("Zeitzone des Hotels: \"%1\", in der Datenbank festgelegt; die Kassen "
                          "datieren nach ihr. Ändern mit %2.")
        .arg(zone, HotelZone::SetHint());
}

// A zone named with create where the new database keeps the one it was made with: that one
// stays, and the zone named is said not taken, with the way to take it. 1 where it was not.
int NamedZoneNotTaken(const QSqlDatabase &cn, const QString &named, const QString &kept)
{
    if (named.isEmpty())
        return 0;
    const QString zone = HotelZone::ServerName(cn, named);
    if (zone.compare(kept, Qt::CaseInsensitive) == 0)
        return 0;
    if (zone.isEmpty()) {
        err() << "Die Zeitzone \"" << named << "\" kennt der Datenbankserver nicht; es bleibt "
              << "\"" << kept << "\", die der Administrator des Datenbankservers für diese "
              << "Datenbank schon festgelegt hat. Ändern mit " << HotelZone::SetHint() << "."
              << Qt::endl;
        return 1;
    }
    err() << "Die Zeitzone \"" << zone << "\" ist nicht übernommen: Der Administrator des "
          << "Datenbankservers hat für diese Datenbank schon \"" << kept << "\" festgelegt, und "
          << "diese Einstellung bleibt. Soll das Hotel nach \"" << zone << "\" datieren, legen "
          << "Sie die Zeitzone fest mit \"" << AdminCommand({QStringLiteral("zeitzone"), zone})
          << "\"." << Qt::endl;
    return 1;
}

// create --zeitzone on the embedded database, which keeps no zone: the zone is said not taken,
// with the one the database dates by. 1.
int EmbeddedZoneNotTaken(const QString &named)
{
    err() << "Die eingebettete Datenbank hält keine Zeitzone: Sie arbeitet nach der Uhr und der "
             "Zeitzone des Rechners, und dieser ist auf \""
          << HotelZone::WorkstationZone() << "\" eingestellt. Die Zeitzone \"" << named
          << "\" ist nicht übernommen; stellen Sie die Zeitzone des Hotels an diesem Rechner "
             "ein."
          << Qt::endl;
    return 1;
}

// The zone a server database keeps: the line that names it, or, where it names no place, the
// note the start and check give.
QString KeptZoneText(const QSqlDatabase &cn, const QString &zone)
{
    return HotelZone::IsPlaceName(zone) ? ZoneLine(zone) : Kasse::ZoneOhneOrt(cn, zone);
}

// A new server database keeps a zone its administrator set on it; else it takes the zone named
// (a place, refused otherwise before the database is made), else the workstation's where that
// is a place the server knows. 1 where a zone named is unknown to the server. Looked at and
// recorded under the lock of every change of the zone, so that a correction meanwhile is
// neither met half done nor written over.
int CreateZoneLocked(const QSqlDatabase &cn, const QString &named)
{
    if (const QString kept = HotelZone::Recorded(cn); !kept.isEmpty()) {
        out() << KeptZoneText(cn, kept) << Qt::endl;
        return NamedZoneNotTaken(cn, named, kept);
    }
    if (!named.isEmpty()) {
        const QString zone = HotelZone::ServerName(cn, named);
        if (zone.isEmpty()) {
            err() << "Die Zeitzone \"" << named << "\" kennt der Datenbankserver nicht; es ist "
                  << "keine Zeitzone des Hotels festgelegt. Festlegen mit " << HotelZone::SetHint()
                  << "." << Qt::endl;
            return 1;
        }
        HotelZone::Record(cn, zone);
        out() << ZoneLine(zone) << Qt::endl;
        return 0;
    }
    const QString own = HotelZone::WorkstationZone();
    const QString zone = HotelZone::WorkstationPlace(cn);
    if (zone.isEmpty()) {
        out() << "Keine Zeitzone des Hotels festgelegt: dieser Rechner ist auf \"" << own
              << "\" eingestellt, "
              << (HotelZone::IsPlaceName(own) ? "die der Datenbankserver nicht kennt"
                                              : "keine Zeitzone eines Ortes")
              << ". Legen Sie die Zeitzone des Hotels fest mit " << HotelZone::SetHint() << "."
              << Qt::endl;
        return 0;
    }
    HotelZone::Record(cn, zone);
    out() << ZoneLine(zone) << Qt::endl;
    return 0;
}

int CreateZone(const QSqlDatabase &cn, const QString &named)
{
    int rc = 0;
    Kasse::UnterZonenSperre(cn, [&] { rc = CreateZoneLocked(cn, named); });
    return rc;
}

// A server database without the hotel's zone takes the upgrading workstation's only where the
// desks dated by it until now: the zone their sessions begin with, without this workstation's
// own PGTZ or PGOPTIONS, and where it is a place. Otherwise it names both and why it sets
// neither. A zone recorded that names no place is named as the start names it. True where a
// zone was recorded; else the line that says what is still to do. Under the lock, as CreateZone.
bool UpgradeZoneLocked(const QSqlDatabase &cn, QString &zuTun)
{
    if (const QString kept = HotelZone::Recorded(cn); !kept.isEmpty()) {
        if (!HotelZone::IsPlaceName(kept))
            zuTun = Kasse::ZoneOhneOrt(cn, kept);
        return false;
    }
    const QString own = HotelZone::WorkstationZone();
    const QString desks = HotelZone::DesksStartZone(cn);
    const QString zone = HotelZone::WorkstationPlace(cn);
    if (!zone.isEmpty() && zone == HotelZone::ServerName(cn, desks)) {
        HotelZone::Record(cn, zone);
        out() << ZoneLine(zone) << Qt::endl;
        return true;
    }
    QString warum;
    if (!HotelZone::IsPlaceName(own))
        warum = QStringLiteral("\"%1\" ist die Einstellung eines Rechners, keine Zeitzone eines "
                               "Ortes")
                    .arg(own);
    else if (zone.isEmpty())
        warum = QStringLiteral("\"%1\" kennt der Datenbankserver nicht").arg(own);
    else
        warum = QStringLiteral("welche der beiden die des Hotels ist, weiß nur der "
                               "Administrator");
    out() << "Keine Zeitzone des Hotels festgelegt: Die Kassen datierten bisher nach \"" << desks
          << "\", der Zeitzone, mit der ihre Sitzungen beim Datenbankserver beginnen; dieser "
             "Rechner ist auf \""
          << own << "\" eingestellt. \"gastrion-admin upgrade\" legt keine Zeitzone fest, denn "
          << warum << "." << Qt::endl;
    zuTun = QStringLiteral("Es bleibt zu tun: Legen Sie die Zeitzone des Hotels fest mit %1.")
                .arg(HotelZone::SetHint());
    return false;
}

bool UpgradeZone(const QSqlDatabase &cn, QString &zuTun)
{
    bool recorded = false;
    Kasse::UnterZonenSperre(cn, [&] { recorded = UpgradeZoneLocked(cn, zuTun); });
    return recorded;
}

// A refusal of the correction of the zone for a right the login lacks: the database's, which
// sets the zone, or the tables', which carry the payments.
EDatabaseError ZeitzoneRefused(TDM &dm, const EDatabaseError &refusal)
{
    QString owner, schema;
    bool owns = true;
    try {
        // The schema by its name: a cast of current_schema() to regnamespace reads it as an
        // identifier, which folds capitals and refuses blanks.
        TQuery q(dm.cnMain(),
                 QStringLiteral("select pg_get_userbyid(d.datdba) as OWNER, n.nspname as "
                                "TABLESCHEMA, case when "
                                "pg_has_role(d.datdba, 'MEMBER') or r.rolsuper then 1 else 0 end "
                                "as OWNS, case when exists (select 1 from pg_class c where "
                                "c.relnamespace = n.oid and c.relkind "
                                "in ('r', 'p') and c.relowner <> d.datdba) then 0 else 1 end as "
                                "TABLES from pg_database d join pg_roles r on r.rolname = "
                                "current_user left join pg_namespace n on n.nspname = "
                                "current_schema() where d.datname = current_database()"));
        q.Open();
        if (!q.Eof()) {
            // Its owner is named as the way out only where the tables are its as well.
            if (q.AsInteger(QStringLiteral("TABLES")) != 0)
                owner = q.AsString(QStringLiteral("OWNER"));
            owns = q.AsInteger(QStringLiteral("OWNS")) != 0;
            schema = q.AsString(QStringLiteral("TABLESCHEMA"));
        }
        q.Close();
    } catch (const std::exception &) {
        // Whose the database is stays unknown: no advice rests on a guess, the server's refusal
        // stands as it is.
        return refusal;
    }
    if (!owns)
        return EDatabaseError::Explained(
            NotOwnerText(dm.Settings, TOwnerNeed::Zeitzone, owner, schema), refusal.Message());
    return TableChangeRefused(dm.cnMain(), dm.Settings, QStringLiteral("zeitzone NAME"), refusal);
}

int Zeitzone(TDM &dm, const QString &name)
{
    dm.cnMainBeforeConnect();
    if (dm.Settings.IsEmbedded()) {
        err() << "Die eingebettete Datenbank hält keine Zeitzone: Sie arbeitet nach der Uhr und "
                 "der Zeitzone des Rechners."
              << Qt::endl;
        return 1;
    }
    if (!HotelZone::IsPlaceName(name)) {
        err() << HotelZone::NoPlaceText(name) << " Es wurde nichts geändert." << Qt::endl;
        return 1;
    }
    Open(dm);
    // A template passes its zone on to every database made after it.
    bool isTemplate = false;
    if (const QString note = DbBuilder::ServersOwnDatabaseNote(dm.cnMain(), isTemplate); isTemplate)
        throw EGastrionError(note + QStringLiteral(" Es wurde nichts geändert."));
    // A database without the program's tables has no desk whose moments the correction carries.
    if (const QString empty = EmptyDatabaseText(dm.cnMain()); !empty.isEmpty())
        throw EGastrionError(empty + QStringLiteral(" Es wurde nichts geändert."));
    const QString zone = HotelZone::ServerName(dm.cnMain(), name);
    if (zone.isEmpty()) {
        err() << "Die Zeitzone \"" << name << "\" kennt der Datenbankserver nicht. Es wurde "
              << "nichts geändert." << Qt::endl;
        return 1;
    }
    TZeitzonenKorrektur korrektur;
    bool done = false;
    try {
        done = Kasse::ZeitzoneKorrigieren(dm.cnMain(), zone, korrektur);
    } catch (const EDatabaseError &e) {
        if (!e.MissingRight())
            throw;
        throw ZeitzoneRefused(dm, e);
    }
    if (!done) {
        err() << korrektur.OffenText() << Qt::endl;
        return 1;
    }
    for (const QString &line : korrektur.Zeilen())
        out() << line << Qt::endl;
    return 0;
}

int Create(TDM &dm, const QString &zeitzone)
{
    const bool iniFound = QFileInfo::exists(dm.IniFileName());
    if (QFileInfo::exists(dm.IniFileName())) {
        if (const QString problem = DatabaseIniProblem(dm.IniFileName()); !problem.isEmpty()) {
            err() << dm.IniFileName() << ": " << problem << Qt::endl;
            return 1;
        }
    }
    if (!EnsureIniFile(AppConfig->DirAppData())) {
        err() << "gastrion.ini kann nicht geschrieben werden: " << dm.IniFileName() << Qt::endl;
        return 1;
    }
    dm.cnMainBeforeConnect();
    if (!dm.Settings.IsEmbedded() && dm.Settings.DATABASE.trimmed().isEmpty()) {
        err() << "In " << dm.IniFileName() << " fehlt der Schlüssel DATABASE." << Qt::endl;
        return 1;
    }
    if (!dm.Settings.IsEmbedded() && !zeitzone.isEmpty() && !HotelZone::IsPlaceName(zeitzone)) {
        err() << HotelZone::NoPlaceText(zeitzone) << " Es wurde nichts angelegt." << Qt::endl;
        return 1;
    }
    try {
        DbBuilder::CreateDatabase(dm.Settings, AppConfig->DirAppData(), BuiltInSchema());
    } catch (const EDatabaseError &e) {
        // Not reached: the server, or a database a restore closed. A refusal says its own.
        if (!e.ConnectionLost())
            throw;
        QString details;
        const QString text = DbBackup::OpenFailureText(dm.Settings, e, details);
        throw EDatabaseError::Explained(text, details);
    }
    if (!iniFound)
        out() << "Keine gastrion.ini gefunden: " << dm.IniFileName()
              << " ist geschrieben und nennt die eingebettete Datenbank." << Qt::endl;
    if (dm.Settings.IsEmbedded())
        out() << "Datenbank angelegt: eingebettete Datenbank \""
              << dm.Settings.SqliteFile(AppConfig->DirAppData()) << "\"";
    else
        out() << "Datenbank angelegt: \"" << dm.Settings.DATABASE.trimmed() << "\" auf dem Server \""
              << dm.Settings.SERVER.trimmed() << "\"";
    out() << " (Version " << ExpectedDbVersion << ")" << Qt::endl;
    if (dm.Settings.IsEmbedded())
        return zeitzone.isEmpty() ? 0 : EmbeddedZoneNotTaken(zeitzone);
    Open(dm);
    const int zone = CreateZone(dm.cnMain(), zeitzone);
    const int caseRule = NameOtherCaseRule(dm);
    return zone != 0 ? zone : caseRule;
}

void Open(TDM &dm)
{
    // The start's sentences: a restore closes the database while it works, a database missing
    // on the server, a server that does not answer.
    DbBackup::OpenBesideRestore(dm.Settings, [&dm] { dm.OpenConnection(); });
    // Before the first statement that could find another login's function or operator.
    RequireTrustedSearchPath(dm.cnMain());
}

int Unlock(TDM &dm)
{
    dm.cnMainBeforeConnect();
    if (dm.Settings.IsEmbedded()) {
        err() << "Die eingebettete Datenbank wird nie für Verbindungen geschlossen." << Qt::endl;
        return 1;
    }
    QString text, details;
    const bool ok = DbBackup::OpenClosedDatabase(dm.Settings, text, details);
    (ok ? out() : err()) << text << Qt::endl;
    if (!details.isEmpty())
        err() << "Meldung des Servers: " << details << Qt::endl;
    return ok ? 0 : 1;
}

// The databases cut-off restores left on the server, with what each holds; a database only
// named or marked like one is named apart, with the reason.
void ListLeftovers(TDM &dm)
{
    dm.cnMainBeforeConnect();
    if (dm.Settings.IsEmbedded())
        return;
    bool restoreRuns = false;
    QList<DbBackup::TLeftover> leftovers;
    try {
        leftovers = DbBackup::Leftovers(dm.Settings, restoreRuns);
    } catch (const std::exception &) {
        return; // the server is named when the database is opened
    }
    for (const DbBackup::TLeftover &l : leftovers) {
        if (!l.Marked) {
            out() << l.Apart << Qt::endl;
            continue;
        }
        out() << "Übrig von einer abgebrochenen Wiederherstellung: Datenbank \"" << l.Name << "\""
              << (l.Size.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(l.Size)) << ", "
              << (l.Replaced ? "die Datenbank, die eine Wiederherstellung ersetzt hat; womöglich "
                               "die einzige Kopie dessen, was sie hielt"
                             : "eine Datensicherung, die eine Wiederherstellung eingespielt hat")
              << ": " << l.Content << ". ";
        if (l.Template)
            out() << DbBackup::TemplateLeftoverText(l.Name) << Qt::endl;
        else
            out() << "\"" << AdminCommand({QStringLiteral("drop"), l.Name}) << "\" entfernt sie"
                  << (l.Replaced ? ", nachdem sie in eine Datei gesichert ist." : ".") << Qt::endl;
    }
    if (restoreRuns)
        out() << "Eine Wiederherstellung der Datenbank läuft gerade; die Datenbanken daneben "
                 "können ihre sein."
              << Qt::endl;
}

// Copies of the database that a killed backup or restore left in the backup folder; the next
// backup or restore into that folder removes them.
void ListLeftoverCopies()
{
    for (const QString &file : DbBackup::LeftoverCopies(AppConfig->DirBackup()))
        out() << "Übrig von einer abgebrochenen Datensicherung: Datei \"" << file << "\"; "
              << (QFileInfo(file).size() > 0 ? "sie enthält Daten der Datenbank."
                                             : "sie ist leer.")
              << " Die nächste Wiederherstellung oder Datensicherung in diesen Ordner entfernt sie."
              << Qt::endl;
}

int Drop(TDM &dm, const QString &name)
{
    dm.cnMainBeforeConnect();
    if (dm.Settings.IsEmbedded()) {
        err() << "Eine Wiederherstellung der eingebetteten Datenbank lässt keine Datenbank übrig."
              << Qt::endl;
        return 1;
    }
    QString text;
    const bool ok = DbBackup::DropLeftover(dm.Settings, name, AppConfig->DirBackup(), text);
    (ok ? out() : err()) << text << Qt::endl;
    return ok ? 0 : 1;
}

// A server on another machine reached without encryption is noted; check's verdict and exit
// code stay those of the database.
void NoteUnencryptedLink(TDM &dm)
{
    if (const QString note = UnencryptedLinkText(dm.Settings, dm.cnMain()); !note.isEmpty())
        out() << note << Qt::endl;
}

// What the administrator does about a server database of another case rule: the restore makes
// one of the program's rule, once no stored rows would be equal in a unique key there.
void SayWayToTheProgramsCaseRule(const QSqlDatabase &db, QTextStream &to)
{
    if (const QStringList clashes = SchemaUpgrade::CaseRuleClashes(db); !clashes.isEmpty()) {
        to << "In einer Datenbank mit LC_CTYPE C.UTF-8 wären gespeicherte Zeilen in einem "
              "eindeutigen Schlüssel gleich:"
           << Qt::endl;
        for (const QString &line : clashes)
            to << line << Qt::endl;
        to << "Bitte ändern Sie zuerst je eine davon; die Wiederherstellung unten scheitert "
              "sonst und ändert nichts."
           << Qt::endl;
    }
    to << "Die Wiederherstellung einer Datensicherung legt eine Datenbank mit LC_CTYPE C.UTF-8 "
          "an: Bitte sichern Sie die Datenbank im Programm mit \"Datei\" → \"Backup\" und "
          "stellen Sie die Sicherung als ADMIN mit \"Datei\" → \"Restore\" wieder her."
       << Qt::endl;
}

bool HasDifference(const QList<TSchemaDifference> &differences, TSchemaDifference::TKind kind)
{
    return std::any_of(differences.begin(), differences.end(),
                       [kind](const TSchemaDifference &d) { return d.Kind == kind; });
}

// check's last lines: what "gastrion-admin upgrade" adds and corrects, and what it leaves as it
// is. On SQLite, rows the case rule's present edition makes equal in a unique key stop the
// upgrade's rebuild, so that it changes nothing: named, with what to do first.
void SayWhatUpgradeDoes(const QSqlDatabase &db, const QList<TSchemaDifference> &differences,
                        int zuAendern)
{
    if (HasDifference(differences, TSchemaDifference::OutdatedCaseOrder)) {
        if (const QStringList clashes = SchemaUpgrade::CaseRuleClashes(db); !clashes.isEmpty()) {
            out() << "Seit İ als großes i gilt, sind gespeicherte Zeilen in einem eindeutigen "
                     "Schlüssel gleich:"
                  << Qt::endl;
            for (const QString &line : clashes)
                out() << line << Qt::endl;
            out() << "Bitte ändern Sie je eine davon; bis dahin ändert \"gastrion-admin "
                     "upgrade\" nichts an der Datenbank."
                  << Qt::endl;
            return;
        }
    }
    const qsizetype addable = std::count_if(differences.begin(), differences.end(),
                                            [](const TSchemaDifference &d) { return d.Addable(); });
    if (addable > 0)
        out() << addable << " Unterschied(e); \"gastrion-admin upgrade\" ergänzt, was fehlt."
              << Qt::endl;
    if (zuAendern > 0)
        out() << zuAendern
              << " gespeicherte Zeile(n) zu berichtigen; \"gastrion-admin upgrade\" "
                 "ändert sie wie oben genannt."
              << Qt::endl;
    if (const qsizetype kept = differences.size() - addable; kept > 0)
        out() << kept << " Unterschied(e) ändert \"gastrion-admin upgrade\" nicht." << Qt::endl;
    if (HasDifference(differences, TSchemaDifference::OtherCaseRule))
        SayWayToTheProgramsCaseRule(db, out());
}

// upgrade's last lines: what stays different after it (1), or that nothing was missing (0).
int SayWhatStays(const QSqlDatabase &db, bool nothingDone)
{
    const QList<TSchemaDifference> staying = CompareSchema(db, BuiltInSchema());
    if (nothingDone)
        out() << (staying.isEmpty()
                      ? QStringLiteral("Es fehlte nichts.")
                      : QStringLiteral("Es fehlte nichts, was \"gastrion-admin upgrade\" "
                                       "ergänzen kann."))
              << Qt::endl;
    for (const TSchemaDifference &d : staying)
        err() << "Nicht geändert: " << d.Text() << Qt::endl;
    if (HasDifference(staying, TSchemaDifference::OtherCaseRule))
        SayWayToTheProgramsCaseRule(db, err());
    return staying.isEmpty() ? 0 : 1;
}

// An empty database, which create fills; one of the server's own it refuses, and the hotel
// gets a database of its own instead.
QString EmptyCheckText(const QSqlDatabase &cn, const QString &empty)
{
    QString name;
    const std::optional<bool> own = DbBuilder::ServersOwnDatabase(cn, name);
    if (!own)
        return empty;
    return DbBuilder::ServersOwnDatabaseText(name, *own)
        + QStringLiteral(" Sie enthält keine Tabellen des Programms. Bitte tragen Sie in "
                         "gastrion.ini unter DATABASE einen eigenen Namen für die Datenbank des "
                         "Hotels ein und legen Sie sie mit \"gastrion-admin create\" an.");
}

int Check(TDM &dm)
{
    ListLeftoverCopies();
    ListLeftovers(dm);
    Open(dm);
    NoteUnencryptedLink(dm);
    // Before the tables are looked for: a schema the login may not use hides them.
    RequireTableReadRight(dm.cnMain(), dm.Settings, QStringLiteral("check"));
    if (const QString empty = EmptyDatabaseText(dm.cnMain()); !empty.isEmpty()) {
        out() << EmptyCheckText(dm.cnMain(), empty) << Qt::endl;
        return 1;
    }
    bool isTemplate = false;
    if (const QString note = DbBuilder::ServersOwnDatabaseNote(dm.cnMain(), isTemplate);
        !note.isEmpty())
        out() << note << Qt::endl;
    TDMVersionskontrolle check(dm.cnMain());
    QString unread;
    const std::optional<qint64> read = check.ReadVersion(&unread);
    if (!read)
        throw EDatabaseError::Explained(UnreadableVersionText(), unread);
    const qint64 version = *read;
    out() << "Schemaversion: " << version << Qt::endl;
    if (version != ExpectedDbVersion)
        return 1;
    const QList<TSchemaDifference> differences = CompareSchema(dm.cnMain(), BuiltInSchema());
    for (const TSchemaDifference &d : differences)
        out() << d.Text() << Qt::endl;
    // The upgrade's corrections of stored rows as a dry run, all in one snapshot.
    int zuAendern = 0;
    bool ungeprueft = false;
    for (const TKorrekturBefund &b : DatenKorrekturenPruefen(dm.cnMain())) {
        if (b.Anzahl < 0) {
            ungeprueft = true;
            out() << b.Korrektur->Befund << ": nicht geprüft (" << b.Fehler << ")" << Qt::endl;
            continue;
        }
        if (b.Anzahl == 0)
            continue;
        for (const QString &line : b.Einzelheiten)
            out() << line << Qt::endl;
        out() << b.Korrektur->Befund << ": " << b.Anzahl << Qt::endl;
        zuAendern += b.Anzahl;
    }
    // Named only: a stored closing is a record and is not rewritten.
    QStringList wiederholt; // times the clock repeats: notes, nothing to do
    const QStringList kassen = Kasse::KassenInDerZukunft(dm.cnMain(), &wiederholt);
    for (const QString &line : kassen + wiederholt)
        out() << line << Qt::endl;
    // Named only: the lost digits of a portal's GUID are known to the portal alone.
    const QStringList guids = OnvaraCutGuids(dm.cnMain());
    for (const QString &line : guids)
        out() << line << Qt::endl;
    // Of the hotel's zone and of this machine's clock: notes, no difference of the database.
    for (const QString &line : Kasse::UhrHinweise(dm.cnMain()))
        out() << line << Qt::endl;
    if (differences.isEmpty() && zuAendern == 0 && !ungeprueft && kassen.isEmpty()
        && guids.isEmpty()) {
        out() << "Die Datenbank entspricht den Tabellendefinitionen." << Qt::endl;
        // The program's start refuses a template all the same; its way out is named above.
        if (!isTemplate)
            return 0;
        out() << "Das Programm startet nicht mit einer Vorlage des Datenbankservers." << Qt::endl;
        return 1;
    }
    if (isTemplate)
        out() << "\"gastrion-admin upgrade\" ändert an einer Vorlage des Datenbankservers nichts."
              << Qt::endl;
    else
        SayWhatUpgradeDoes(dm.cnMain(), differences, zuAendern);
    return 1;
}

int Upgrade(TDM &dm)
{
    Open(dm);
    // A template passes what it holds to every database made after it: nothing is added to it.
    // The maintenance database goes on working for the hotel that lives there.
    bool isTemplate = false;
    if (const QString note = DbBuilder::ServersOwnDatabaseNote(dm.cnMain(), isTemplate);
        !note.isEmpty()) {
        if (isTemplate)
            throw EGastrionError(note + QStringLiteral(" Es wurde nichts geändert."));
        out() << note << Qt::endl;
    }
    RequireTableReadRight(dm.cnMain(), dm.Settings, QStringLiteral("upgrade"));
    QList<TSchemaDifference> added;
    try {
        added = SchemaUpgrade::Upgrade(dm.cnMain(), BuiltInSchema());
    } catch (const EDatabaseError &e) {
        // Adding to the tables is their owner's alone.
        if (!e.MissingRight())
            throw;
        throw TableChangeRefused(dm.cnMain(), dm.Settings, QStringLiteral("upgrade"), e);
    }
    for (const TSchemaDifference &d : added)
        out() << d.DoneText() << Qt::endl;
    int changed = 0;
    for (const TDatenKorrektur &k : DatenKorrekturen()) {
        const int n = k.Lauf(dm.cnMain(), TKorrekturModus::Ausfuehren);
        if (n > 0)
            out() << k.Erledigt << ": " << n << Qt::endl;
        changed += n;
    }
    QString zuTun;
    const bool zone = DbKindOf(dm.cnMain()) == TDbKind::Postgres && UpgradeZone(dm.cnMain(), zuTun);
    if (!zuTun.isEmpty())
        out() << zuTun << Qt::endl;
    return SayWhatStays(dm.cnMain(),
                        zuTun.isEmpty() && changed == 0 && added.isEmpty() && !zone);
}

int Ddl(const QString &dialect)
{
    if (dialect != u"sqlite" && dialect != u"pg")
        return Usage();
    const TSchema &schema = BuiltInSchema();
    for (const QString &sql : schema.Ddl(dialect == u"pg" ? TDbKind::Postgres : TDbKind::Sqlite))
        out() << sql << ";\n\n";
    out().flush();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("gastrion-admin"));
    SetMsgPresenter(std::make_shared<TConsolePresenter>());
    qInstallMessageHandler(KeepLibraryMessage);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    try {
        TConfigStatus config;
        AppConfig = &config;
        TDM dm(config.DirAppData());
        int rc = 0;
        if (args[0] == u"create" && args.size() == 1)
            rc = Create(dm, QString());
        else if (args[0] == u"create" && args.size() == 3 && args[1] == u"--zeitzone")
            rc = Create(dm, args[2]);
        else if (args[0] == u"zeitzone" && args.size() == 2)
            rc = Zeitzone(dm, args[1]);
        else if (args[0] == u"check" && args.size() == 1)
            rc = Check(dm);
        else if (args[0] == u"upgrade" && args.size() == 1)
            rc = Upgrade(dm);
        else if (args[0] == u"unlock" && args.size() == 1)
            rc = Unlock(dm);
        else if (args[0] == u"drop" && args.size() == 2)
            rc = Drop(dm, args[1]);
        else if (args[0] == u"ddl" && args.size() == 2)
            rc = Ddl(args[1]);
        else
            rc = Usage();
        AppConfig = nullptr;
        return rc;
    } catch (const std::exception &e) {
        // A text that names its failure itself ("Fehler beim Öffnen der Datenbank: ...") says
        // "Fehler" once.
        const QString text = ExceptionText(e);
        const bool named = text.startsWith(u"Fehler ") || text.startsWith(u"Fehler:");
        err() << (named ? text : QStringLiteral("Fehler: ") + text) << Qt::endl;
        if (const QString details = ExceptionDetails(e); !details.isEmpty())
            err() << "Meldung des Servers: " << details << Qt::endl;
        for (const QString &message : std::as_const(LibraryMessages()))
            err() << "Technische Meldung: " << message << Qt::endl;
        return 1;
    }
}
