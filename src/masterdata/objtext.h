#pragma once

#include <QString>

// The standard document text ("Belegtext") of a room or a room category: one row of OBJTEXT
// that names the record's GUID (OTXT_OBJ for a room, OTXT_OBJTYP for a category; the other
// holds the empty GUID), without language, for one person on. A text of blanks only is no
// text: its row goes, or none is made. The text itself is stored as typed.
class TObjText
{
public:
    enum TOwner { otObjekt, otObjektTyp };
    explicit TObjText(TOwner owner);

    QString Text;

    // Text := the stored text of the record with ownerGuid, empty when there is none.
    void Load(const QString &ownerGuid);
    // Writes Text for the record with ownerGuid: inserts, updates or deletes its row. Runs
    // inside the record's save; a database error throws.
    void Save(const QString &ownerGuid) const;
    // Deletes every text row of the record (it is being deleted).
    void Delete(const QString &ownerGuid) const;

    // The empty GUID that stands for none.
    static const QString &NullGuid();

private:
    QString OwnerColumn() const;
    // The GUID of the record's first text row; empty when it has none.
    QString TextGuid(const QString &ownerGuid) const;

    TOwner m_owner;
};
