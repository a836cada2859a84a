/*
 * Holds the notes of one address in memory, one entry per kind, and moves them to and from the
 * KNDTEXT table. The constructor resolves the kinds' GUIDs once; stored rows are matched by GUID
 * from then on, while callers name a kind by its Bez. Load fills the texts, SetText changes them,
 * and Save decides per kind between delete, update and insert. These three steps pass over an
 * entry whose TypGuid is empty.
 */
#include "frontdesk/kndtexte.h"

#include "db/tables/KNDTEXT.h"
#include "db/tables/KNDTEXTTYP.h"
#include "foundation/core/datetime.h"
#include "foundation/db/query.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/users/useradmin.h"

namespace KT = tbl::KNDTEXT;
namespace KTT = tbl::KNDTEXTTYP;

// The list is built on the first call and then shared by reference. Its strings are also the keys
// for HasArt, Text and SetText and the names looked up in KNDTEXTTYP, so a changed spelling must
// be carried through to all of them.
const QStringList &TKndTexte::Arten()
{
    static const QStringList arten = {QStringLiteral("Verpflegung"), QStringLiteral("Reinigung"),
                                      QStringLiteral("Zimmerservice"),
                                      QStringLiteral("Rezeption")};
    return arten;
}

TKndTexte::TKndTexte()
{
    // The entries are made before the query runs, so that a kind without a row still has one, with
    // an empty TypGuid.
    for (const QString &bez : Arten())
        m_notizen << TNotiz {bez, QString(), QString()};
    auto q = DDBasic->NewQuery(
        QStringLiteral("select %1, %2 from %3").arg(KTT::KTT_BEZ, KTT::KTT_GUID, KTT::TABLE));
    for (q->Open(); !q->Eof(); q->Next()) {
        const QString bez = q->AsString(KTT::KTT_BEZ);
        // The names are compared here without regard to case, so a stored "reinigung" serves
        // "Reinigung". The first row with a GUID wins; a later row of the same name finds TypGuid
        // filled and changes nothing.
        for (TNotiz &n : m_notizen)
            if (n.TypGuid.isEmpty() && n.Bez.compare(bez, Qt::CaseInsensitive) == 0)
                n.TypGuid = q->AsString(KTT::KTT_GUID);
    }
}

// Unlike the lookup in the constructor, the comparison is exact: Bez must be spelled as in
// Arten(). An unknown name gives false, just like a missing kind.
bool TKndTexte::HasArt(const QString &Bez) const
{
    for (const TNotiz &n : m_notizen)
        if (n.Bez == Bez)
            return !n.TypGuid.isEmpty();
    return false;
}

// An unknown name and a kind without a note both give an empty string; HasArt tells them apart.
QString TKndTexte::Text(const QString &Bez) const
{
    for (const TNotiz &n : m_notizen)
        if (n.Bez == Bez)
            return n.Text;
    return QString();
}

// A text for a missing or unknown kind is dropped without a sign, so Text stays empty for it
// afterwards.
void TKndTexte::SetText(const QString &Bez, const QString &Text)
{
    for (TNotiz &n : m_notizen)
        if (n.Bez == Bez && !n.TypGuid.isEmpty())
            n.Text = Text;
}

void TKndTexte::Clear()
{
    for (TNotiz &n : m_notizen)
        n.Text.clear();
}

void TKndTexte::Load(int KndNr)
{
    // Cleared before the number is checked: a kind without a row would otherwise keep the note of
    // the address loaded before, and a number of 0 or less leaves all texts empty.
    Clear();
    if (KndNr <= 0)
        return;
    auto q = DDBasic->NewQuery(QStringLiteral("select %1, %2 from %3 where %4 = :KNDNR")
                                   .arg(KT::KT_TYP, KT::KT_TEXT, KT::TABLE, KT::KT_KNDNR));
    q->SetParam(QStringLiteral("KNDNR"), KndNr);
    for (q->Open(); !q->Eof(); q->Next()) {
        const QString typ = q->AsString(KT::KT_TYP);
        // A row whose type belongs to no entry is skipped. If two rows carry the same type, the
        // one read last stays.
        for (TNotiz &n : m_notizen)
            if (!n.TypGuid.isEmpty() && n.TypGuid.compare(typ, Qt::CaseInsensitive) == 0)
                n.Text = q->AsString(KT::KT_TEXT);
    }
}

