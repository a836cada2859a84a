/*
 * Writes the persons among vCard contacts into the customer table and keeps the import's choices
 * in the user settings. The cards go through StoreTogether in blocks; it turns each person into a
 * TVcfContact and hands it to Store, which looks the name up and then updates, inserts or passes
 * over. When a block fails, its transaction is rolled back and its contacts are stored again one
 * at a time. One record, m_knd, and one lookup query, m_find, serve all contacts, so FindKunde and
 * SetValues leave state behind that Store uses right after them. The free functions split streets
 * and choose between business and private values.
 */
#include "interfaces/vcfimport.h"

#include "db/tables/KND.h"
#include "foundation/core/datetime.h"
#include "foundation/db/query.h"
#include "foundation/db/sqliteunicode.h"
#include "foundation/dictionary/ddbasic.h"
#include "foundation/settings/configstatus.h"
#include "frontdesk/kndaccess.h"
#include "interfaces/kndcolumns.h"

#include <optional>

namespace {

namespace VK = tbl::KND;

// Replaces the first occurrence of the word, case ignored, unless the text starts with it.
void VcfShortenStreetWord(QString &s, const QString &word)
{
    // At 0 the word opens the name, as in "Straße des 17. Juni", and stays; -1 means not found. In
    // "Hauptstraße 5" it stands at 5, giving "Hauptstr. 5".
    const qsizetype at = s.indexOf(word, 0, Qt::CaseInsensitive);
    if (at > 0)
        s.replace(at, word.size(), QStringLiteral("str."));
}

// The columns of the mapping that no index holds.
const QStringList &VcfUnindexedColumns()
{
    // KND_NAME1 and KND_MATCHCODE are left out because Store adds them when they changed. A column
    // newly set in SetValues must be listed here too, or updates will not write it.
    static const QStringList columns{VK::KND_TYP,    VK::KND_NAME2, VK::KND_GEBDAT, VK::KND_ANREDE,
                                     VK::KND_STRASSE, VK::KND_HAUSNR, VK::KND_PLZ,   VK::KND_ORT,
                                     VK::KND_LAND,   VK::KND_TEL1,  VK::KND_TEL2,   VK::KND_FAX1,
                                     VK::KND_EMAIL};
    return columns;
}

} // namespace

void TRegStore::Load()
{
    auto s = OpenUserSettings();
    s->beginGroup(RegKey);
    // The field is assigned only after both checks, so the defaults of TRegStore survive a first
    // start without stored settings.
    const auto text = [&](const char *key, QString &field) {
        const QVariant v = s->value(QLatin1String(key));
        if (v.isValid() && v.canConvert<QString>())
            field = v.toString();
    };
    const auto flag = [&](const char *key, bool &field) {
        const QVariant v = s->value(QLatin1String(key));
        if (v.isValid() && v.canConvert<bool>())
            field = v.toBool();
    };
    text("FolderName", FolderName);
    text("EntryID", EntryID);
    text("StoreID", StoreID);
    flag("Business", Business);
    flag("Update", UpdateAddr);
}

void TRegStore::Save() const
{
    auto s = OpenUserSettings();
    s->beginGroup(RegKey);
    // The keys must stay the same as in Load; note that UpdateAddr is stored as "Update".
    s->setValue(QStringLiteral("FolderName"), FolderName);
    s->setValue(QStringLiteral("EntryID"), EntryID);
    s->setValue(QStringLiteral("StoreID"), StoreID);
    s->setValue(QStringLiteral("Business"), Business);
    s->setValue(QStringLiteral("Update"), UpdateAddr);
}

// Looks for the last number group that still reads as a house number at the end of the text. The
// street word is shortened first, and that change stays even when false is returned. "Hauptstraße
// 12a" becomes "Hauptstr. 12a", the group starts at 10, and the parts are "Hauptstr." and "12a".
bool ExtractHausnr(QString &Strasse, QString &Hausnr, int MaxLen)
{
    Hausnr.clear();
    VcfShortenStreetWord(Strasse, QStringLiteral("straße"));
    VcfShortenStreetWord(Strasse, QStringLiteral("strasse"));

    qsizetype start = -1;
    int blanks = 0, others = 0;
    for (qsizetype i = 0; i < Strasse.size(); ++i) {
        const QChar c = Strasse[i];
        // isDigit also accepts digits of other scripts; the second test keeps to ASCII.
        if (c.isDigit() && c.unicode() < 128) {
            // A digit after a blank begins a new group, while "12-14" stays one group because no
            // blank stands between its digits.
            if (start < 0 || blanks > 0) {
                start = i;
                blanks = others = 0;
            }
        } else if (start >= 0) {
            if (c == u' ')
                ++blanks;
            else if (++others == 2) {
                // One other character may follow, as the "a" in "12 a"; a second one shows that
                // the digits belong to the name. In "Straße des 17. Juni 135" the "." and the "J"
                // drop 17, and 135 becomes the number.
                start = -1;
                blanks = others = 0;
            }
        }
    }
    if (start < 0)
        return false;
    const QString number = Strasse.mid(start).trimmed();
    // The longest number accepted has MaxLen - 1 characters, nine for the 10 that SetValues
    // passes.
    if (number.size() >= MaxLen)
        return false;
    const QString street = Strasse.left(start).trimmed();
    // The whole text before the number must equal one of these words. The two parts are joined
    // again with exactly one blank, and Hausnr stays empty.
    for (const char *postBox : {"strasse", "postfach", "psf", "pf"}) {
        if (street.compare(QLatin1String(postBox), Qt::CaseInsensitive) == 0) {
            Strasse = street + u' ' + number;
            return false;
        }
    }
    Strasse = street;
    Hausnr = number;
    return true;
}

