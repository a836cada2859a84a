/*
 * Hands out paths which the build supplies as macros; each must expand to a string literal, as
 * QStringLiteral requires.
 */
#include "common/buildpaths.h"

QString AdminProgramPath()
{
    return QStringLiteral(GASTRION_ADMIN_PATH);
}

QString MainProgramPath()
{
    return QStringLiteral(GASTRION_PROGRAM_PATH);
}

QString SourceReportsDir()
{
    return QStringLiteral(GASTRION_SOURCE_REPORTS_DIR);
}

QString SourceDir()
{
    return QStringLiteral(GASTRION_SOURCE_DIR);
}

QString FormatsDir()
{
    return QStringLiteral(GASTRION_FORMATS_DIR);
}
