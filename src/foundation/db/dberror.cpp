#include "foundation/db/dberror.h"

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
        EDatabaseError e(QStringLiteral("Die Datenbank war %1 Sekunden lang durch eine andere "
                                        "Speicherung belegt (zum Beispiel eine Übertragung im "
                                        "Hintergrund). Es wurde nichts gespeichert; bitte "
                                        "versuchen Sie es noch einmal.")
                             .arg(BusyWaitSeconds),
                         native, false);
        e.m_busy = true;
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
    if (lost && !opening) {
        // The server's words (English, with tabs and codes) are kept for support only.
        EDatabaseError e(QStringLiteral("Die Verbindung zur Datenbank ist unterbrochen."), native,
                         true);
        e.m_details = text;
        if (const auto &notice = LostNotice())
            notice();
        return e;
    }
    return EDatabaseError(text, native, lost);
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
