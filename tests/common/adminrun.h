#pragma once

#include <QProcess>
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

inline TRun RunAdmin(const QStringList &args)
{
    QProcess p;
    p.start(AdminProgramPath(), args);
    TRun r;
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
