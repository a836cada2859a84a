#pragma once

#include "foundation/db/dbconnection.h"

#include <QList>
#include <QString>

// What a cut-off restore leaves on the server (dbbackup.h).
namespace DbBackup {

// A database a cut-off restore left on the server beside the program's: "<db>_neu_<8 hex>", the
// backup restored into a database of its own, or "<db>_alt_<8 hex>", the database a restore
// replaced, which may be the only copy of what it held. The name alone does not make one (a
// date has eight hex digits): the restore marks each with the server's comment on it, naming
// the database it belongs to and which of the two it is (LeftoverMark), right after it made
// "_neu_" and in the transaction that renames to "_alt_".
// Any login that may make databases can give one such a name and mark, so a database is
// taken for the hotel's leftover only where it also belongs to the owner of the hotel's
// database, as the restore makes it; its content is read without running any of its code.
struct TLeftover
{
    QString Name;
    bool Replaced = false; // "_alt_"
    bool Marked = false;   // the hotel's (marked, its owner's); else neither read nor dropped
    bool Template = false; // marked as a template of the server: neither opened nor dropped
    QString Size;          // as the server writes it ("12 MB"); empty when it may not be read
    QString Content;       // what it holds, or why that was not read
    QString Apart;         // of another: why it is not the hotel's, as check says it
};

// The mark of a restore's database beside the named one: the server's comment on it.
QString LeftoverMark(const QString &database, bool replaced);

// What is said of a database named like a leftover that carries no mark.
QString UnmarkedLeftoverText(const QString &name);
// What is said of a leftover the server marks as a template, which it does not drop: how its
// owner unmarks it, so that drop takes it.
QString TemplateLeftoverText(const QString &name);

// The databases named like leftovers of restores of the server database the settings name, by
// name; the contents of the marked ones are read only while no restore of it works, those of
// the others never. restoreRuns: one works now, and some of them may be its own.
QList<TLeftover> Leftovers(const TDbSettings &settings, bool &restoreRuns);

// Drops the hotel's leftover of that exact name (TLeftover::Marked); a replaced database
// ("_alt_") only after it was written to a backup file in backupDir. Also an unmarked "_neu_"
// of the hotel database's owner that holds nothing, as a copy of template0 (a restore cut off
// before its mark): no row of an oid beyond the server's own in a catalogue the login may read,
// no large object; else it stays, named apart.
// Refused while a restore of the database works, for every other database, and for one the
// server marks as a template, before it is opened (TemplateLeftoverText). False with the
// reason in text; else text says what was done.
bool DropLeftover(const TDbSettings &settings, const QString &name, const QString &backupDir,
                  QString &text);

} // namespace DbBackup
