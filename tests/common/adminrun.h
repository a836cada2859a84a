#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "common/buildpaths.h"

// One run of the real administration program, with what it printed.
struct TRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// env: the program's environment (a workstation's TZ or PGTZ), the test's own by default.
inline TRun RunAdmin(const QStringList &args,
                     const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(AdminProgramPath(), args);
    TRun r;
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
