/*
 * Keeps the document text of a room or a room category in OBJTEXT. The owner kind given at
 * construction decides which of two columns holds the owner's GUID. Load brings the stored text
 * into Text, and Save compares Text with what is stored to decide between insert, update and
 * delete. Reading and saving both take the owner's earliest text by creation date, so the text
 * shown is also the one changed.
 */
#include "masterdata/objtext.h"

#include "db/tables/OBJTEXT.h"
#include "foundation/core/datetime.h"
#include "foundation/db/query.h"
#include "foundation/db/schema.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/users/useradmin.h"

#include <memory>

namespace OT = tbl::OBJTEXT;

TObjText::TObjText(TOwner owner) : m_owner(owner)
{
}

// Stands in the columns that name nothing: the owner column of the other kind, and the language.
const QString &TObjText::NullGuid()
{
    static const QString guid = kNullGuid;
    return guid;
}

QString TObjText::OwnerColumn() const
{
    return m_owner == otObjekt ? QString(OT::OTXT_OBJ) : QString(OT::OTXT_OBJTYP);
}

// With texts created on 5 March and 2 May, the one of March is returned. Load sorts by the same
// column; changing the order in one place only would let Save overwrite a text that was never
// shown.
QString TObjText::TextGuid(const QString &ownerGuid) const
{
    if (ownerGuid.isEmpty())
        return QString();
    TQuery &q
        = DDBasic->KeptQuery(QStringLiteral("select %1 from %2 where %3 = :OWNER order by %4")
                                 .arg(OT::OTXT_GUID, OT::TABLE, OwnerColumn(), OT::OTXT_ERSTELLDAT));
    q.SetParam(QStringLiteral("OWNER"), ownerGuid);
    q.Open();
    const QString guid = q.Eof() ? QString() : q.Field(0).toString();
    // The query is kept for the next call, so its result is closed here by hand.
    q.Close();
    return guid;
}

// Clearing comes first, so that an owner without a text, or an empty GUID, does not leave the
// previous owner's text in place.
void TObjText::Load(const QString &ownerGuid)
{
    Text.clear();
    if (ownerGuid.isEmpty())
        return;
    auto q
        = DDBasic->NewQuery(QStringLiteral("select %1 from %2 where %3 = :OWNER order by %4")
                                .arg(OT::OTXT_TEXT, OT::TABLE, OwnerColumn(), OT::OTXT_ERSTELLDAT));
    q->SetParam(QStringLiteral("OWNER"), ownerGuid);
    q->Open();
    if (!q->Eof())
        Text = q->Field(0).toString();
}

// Four cases: no text and none stored does nothing, no text but one stored deletes it, a text with
// none stored is inserted, and otherwise the stored one is updated. ownerGuid must belong to a
// stored owner, as a new text is filed under it.
void TObjText::Save(const QString &ownerGuid) const
{
    const QString textGuid = TextGuid(ownerGuid);
    // Blanks and line breaks alone count as no text, but a text that is kept is stored untrimmed.
    const bool empty = Text.trimmed().isEmpty();
    if (empty) {
        if (!textGuid.isEmpty()) {
            TQuery &q = DDBasic->KeptQuery(
                QStringLiteral("delete from %1 where %2 = :GUID").arg(OT::TABLE, OT::OTXT_GUID));
            q.SetParam(QStringLiteral("GUID"), textGuid);
            q.ExecSQL();
        }
        return;
    }
    // Taken once, so that a new text has exactly the same time of creation and of change.
    const QVariant now = QVariant::fromValue(TDateTime::Now());
    TQuery *q = nullptr;
    if (textGuid.isEmpty()) {
        // The first arg call fills %1 to %9, the second the remaining %10 and %11. Columns and
        // parameters must stay in the same order.
        q = &DDBasic->KeptQuery(
            QStringLiteral("insert into %1 (%2, %3, %4, %5, %6, %7, %8, %9, %10, %11) values "
                           "(:OBJTYP, :OBJ, :SPRACHE, :STANDARD, :MINPERSON, :TEXT, :ERSTELLDAT, "
                           ":ERSTELLVON, :AENDERDAT, :AENDERVON)")
                .arg(OT::TABLE, OT::OTXT_OBJTYP, OT::OTXT_OBJ, OT::OTXT_SPRACHE, OT::OTXT_STANDARD,
                     OT::OTXT_MINPERSON, OT::OTXT_TEXT, OT::OTXT_ERSTELLDAT, OT::OTXT_ERSTELLVON)
                .arg(OT::OTXT_AENDERDAT, OT::OTXT_AENDERVON));
        // Just one of the two owner columns receives the GUID, matching the column OwnerColumn
        // searches later.
        q->SetParam(QStringLiteral("OBJTYP"), m_owner == otObjektTyp ? ownerGuid : NullGuid());
        q->SetParam(QStringLiteral("OBJ"), m_owner == otObjekt ? ownerGuid : NullGuid());
        q->SetParam(QStringLiteral("ERSTELLDAT"), now);
        q->SetParam(QStringLiteral("ERSTELLVON"), AuditUserID());
    } else {
        // The editors keep one standard text: language, flag and persons go back to it.
        q = &DDBasic->KeptQuery(
            QStringLiteral("update %1 set %2 = :SPRACHE, %3 = :STANDARD, %4 = :MINPERSON, "
                           "%5 = :TEXT, %6 = :AENDERDAT, %7 = :AENDERVON where %8 = :GUID")
                .arg(OT::TABLE, OT::OTXT_SPRACHE, OT::OTXT_STANDARD, OT::OTXT_MINPERSON,
                     OT::OTXT_TEXT, OT::OTXT_AENDERDAT, OT::OTXT_AENDERVON, OT::OTXT_GUID));
        // Creation date, creator and owner are left out of the update, so the text keeps its place
        // in the order by creation date.
        q->SetParam(QStringLiteral("GUID"), textGuid);
    }
    // Both statements use these parameter names, so either one is completed and run here.
    q->SetParam(QStringLiteral("SPRACHE"), NullGuid());
    q->SetParam(QStringLiteral("STANDARD"), 1);
    q->SetParam(QStringLiteral("MINPERSON"), 1);
    q->SetParam(QStringLiteral("TEXT"), Text);
    q->SetParam(QStringLiteral("AENDERDAT"), now);
    q->SetParam(QStringLiteral("AENDERVON"), AuditUserID());
    q->ExecSQL();
}

// Deletes by owner and not by the GUID of one text, so further texts of the same owner go as well.
void TObjText::Delete(const QString &ownerGuid) const
{
    if (ownerGuid.isEmpty())
        return;
    auto q = DDBasic->NewCommand(
        QStringLiteral("delete from %1 where %2 = :OWNER").arg(OT::TABLE, OwnerColumn()));
    q->SetParam(QStringLiteral("OWNER"), ownerGuid);
    q->ExecSQL();
}
