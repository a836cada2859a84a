#pragma once

#include <QHash>
#include <QString>

#include <functional>

// Failed logins per typed name, for the program's run: after three failures in a row a name is
// answered only after a pause, a second at first, doubling with each further failure, at most
// half a minute. Nothing is locked. Every name typed counts alike, whether a user of that name
// exists, is locked or not, so that the pause tells nobody which names exist.
class TLoginBremse
{
public:
    // Milliseconds of a steady clock; the program's is QDeadlineTimer's.
    using TUhr = std::function<qint64()>;

    explicit TLoginBremse(TUhr uhr = {});

    // How long the name has to wait before its next answer, 0 when it may be answered now.
    qint64 RestMs(const QString &name) const;
    void Fehlschlag(const QString &name);
    void Erfolg(const QString &name);

    // The pause after so many failures in a row: none below three.
    static qint64 PauseMs(int fehlschlaege);

    // For tests: a clock of their own and no failures counted.
    void SetUhr(TUhr uhr);
    void Reset();

private:
    struct TStand
    {
        int Fehlschlaege = 0;
        qint64 FreiAb = 0;
    };
    static QString Schluessel(const QString &name);
    qint64 Jetzt() const;

    QHash<QString, TStand> m_staende;
    TUhr m_uhr;
};

// The program's one count, shared by every login dialog of the run.
TLoginBremse &LoginBremse();

// Begins making the stand-in that CheckPasswordOfNobody (useradmin.h) checks a name nobody has
// against, once per run, on a thread of its own: the login window does so as it opens, so that
// the first unknown name is answered as fast as a known name's wrong password, and the window
// is not held up.
void PrepareCheckOfNobody();
// Whether the stand-in is made, so that a check of nobody waits for nothing but the check.
bool CheckOfNobodyPrepared();
// Waits until the stand-in is made (beginning it if need be). The login waits so before every
// check, a known name's too, so that from the click every refused login takes as long, also
// while the stand-in is still being made.
void AwaitCheckOfNobody();
// For tests: forgets the stand-in once it is made, so that the next preparation makes it anew,
// with make where given.
void RestartCheckOfNobody(std::function<QString()> make = {});
