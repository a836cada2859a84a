#pragma once

#include <QSqlError>
#include <QString>

#include <functional>
#include <stdexcept>

// A failed database operation. Carries the driver's text so that callers can show it behind
// their own message, and marks a lost connection with the native number 11, on which the
// program offers to reconnect.
class EDatabaseError : public std::runtime_error
{
public:
    static constexpr int ConnectionLostCode = 11;
    // How long a write waits for another connection's write to the same rows (a worker
    // thread's or another workstation's) before it gives up; on the embedded database, for
    // any other write.
    static constexpr int BusyWaitSeconds = 30;

    explicit EDatabaseError(const QString &message, int nativeError = 0,
                            bool connectionLost = false);
    // A lost connection (and a statement that ran out of its time: the server does not
    // answer) carries a German message with the driver's text as its details, and is noted
    // (SetConnectionLostNotice). opening: the connection was being opened, so nothing was lost
    // and the driver's text stands alone behind the caller's message.
    static EDatabaseError FromSqlError(const QSqlError &error, bool connectionOpen,
                                       bool opening = false);

    // The program's own sentence for what the server refused or failed, the server's words
    // kept as its details.
    static EDatabaseError Explained(const QString &message, const QString &details);
    // The server could not be reached as its TLS settings demand; the message is the
    // program's sentence with libpq's words behind it.
    static EDatabaseError TlsRefused(const QString &message);

    QString Message() const { return m_message; }
    // The message without the advice a failed save's message ends with ("Es wurde nichts
    // gespeichert; …"), for a message of its own that says what was stored.
    QString Cause() const { return m_cause.isEmpty() ? m_message : m_cause; }
    // The driver's own text when the message is the program's German sentence; else empty.
    QString Details() const { return m_details; }
    int NativeError() const { return m_nativeError; }
    // The server refused the statement for a right the login lacks (SQLSTATE 42501).
    bool MissingRight() const { return m_nativeError == 42501; }
    // The database stayed locked by another write for the whole wait.
    bool Busy() const { return m_busy; }
    // The native number as the program knows it: 11 for a lost connection.
    bool ConnectionLost() const { return m_connectionLost; }
    bool TlsRefusal() const { return m_tlsRefusal; }

private:
    QString m_message;
    QString m_cause; // empty: the message
    QString m_details;
    int m_nativeError = 0;
    bool m_connectionLost = false;
    bool m_busy = false;
    bool m_tlsRefusal = false;
};

// An error of the program's own making: bad settings, a refused identifier, a broken table
// definition. Its text is German and shown as it stands.
class EGastrionError : public std::runtime_error
{
public:
    explicit EGastrionError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString Message() const { return m_message; }

private:
    QString m_message;
};

// Called whenever a statement finds the connection lost, on whichever thread, also when the
// error is then caught and shown by the window that ran it; the program installs the way back
// (the reconnect question). Null switches it off.
void SetConnectionLostNotice(std::function<void()> notice);

// The text to show for any exception the program catches.
QString ExceptionText(const std::exception &e);
// What the message box shows on request behind that text: a driver's own words; else empty.
QString ExceptionDetails(const std::exception &e);
