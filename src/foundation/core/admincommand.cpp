/*
 * Builds a command line for a shell by quoting each argument on its own and joining them with
 * single blanks.
 */
#include "foundation/core/admincommand.h"

#include <algorithm>

namespace {

bool PlainShellChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
        || QStringView(u"./:_-+=@%,").contains(c);
}

} // namespace

QString ShellWord(const QString &word)
{
    // all_of is true for an empty word, so emptiness is tested first: unquoted, that argument
    // would vanish.
    if (!word.isEmpty() && std::all_of(word.begin(), word.end(), PlainShellChar))
        return word;
    QString quoted = word;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString AdminCommand(const QStringList &args)
{
    QString line = QStringLiteral("gastrion-admin");
    for (const QString &arg : args)
        line += u' ' + ShellWord(arg);
    return line;
}