void TKndTexte::Save(int KndNr, bool isNew)
{
    // Kept prepared: an import saves the notes of every address it stores.
    static const QString delSql
        = QStringLiteral("delete from %1 where %2 = :KNDNR and %3 = :TYP")
              .arg(KT::TABLE, KT::KT_KNDNR, KT::KT_TYP);
    // An update stamps only the change columns; who created the row and when is left as it was.
    static const QString updSql
        = QStringLiteral("update %1 set %2 = :TEXT, %3 = :JETZT, %4 = :USERID "
                         "where %5 = :KNDNR and %6 = :TYP")
              .arg(KT::TABLE, KT::KT_TEXT, KT::KT_AENDERDAT, KT::KT_AENDERVON, KT::KT_KNDNR,
                   KT::KT_TYP);
    // A new row gets the same time and user as creation and as change, which is why both are bound
    // twice under different names.
    static const QString insSql
        = QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7, %8) "
                         "values (:KNDNR, :TYP, :TEXT, :JETZT, :USERID, :JETZT2, :USERID2)")
              .arg(KT::TABLE, KT::KT_KNDNR, KT::KT_TYP, KT::KT_TEXT, KT::KT_ERSTELLDAT,
                   KT::KT_ERSTELLVON, KT::KT_AENDERDAT, KT::KT_AENDERVON);
    // Stamped only when a note is written: a new address mostly has none.
    QString user;
    QVariant now;
    for (const TNotiz &n : m_notizen) {
        if (n.TypGuid.isEmpty())
            continue;
        // The first filled note takes the time and user; later ones find now valid and reuse both,
        // so all rows written by one save carry the same stamp.
        if (!n.Text.trimmed().isEmpty() && !now.isValid()) {
            user = AuditUserID();
            now = QVariant::fromValue(TDateTime::Now());
        }
        // Trimming serves the test only: "  late " is stored with its blanks, while "   " counts
        // as empty.
        if (n.Text.trimmed().isEmpty()) {
            if (isNew)
                continue;
            TQuery &del = DDBasic->KeptQuery(delSql);
            del.SetParam(QStringLiteral("KNDNR"), KndNr);
            del.SetParam(QStringLiteral("TYP"), n.TypGuid);
            del.ExecSQL();
            continue;
        }
        // The update is tried first and its row count decides: 0 means this address had no note of
        // the kind yet, so control falls through to the insert. For a new address the update could
        // hit nothing and is left out.
        if (!isNew) {
            TQuery &upd = DDBasic->KeptQuery(updSql);
            upd.SetParam(QStringLiteral("TEXT"), n.Text);
            upd.SetParam(QStringLiteral("JETZT"), now);
            upd.SetParam(QStringLiteral("USERID"), user);
            upd.SetParam(QStringLiteral("KNDNR"), KndNr);
            upd.SetParam(QStringLiteral("TYP"), n.TypGuid);
            if (upd.ExecSQL() > 0)
                continue;
        }
        TQuery &ins = DDBasic->KeptQuery(insSql);
        ins.SetParam(QStringLiteral("KNDNR"), KndNr);
        ins.SetParam(QStringLiteral("TYP"), n.TypGuid);
        ins.SetParam(QStringLiteral("TEXT"), n.Text);
        ins.SetParam(QStringLiteral("JETZT"), now);
        ins.SetParam(QStringLiteral("USERID"), user);
        ins.SetParam(QStringLiteral("JETZT2"), now);
        ins.SetParam(QStringLiteral("USERID2"), user);
        ins.ExecSQL();
    }
}

// Works from the number alone; texts held by a TKndTexte object are not touched.
void TKndTexte::DeleteAll(int KndNr)
{
    auto del = DDBasic->NewCommand(
        QStringLiteral("delete from %1 where %2 = :KNDNR").arg(KT::TABLE, KT::KT_KNDNR));
    del->SetParam(QStringLiteral("KNDNR"), KndNr);
    del->ExecSQL();
}
