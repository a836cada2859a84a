#pragma once

#include <QObject>

// Passes on logind's suspend and resume notices from the system bus. Where there is no system
// bus, or no logind on it, nothing arrives and nothing fails.
class TPowerNotifier : public QObject
{
    Q_OBJECT

public:
    explicit TPowerNotifier(QObject *parent = nullptr);

    // True when the notices are subscribed.
    bool Listening() const { return m_listening; }

signals:
    // true before the computer sleeps, false after it woke up.
    void PrepareForSleep(bool sleeping);

private slots:
    void OnPrepareForSleep(bool sleeping);

private:
    bool m_listening = false;
};
