#include "foundation/db/dberror.h"

#include "foundation/db/schema.h"

#include <QRegularExpression>
#include <QSet>

EDatabaseError::EDatabaseError(const QString &message, int nativeError, bool connectionLost)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_nativeError(connectionLost ? ConnectionLostCode : nativeError)
    , m_connectionLost(connectionLost)
{
}

namespace {
std::function<void()> &LostNotice()
{
    static std::function<void()> notice;
    return notice;
}

// The sentences of the program's own database rules (TRIGGER lines of its table files).
const QSet<QString> &OwnRuleSentences()
{
    static const QSet<QString> sentences = [] {
        QSet<QString> s;
        const TSchema schema = TSchema::LoadBuiltIn();
        for (const TTableDef &t : schema.Tables())
            for (const TTriggerDef &tr : t.Triggers)
                s.insert(tr.Message);
        return s;
    }();
    return sentences;
}

// The sentence of the program's own rule that refused the statement; else empty. PostgreSQL's
// text begins with the severity ("ERROR:  ") and goes on with the context and the SQLSTATE;
// SQLite gives the rule's text alone.
QString OwnRuleSentence(const QString &text, const QString &code, bool sqliteCode, int native)
{
    // raise_exception; SQLite's constraint (a RAISE(ABORT) of a trigger) and its extended forms
    const bool raised = sqliteCode ? (native & 0xFF) == 19 : code == u"P0001";
    if (!raised)
        return {};
    static const QRegularExpression severity(QStringLiteral("^[A-Z\\x{00C0}-\\x{00DE}]+:\\s+"));
    QString first = text.section(u'\n', 0, 0).trimmed();
    first.remove(severity);
    if (first.endsWith(u')') && first.contains(QStringLiteral("(") + code + u')'))
        first.chop(code.size() + 2);
    first = first.trimmed();
    return OwnRuleSentences().contains(first) ? first : QString();
}

// What a save that waited or clashed in vain adds to its cause.
QString NothingStored()
{
    return QStringLiteral(" Es wurde nichts gespeichert; bitte versuchen Sie es noch einmal.");
}
} // namespace

void SetConnectionLostNotice(std::function<void()> notice)
{
    LostNotice() = std::move(notice);
}

EDatabaseError EDatabaseError::FromSqlError(const QSqlError &error, bool connectionOpen,
                                            bool opening)
{
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    if (text.isEmpty())
        text = QStringLiteral("Unbekannter Datenbankfehler");
    const QString code = error.nativeErrorCode();
    bool ok = false;
    int native = code.toInt(&ok);
    if (!ok)
        native = 0;
    // SQLite gives its result code, shorter than PostgreSQL's five-character SQLSTATE. Its
    // driver files every failed step as a connection error, "database is locked" included;
    // an embedded file is lost only with its handle.
    const bool sqliteCode = ok && code.size() < 5;
    // SQLite's "busy" and "locked" and their extended forms, and PostgreSQL's lock timeout.
    const bool busy = connectionOpen
        && (sqliteCode ? (native & 0xFF) >= 5 && (native & 0xFF) <= 6 : code == u"55P03");
    if (busy) {
        const QString cause = QStringLiteral("Die Datenbank war %1 Sekunden lang durch eine "
                                             "andere Speicherung belegt (zum Beispiel eine "
                                             "Übertragung im Hintergrund).")
                                  .arg(BusyWaitSeconds);
        EDatabaseError e(cause + NothingStored(), native, false);
        e.m_cause = cause;
        e.m_busy = true;
        e.m_details = text; // the server's words, for support
        return e;
    }
    // PostgreSQL reports connection failures in SQLSTATE classes 08 and 57P; a closed handle
    // means the same whatever the driver says.
    // A statement timeout (57014) is how a server that is alive but silent shows: it is
    // answered like a lost connection.
    const bool lost = !connectionOpen
        || (!sqliteCode
            && (code.startsWith(u"08") || code.startsWith(u"57P") || code == u"57014"
                || error.type() == QSqlError::ConnectionError));
    // A restore closes the database to new sessions while it replaces it; the server's words
    // (its own language) are kept for support.
    if (opening && !sqliteCode && text.contains(QLatin1String("not currently accepting connections"))) {
        EDatabaseError e(QStringLiteral("Die Datenbank wird gerade aus einer Datensicherung "
                                        "wiederhergestellt und nimmt bis dahin keine Verbindungen "
                                        "an. Es wurde nichts gespeichert; bitte versuchen Sie es "
                                        "nach der Wiederherstellung erneut."),
                         native, lost);
        e.m_details = text;
        return e;
    }
    if (lost && !opening) {
        // The server's words (English, with tabs and codes) are kept for support only. A
        // cancelled statement leaves the session standing; only its sentence differs.
        EDatabaseError e(!sqliteCode && code == u"57014"
                             ? QStringLiteral("Der Datenbankserver hat die Anweisung abgebrochen "
                                              "(Zeitüberschreitung oder durch einen "
                                              "Administrator).")
                             : QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen."),
                         native, true);
        e.m_details = text;
        if (const auto &notice = LostNotice())
            notice();
        return e;
    }
    // PostgreSQL ended this transaction to free another that waited for it while it waited
    // itself: nothing of it is stored, and the same step once more finds the other one done.
    if (!sqliteCode && code == u"40P01") {
        qWarning("Database deadlock: %s", qUtf8Printable(text));
        const QString cause = QStringLiteral("Ein anderer Arbeitsplatz hat gleichzeitig "
                                             "dieselben Daten gespeichert.");
        EDatabaseError e(cause + NothingStored(), native, false);
        e.m_cause = cause;
        e.m_details = text;
        return e;
    }
    if (!lost) {
        // One of the program's own rules refused the statement: its German sentence is the
        // message, the server's words (severity, context, function) its details and the log's.
        const QString sentence = OwnRuleSentence(text, code, sqliteCode, native);
        if (!sentence.isEmpty()) {
            qWarning("Database rule refused a statement: %s", qUtf8Printable(text));
            EDatabaseError e(sentence, native, false);
            if (text != sentence)
                e.m_details = text;
            return e;
        }
    }
    return EDatabaseError(text, native, lost);
}

EDatabaseError EDatabaseError::Explained(const QString &message, const QString &details)
{
    EDatabaseError e(message);
    e.m_details = details;
    return e;
}

EDatabaseError EDatabaseError::TlsRefused(const QString &message)
{
    // Nothing was open, so nothing was lost; marked as a connection that failed to open.
    EDatabaseError e(message, 0, true);
    e.m_tlsRefusal = true;
    return e;
}

QString ExceptionText(const std::exception &e)
{
    if (auto *db = dynamic_cast<const EDatabaseError *>(&e))
        return db->Message();
    if (auto *own = dynamic_cast<const EGastrionError *>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

QString ExceptionDetails(const std::exception &e)
{
    if (auto *db = dynamic_cast<const EDatabaseError *>(&e))
        return db->Details();
    return QString();
}