QString PreferAddrValue(bool business, const QString &businessValue, const QString &homeValue)
{
    // Trimming serves the test only: the value is returned with its outer blanks. When both are
    // blank the other kind's value is returned as it is.
    const QString &preferred = business ? businessValue : homeValue;
    if (!preferred.trimmed().isEmpty())
        return preferred;
    return business ? homeValue : businessValue;
}

// FindKunde reads the selected columns by position, so their order is fixed: 0 the number, 1 the
// name, 2 the search term.
TVcfImport::TVcfImport(bool business, bool update)
    : m_business(business), m_update(update), m_knd(std::make_unique<TKndAccess>(false))
{
    // No "order by": the planner would walk the key's order instead of the name's index. Only
    // the columns the update compares: the whole row would cost more to read than to look up.
    m_find = DDBasic->NewQuery(QStringLiteral("select %1, %2, %3 from %4 where %2 = :NACHNAME and "
                                              "%5 = :VORNAME")
                                   .arg(VK::KND_NR, VK::KND_NAME1, VK::KND_MATCHCODE, VK::TABLE,
                                        VK::KND_NAME2));
}

TVcfImport::~TVcfImport() = default;

int TVcfImport::FindKunde(const QString &Vorname, const QString &Nachname)
{
    // The columns' collation ignores case, umlauts included, so the index on the name serves.
    m_find->SetParam(QStringLiteral("NACHNAME"), Nachname);
    m_find->SetParam(QStringLiteral("VORNAME"), Vorname);
    m_find->Open();
    int nr = 0;
    for (; !m_find->Eof(); m_find->Next()) {
        // The rows come in no set order, so the lowest number is picked here: 812, 97, 305 gives
        // 97. Name and search term are taken from that same row; without a match they keep the
        // values of an earlier lookup and mean nothing.
        if (const int n = m_find->Field(0).toInt(); nr == 0 || n < nr) {
            nr = n;
            m_foundName = m_find->Field(1).toString();
            m_foundMatchcode = m_find->Field(2).toString();
        }
    }
    m_find->Close();
    return nr;
}

// Fills the fields of m_knd and writes nothing to the database; Store decides afterwards whether
// they are inserted or updated. Texts are cut to their column's length on the way.
void TVcfImport::SetValues(const TVcfContact &c)
{
    TKndAccess &k = *m_knd;
    const auto set = [&](const QString &column, const QString &value) {
        k.FieldValues.SetValue(column, CutToKndColumn(k, column, value));
    };
    k.FieldValues.SetValue(VK::KND_TYP, 0);
    set(VK::KND_NAME1, c.LastName);
    set(VK::KND_NAME2, c.FirstName);
    set(VK::KND_MATCHCODE, UnicodeUpper(c.LastName));
    // A missing, invalid or future birthday sets an empty TDateTime, which on an update also
    // replaces the stored date.
    const bool born = c.Birthday.isValid() && c.Birthday <= QDate::currentDate();
    k.FieldValues.SetValue(VK::KND_GEBDAT, QVariant::fromValue(born ? TDateTime::fromDate(c.Birthday)
                                                                    : TDateTime()));
    set(VK::KND_ANREDE, c.Title.trimmed());

    // The address is switched as a whole, so street and city never come from different kinds. The
    // telephone and fax numbers below go by m_business and fall back one by one: a card with only
    // a home address but a business number gets both.
    bool business = m_business;
    if (business && c.Business.IsEmpty())
        business = false;
    else if (!business && c.Home.IsEmpty())
        business = true;
    const TVcfContact::TAddress &a = business ? c.Business : c.Home;
    QString street = a.Street;
    QString number;
    ExtractHausnr(street, number, 10);
    set(VK::KND_STRASSE, street);
    set(VK::KND_HAUSNR, number);
    set(VK::KND_PLZ, a.PostalCode.trimmed());
    set(VK::KND_ORT, a.City.trimmed());
    set(VK::KND_LAND, a.Country.trimmed());

    set(VK::KND_TEL1,
        PreferAddrValue(m_business, c.BusinessTelephoneNumber, c.HomeTelephoneNumber));
    set(VK::KND_TEL2,
        PreferAddrValue(m_business, c.Business2TelephoneNumber, c.Home2TelephoneNumber));
    set(VK::KND_FAX1, PreferAddrValue(m_business, c.BusinessFaxNumber, c.HomeFaxNumber));
    set(VK::KND_EMAIL, c.Email1Address.trimmed());
}

