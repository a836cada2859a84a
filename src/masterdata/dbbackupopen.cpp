#include "masterdata/dbbackupopen.h"

#include "foundation/db/catalogsession.h"
#include "foundation/db/dbbuilder.h"
#include "foundation/db/dbconnection.h"
#include "foundation/db/dberror.h"
#include "foundation/db/serverrights.h"
#include "foundation/settings/configstatus.h"
#include "masterdata/dbbackuptools.h"

#include <QSqlQuery>
#include <QUuid>

#include <optional>

namespace DbBackup {

namespace {

// What a desk is told while a restore works on its database.
QString RestoreRunsText(const QString &database)
{
    return QStringLiteral("Die Datenbank \"%1\" wird gerade aus einer Datensicherung "
                          "wiederhergestellt und nimmt bis dahin keine Verbindungen an. Bitte "
                          "versuchen Sie es nach der Wiederherstellung erneut.")
        .arg(database);
}

// OpenFailureText; again (where given) is set where the database is under its name and open
// and no restore works on it: a restore renamed it while the session began, and an opening
// once more finds the database now under the name. The text is then the one to say where that
// fails too.
QString ExplainOpenFailure(const TDbSettings &settings, const std::exception &e, QString &details,
                           bool *again)
{
    // Settings no connection takes: the server was never asked, and a probe would be refused
    // alike.
    if (const QString problem = ServerSettingsProblem(settings); !problem.isEmpty()) {
        details.clear();
        return problem;
    }
    details = ExceptionDetails(e);
    // Says libpq's words itself; a probe of the server would fail the same way.
    if (auto *db = dynamic_cast<const EDatabaseError *>(&e); db && db->TlsRefusal())
        return db->Message();
    const QString generic = QStringLiteral("Fehler beim Öffnen der Datenbank: ") + ExceptionText(e);
    if (settings.IsEmbedded())
        return generic;
    // The German sentence takes the place of the server's words, which become the details.
    if (details.isEmpty())
        details = ExceptionText(e);
    const QString database = settings.DATABASE.trimmed();
    std::optional<bool> allows;
    bool restoreRuns = false;
    try {
        const TPgServer server(settings);
        allows = server.AllowsConnections(database);
        restoreRuns = allows.value_or(false) && !server.MarkRestore(database);
    } catch (const std::exception &f) {
        if (TPgServer::MaintenanceClosed(f))
            return ExceptionText(f);
        return ServerUnreachableText(settings);
    }
    if (!allows)
        return MissingDatabaseText(settings);
    if (!*allows) {
        if (const QString closed = ClosedDatabaseText(settings); !closed.isEmpty())
            return closed;
    } else if (restoreRuns) {
        // Open again under its name while the restore ends: what failed was its renaming.
        return RestoreRunsText(database);
    } else if (again) {
        *again = true;
    }
    details = ExceptionDetails(e);
    return generic;
}

} // namespace

QString ClosedDatabaseText(const TDbSettings &settings)
{
    if (settings.IsEmbedded())
        return QString();
    const QString database = settings.DATABASE.trimmed();
    try {
        const TPgServer server(settings);
        if (server.AllowsConnections(database).value_or(true))
            return QString();
        // No restore works on a template: one unlock leaves closed is said with its way.
        if (const QString kept = DbBuilder::ClosedTemplateText(server.Db(), database);
            !kept.isEmpty())
            return kept;
        if (!server.MarkRestore(database))
            return RestoreRunsText(database);
        // Closed and no restore at work: a cancelled restore leaves it so, but so does an
        // administrator's ALTER DATABASE; which of them, the server does not record.
        return QStringLiteral("Die Datenbank \"%1\" ist für Verbindungen geschlossen. Eine "
                              "abgebrochene Wiederherstellung lässt sie so zurück; dann wird sie "
                              "mit \"gastrion-admin unlock\" wieder für alle Arbeitsplätze "
                              "geöffnet. Hat ein Administrator sie geschlossen, fragen Sie ihn "
                              "bitte zuerst.")
            .arg(database);
    } catch (const std::exception &) {
        return QString();
    }
}

QString OpenFailureText(const TDbSettings &settings, const std::exception &e, QString &details)
{
    return ExplainOpenFailure(settings, e, details, nullptr);
}

void OpenBesideRestore(const TDbSettings &settings, const std::function<void()> &open)
{
    for (bool first = true;; first = false) {
        try {
            open();
            return;
        } catch (const std::exception &e) {
            // The server's words follow the server's language: what the failure was is read
            // from the server's catalogue, not from them. Only a session the server did not
            // take, or ended, may have met a renaming; one whose own first statements failed
            // would fail alike once more.
            const auto *db = dynamic_cast<const EDatabaseError *>(&e);
            const bool refused = db && db->ConnectionLost();
            bool again = false;
            QString details;
            const QString text
                = ExplainOpenFailure(settings, e, details, first && refused ? &again : nullptr);
            if (!again)
                throw EDatabaseError::Explained(text, details);
        }
    }
}

namespace {

// Whether the server takes the login on the named database (a probe, closed at once).
bool TakesLogin(const TDbSettings &settings, const QString &database)
{
    TDbSettings s = settings;
    s.DATABASE = database;
    const QString conn = QStringLiteral("probe_") + QUuid::createUuid().toString(QUuid::Id128);
    bool taken = true;
    try {
        OpenCatalogOnlyDatabase(s, conn);
    } catch (const std::exception &) {
        taken = false;
    }
    CloseDatabase(conn);
    return taken;
}

QString OpenedText(const QString &database)
{
    return QStringLiteral("Die Datenbank \"%1\" ist für alle Arbeitsplätze geöffnet.")
        .arg(database);
}

} // namespace

bool OpenClosedDatabase(const TDbSettings &settings, QString &text, QString &details)
{
    const QString database = settings.DATABASE.trimmed();
    details.clear();
    if (const QString problem = ServerSettingsProblem(settings); !problem.isEmpty()) {
        text = problem;
        return false;
    }
    std::optional<TPgServer> server;
    try {
        server.emplace(settings);
    } catch (const std::exception &e) {
        // What TLS refused is said with libpq's words, as the other commands say it: every
        // database of the server would be refused alike.
        if (auto *db = dynamic_cast<const EDatabaseError *>(&e); db && db->TlsRefusal()) {
            text = db->Message();
            details = ExceptionDetails(e);
            return false;
        }
        // The server's words go behind the sentence; which one is told by what else the
        // server takes: the database itself (then it is open), or a database every login may
        // reach (then only "postgres" refuses the login).
        details = ExceptionDetails(e).isEmpty() ? ExceptionText(e) : ExceptionDetails(e);
        if (TakesLogin(settings, settings.DATABASE.trimmed())) {
            text = OpenedText(database);
            details.clear();
            return true;
        }
        if (TPgServer::MaintenanceClosed(e)) {
            text = ExceptionText(e);
            return false;
        }
        text = TakesLogin(settings, QStringLiteral("template1")) ? NoMaintenanceDbText(settings)
                                                                 : ServerUnreachableText(settings);
        return false;
    }
    try {
        const std::optional<bool> allows = server->AllowsConnections(database);
        if (!allows) {
            text = MissingDatabaseText(settings);
            return false;
        }
        if (*allows) {
            text = OpenedText(database);
            return true;
        }
        // A closed template stays closed: nothing new databases take is to be written. A hotel
        // in template1, as older builds made it, is opened as any other.
        if (const QString kept = DbBuilder::ClosedTemplateText(server->Db(), database);
            !kept.isEmpty()) {
            text = kept + QStringLiteral(" Es wurde nichts geändert.");
            return false;
        }
        // Held until the server connection closes: no restore begins meanwhile.
        if (!server->MarkRestore(database)) {
            text = QStringLiteral("Die Datenbank \"%1\" wird gerade wiederhergestellt; sie "
                                  "wird danach wieder geöffnet.")
                       .arg(database);
            return false;
        }
        try {
            server->AllowConnections(database, true);
        } catch (const EDatabaseError &e) {
            if (!e.MissingRight())
                throw;
            details = e.Message();
            QString owner;
            try {
                owner = server->Owner(database);
            } catch (const std::exception &) {
                // the sentence then names the handing over alone
            }
            text = NotOwnerText(settings, TOwnerNeed::Unlock, owner);
            return false;
        }
        text = QStringLiteral("Die Datenbank \"%1\" ist wieder für alle Arbeitsplätze geöffnet.")
                   .arg(database);
        return true;
    } catch (const std::exception &e) {
        text = ExceptionText(e);
        details = ExceptionDetails(e);
        return false;
    }
}

} // namespace DbBackup
