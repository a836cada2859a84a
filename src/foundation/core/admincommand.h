#pragma once

#include <QString>
#include <QStringList>

// A word as a POSIX shell reads it back unchanged: as it stands where it holds only ASCII
// letters, digits and the signs no shell treats specially (./:_-+=@%,), else in single quotes
// (a quote inside as '\'').
QString ShellWord(const QString &word);

// The command line of gastrion-admin with these arguments, each a ShellWord: what a text tells
// the administrator to type, so that it runs as printed.
QString AdminCommand(const QStringList &args);