// True means only that no write failed: contacts passed over return true as well, so that they do
// not make StoreTogether give up its block.
bool TVcfImport::Store(const TVcfContact &contact)
{
    if (!contact.HasName()) {
        qWarning("vCard without a last name passed over");
        ++Skipped;
        return true;
    }
    if (const int nr = FindKunde(contact.FirstName, contact.LastName); nr > 0) {
        // With updating off, a customer already there is left alone and enters none of the three
        // counters.
        if (!m_update)
            return true;
        // Every column of the mapping is written into the customer found, the other columns
        // stay as stored; the indexed name and search term only when they changed, since
        // writing an indexed column rewrites its index entry even with the same value.
        SetValues(contact);
        TDDFieldValues &v = m_knd->FieldValues;
        QStringList columns = VcfUnindexedColumns();
        // The lookup ignores case but this comparison does not. Where "MÜLLER" is stored as name
        // and search term, a card with "Müller" rewrites the name and leaves the search term.
        if (v.GetValue(VK::KND_NAME1).toString() != m_foundName)
            columns << VK::KND_NAME1;
        if (v.GetValue(VK::KND_MATCHCODE).toString() != m_foundMatchcode)
            columns << VK::KND_MATCHCODE;
        if (!m_knd->UpdateColumnsStamped(nr, columns))
            return false;
        ++Updated;
        return true;
    }
    // The record still holds the previous contact, and SetValues fills only the mapped columns.
    // The update above needs no reset, since it names the columns to write.
    m_knd->InitData();
    SetValues(contact);
    if (!m_knd->Insert())
        return false;
    ++Inserted;
    return true;
}

void TVcfImport::Import(const TVcfContact &contact)
{
    try {
        (void)Store(contact);
    } catch (const std::exception &) {
        // A contact that cannot be read or written is passed over; the others go on.
    }
}

bool TVcfImport::StoreTogether(const QList<TVcfCard> &cards, qsizetype first, qsizetype end,
                               const std::function<void(qsizetype done)> &progress)
{
    // Begun inside the protected part: a BEGIN that fails is a failed save like any other.
    std::optional<TTransaction> save;
    try {
        save.emplace();
        // Registers the counters with the open transaction, so that a rollback puts them back;
        // otherwise contacts stored again one by one would be counted twice.
        TTransaction::KeepForRollback(Inserted);
        TTransaction::KeepForRollback(Updated);
        TTransaction::KeepForRollback(Skipped);
        for (qsizetype i = first; i < end; ++i) {
            // The cards left, this one included, set the block: of 250 cards, 150 remain at index
            // 100. Groups and customers only updated are counted too, so this is an upper bound.
            m_knd->DrawNumbersInBlocks(KndImportNumberBlock(int(cards.size() - i)));
            if (cards[i].IsContact() && !Store(VcfContactOf(cards[i]))) {
                save->Rollback();
                return false;
            }
            progress(i + 1);
        }
        save->Commit();
        return true;
    } catch (const std::exception &) {
        // save is empty when its construction threw, and then there is nothing to roll back.
        if (save)
            save->Rollback();
        return false;
    }
}

void TVcfImport::Import(const QList<TVcfCard> &cards, const std::function<void(int done)> &progress)
{
    // A contact stored again after a failed transaction does not move the bar back.
    qsizetype reported = 0;
    // If the card at index 36 fails, 36 cards were already reported; the second pass stays silent
    // for those and goes on with 37.
    const auto report = [&](qsizetype done) {
        if (done <= reported)
            return;
        reported = done;
        if (progress)
            progress(int(done));
    };
    // 250 cards make the blocks [0,100), [100,200) and [200,250). Blocks committed earlier stay
    // stored when a later one fails.
    for (qsizetype first = 0; first < cards.size(); first += ContactsPerSave) {
        const qsizetype end = std::min(cards.size(), first + ContactsPerSave);
        if (StoreTogether(cards, first, end, report))
            continue;
        // The rollback has removed the whole block, so it is repeated from its first card, not
        // from the one that failed.
        for (qsizetype i = first; i < end; ++i) {
            m_knd->DrawNumbersInBlocks(KndImportNumberBlock(int(cards.size() - i)));
            if (cards[i].IsContact())
                Import(VcfContactOf(cards[i]));
            report(i + 1);
        }
    }
}

QString VcfImportDoneText(int inserted, int updated)
{
    // Contacts passed over for want of a last name do not appear in the message.
    return QStringLiteral("Import erfolgreich beendet !\r\n%1 Kontakte importiert, %2 Kontakte "
                          "aktualisiert.")
        .arg(inserted)
        .arg(updated);
}
