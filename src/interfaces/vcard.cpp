/*
 * Turns the bytes of a vCard file into cards and a card into the contact fields the import uses.
 * ReadVCards joins the physical lines into logical ones, tracks BEGIN and END, and has each line
 * of an outer card parsed into a property with name, types, raw value and unescaped value.
 * VcfContactOf then picks name, birthday, addresses, numbers and e-mail from these properties.
 * Bytes become text only after joining and quoted-printable decoding, because a character may be
 * spread over several escapes or lines.
 */
#include "interfaces/vcard.h"

#include "foundation/core/ansitext.h"
#include "foundation/core/textroutines.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

// A value's bytes as text in its character set; UTF-8 by default, code page 1252 for bytes
// that are no valid UTF-8.
QString VcfDecode(const QByteArray &bytes, const QByteArray &charset)
{
    // Plain ASCII, by far the most values, reads the same in every character set taken here.
    if (std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return uchar(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    const QByteArray cs = charset.toLower();
    if (cs.isEmpty() || cs == "utf-8" || cs == "utf8") {
        // Stateless makes a sequence cut off at the end count as an error instead of being held
        // back for a next call. The bytes 4D FC 6C, for example, are no valid UTF-8 and are read
        // below as "Mül".
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
        return FromAnsi(bytes);
    }
    if (cs == "iso-8859-1" || cs == "windows-1252" || cs == "cp1252" || cs == "latin1")
        return FromAnsi(bytes);
    // A name Qt does not know gives an invalid decoder, and the bytes are then read as code page
    // 1252.
    QStringDecoder other(cs.constData());
    if (other.isValid())
        return other(bytes);
    return FromAnsi(bytes);
}

// Yields bytes, not text: "=C3=BC" becomes the two bytes C3 BC, which only VcfDecode makes into
// "ü".
QByteArray VcfQuotedPrintable(const QByteArray &in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '=') {
            out += c;
            continue;
        }
        if (i + 1 < in.size() && (in[i + 1] == '\r' || in[i + 1] == '\n')) {
            // Soft line break.
            ++i;
            if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
            continue;
        }
        bool ok = false;
        const int v = in.mid(i + 1, 2).toInt(&ok, 16);
        // Both hex digits must be there. In "=4" at the very end the number would parse, but the
        // second digit is missing, so the "=" is kept as it stands, as it is in "=ZZ".
        if (ok && i + 2 < in.size()) {
            out += char(v);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits at separators that stand outside double quotes.
QList<QByteArray> VcfSplitOutsideQuotes(const QByteArray &s, char sep)
{
    // The quotes stay in the parts for the caller to remove. There is one part more than
    // separators found, so even an empty input gives one part and the caller may read the first
    // unchecked.
    QList<QByteArray> parts;
    QByteArray cur;
    bool quoted = false;
    for (const char c : s) {
        if (c == '"')
            quoted = !quoted;
        else if (c == sep && !quoted) {
            parts << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    parts << cur;
    return parts;
}

QString VcfUnescape(const QString &s)
{
    if (!s.contains(u'\\'))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        // The escaped character is consumed with its backslash, so two backslashes followed by "n"
        // give one backslash and an "n", not a line break. A single backslash at the end is kept.
        if (c == u'\\' && i + 1 < s.size()) {
            const QChar n = s[++i];
            out += (n == u'n' || n == u'N') ? QChar(u'\n') : n;
        } else {
            out += c;
        }
    }
    return out;
}

bool VcfIsQuotedPrintable(QByteArrayView head)
{
    // Searches the whole head, so it finds both "ENCODING=QUOTED-PRINTABLE" and the bare word.
    return QLatin1StringView(head).contains(QLatin1StringView("QUOTED-PRINTABLE"),
                                            Qt::CaseInsensitive);
}

// Whether the line, blanks around it aside, is the text given (case ignored).
bool VcfLineIs(const QByteArray &line, QByteArrayView text)
{
    const QByteArrayView trimmed = QByteArrayView(line).trimmed();
    return qstrnicmp(trimmed.data(), trimmed.size(), text.data(), text.size()) == 0;
}

// The logical lines: folded lines joined, soft breaks of quoted-printable values joined.
QList<QByteArray> VcfLogicalLines(const QByteArray &bytes)
{
    QList<QByteArray> physical = bytes.split('\n');
    for (QByteArray &l : physical)
        if (l.endsWith('\r'))
            l.chop(1);
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < physical.size(); ++i) {
        const QByteArray &l = physical[i];
        // Only the one blank that marks the fold is removed: "NOTE:ab" followed by " cd" gives
        // "NOTE:abcd", and a second blank would stay as text. On the first line there is nothing
        // to join to.
        if ((l.startsWith(' ') || l.startsWith('\t')) && !lines.isEmpty()) {
            lines.last() += l.mid(1);
            continue;
        }
        lines << l;
        // Version 2.1: a quoted-printable value goes on after a line ending in "=".
        const qsizetype colon = l.indexOf(':');
        if (colon > 0 && VcfIsQuotedPrintable(QByteArrayView(l).first(colon))) {
            // The next line is appended whole, leading blanks included, since here they belong to
            // the value and mark no fold. Advancing i keeps the outer loop from taking that line
            // again.
            while (lines.last().endsWith('=') && i + 1 < physical.size()) {
                lines.last().chop(1);
                lines.last() += physical[++i];
            }
        }
    }
    return lines;
}

// Reads "item1.TEL;TYPE=WORK,VOICE:123" as name "TEL", types "work" and "voice", value "123". ok
// stays false when no colon stands outside quotes or nothing precedes it.
TVcfProperty VcfParseLine(const QByteArray &line, bool *ok)
{
    TVcfProperty p;
    *ok = false;
    // The colon that ends the name and parameters stands outside quotes.
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    if (colon <= 0)
        return p;
    const QList<QByteArray> head = VcfSplitOutsideQuotes(line.left(colon), ';');
    QByteArray name = head[0].trimmed().toUpper();
    // Cuts off a group prefix, so "ITEM1.TEL" is found as "TEL".
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
        name = name.mid(dot + 1);
    p.Name = QString::fromLatin1(name);
    QByteArray charset;
    bool qp = false;
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArray param = head[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        // A parameter without "=" counts as a type, so "TEL;WORK;VOICE" gives the same types as
        // "TEL;TYPE=WORK,VOICE".
        const QByteArray key = (eq < 0 ? QByteArray("TYPE") : param.left(eq).trimmed().toUpper());
        QByteArray value = eq < 0 ? param : param.mid(eq + 1).trimmed();
        // Done before the split at commas, so that TYPE="work,voice" gives two clean types. The
        // size check keeps a lone quote from being taken for a pair.
        if (value.startsWith('"') && value.endsWith('"') && value.size() >= 2)
            value = value.mid(1, value.size() - 2);
        if (key == "TYPE") {
            for (const QByteArray &t : value.split(','))
                if (!t.trimmed().isEmpty())
                    p.Types << QString::fromLatin1(t.trimmed().toLower());
        } else if (key == "CHARSET") {
            charset = value;
        } else if (key == "ENCODING") {
            // Any other encoding leaves the flag off, and the value's bytes are then not
            // transformed before the character decoding.
            qp = value.toUpper() == "QUOTED-PRINTABLE";
        } else if (eq < 0 && value.toUpper() == "QUOTED-PRINTABLE") {
            qp = true;
        }
    }
    // A bare "QUOTED-PRINTABLE" (2.1) was taken for a type above.
    p.Types.removeAll(QStringLiteral("quoted-printable"));
    QByteArray raw = line.mid(colon + 1);
    if (qp)
        raw = VcfQuotedPrintable(raw);
    // Zero bytes and other control characters are no text (the database refuses U+0000); a
    // line break inside a value stands escaped and is not affected.
    bool removed = false;
    p.RawValue = WithoutControlChars(VcfDecode(raw, charset), &removed);
    if (removed)
        qWarning("vCard: control characters removed from %s", qUtf8Printable(p.Name));
    // RawValue keeps its backslashes because Parts has to tell an escaped ";" from a separator; in
    // Value that difference is lost.
    p.Value = VcfUnescape(p.RawValue);
    *ok = true;
    return p;
}

} // namespace

QStringList TVcfProperty::Parts() const
{
    // Without escapes a plain split gives the same result. Empty parts are kept in both ways,
    // since callers address the components by position.
    if (!RawValue.contains(u'\\'))
        return RawValue.split(u';');
    QStringList parts;
    QString cur;
    for (qsizetype i = 0; i < RawValue.size(); ++i) {
        const QChar c = RawValue[i];
        if (c == u'\\' && i + 1 < RawValue.size()) {
            // The pair is copied unresolved, so an escaped ";" does not split: "Meier\;Co;Anna"
            // gives "Meier;Co" and "Anna". VcfUnescape resolves it once the part is complete.
            cur += c;
            cur += RawValue[++i];
        } else if (c == u';') {
            parts << VcfUnescape(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts << VcfUnescape(cur);
    return parts;
}

// The first property of that name wins. Names are compared exactly and were stored in upper case,
// so ask in upper case. The pointer leads into Properties and is good only while that list is
// unchanged; it is null if nothing matches.
const TVcfProperty *TVcfCard::Find(const QString &name) const
{
    for (const TVcfProperty &p : Properties)
        if (p.Name == name)
            return &p;
    return nullptr;
}

bool TVcfCard::IsContact() const
{
    // The first of the two names present decides: "group" is no contact, "Individual" is one. A
    // card with neither counts as a contact.
    for (const char *name : {"KIND", "X-ADDRESSBOOKSERVER-KIND"})
        if (const TVcfProperty *kind = Find(QLatin1String(name)))
            return kind->Value.trimmed().compare(QStringLiteral("individual"), Qt::CaseInsensitive)
                   == 0;
    return true;
}

QList<TVcfCard> ReadVCards(const QByteArray &bytes)
{
    QList<TVcfCard> cards;
    QByteArray text = bytes;
    // A byte order mark left in place would stand before the first "BEGIN:VCARD", and that card
    // would be missed.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.mid(3);
    int depth = 0; // cards inside a card (an agent's) are not read
    TVcfCard card;
    for (const QByteArray &line : VcfLogicalLines(text)) {
        if (VcfLineIs(line, "BEGIN:VCARD")) {
            // Only the outermost BEGIN starts a new card. An inner one raises the depth to 2, and
            // its lines are skipped until its own END brings the depth back to 1.
            if (depth++ == 0)
                card = TVcfCard();
            continue;
        }
        if (VcfLineIs(line, "END:VCARD")) {
            // The test for depth > 0 lets a stray END pass without effect. A card whose END is
            // missing at the end of the file is not returned.
            if (depth > 0 && --depth == 0)
                cards << std::move(card);
            continue;
        }
        if (depth != 1 || line.trimmed().isEmpty())
            continue;
        bool ok = false;
        TVcfProperty p = VcfParseLine(line, &ok);
        // A line that cannot be parsed is left out; the rest of its card is still read.
        if (ok)
            card.Properties << std::move(p);
    }
    return cards;
}

bool TVcfContact::HasName() const
{
    // The last name alone decides: a card with only a first name has no name here.
    return !LastName.trimmed().isEmpty();
}

bool TVcfContact::TAddress::IsEmpty() const
{
    return Street.trimmed().isEmpty() && PostalCode.trimmed().isEmpty()
           && City.trimmed().isEmpty() && Country.trimmed().isEmpty();
}

namespace {

QDate VcfBirthday(const QString &value)
{
    // Ten characters hold the longer format and cut off most of a time: "1980-03-17T00:00:00" fits
    // the first format, and "19800317T0" is cut to eight characters for the second.
    const QString v = value.trimmed().left(10);
    for (const char *format : {"yyyy-MM-dd", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(v.left(int(qstrlen(format))), QLatin1String(format));
        if (d.isValid())
            return d;
    }
    return QDate(); // "--0317": no year
}

} // namespace

TVcfContact VcfContactOf(const TVcfCard &card)
{
    TVcfContact c;
    if (const TVcfProperty *n = card.Find(QStringLiteral("N"))) {
        // The components of N are last name, first name, additional names, prefix.
        // "Meier;Anna;;Dr." gives the title "Dr."; value() returns an empty string where a
        // component is missing.
        const QStringList parts = n->Parts();
        c.LastName = parts.value(0);
        c.FirstName = parts.value(1);
        c.Title = parts.value(3);
    }
    if (const TVcfProperty *bday = card.Find(QStringLiteral("BDAY")))
        c.Birthday = VcfBirthday(bday->Value);
    bool businessSeen = false, homeSeen = false;
    QStringList businessTel, homeTel;
    for (const TVcfProperty &p : card.Properties) {
        const bool work = p.HasType(QStringLiteral("work"));
        if (p.Name == u"ADR") {
            // The first address of each kind in the card is taken, later ones are skipped.
            // Whatever lacks the type "work" counts as home, here and for the numbers below.
            bool &seen = work ? businessSeen : homeSeen;
            if (seen)
                continue;
            seen = true;
            const QStringList a = p.Parts();
            TVcfContact::TAddress &addr = work ? c.Business : c.Home;
            // Components 0 and 1, the post box and the address extension, are not taken over. A
            // street of several lines becomes one line.
            addr.Street = a.value(2).replace(u'\n', u' ');
            addr.City = a.value(3);
            addr.PostalCode = a.value(5);
            addr.Country = a.value(6);
        } else if (p.Name == u"TEL") {
            // Tested first and always left with continue, so a fax number never gets among the
            // telephone numbers. The first one that is not empty is kept for each kind.
            if (p.HasType(QStringLiteral("fax"))) {
                QString &fax = work ? c.BusinessFaxNumber : c.HomeFaxNumber;
                if (fax.isEmpty())
                    fax = p.Value;
                continue;
            }
            if (p.HasType(QStringLiteral("cell")) || p.HasType(QStringLiteral("pager")))
                continue;
            (work ? businessTel : homeTel) << p.Value;
        } else if (p.Name == u"EMAIL" && c.Email1Address.isEmpty()) {
            c.Email1Address = p.Value;
        }
    }
    // The first two numbers of each kind in card order; a third is dropped, and a missing one
    // gives an empty string.
    c.BusinessTelephoneNumber = businessTel.value(0);
    c.Business2TelephoneNumber = businessTel.value(1);
    c.HomeTelephoneNumber = homeTel.value(0);
    c.Home2TelephoneNumber = homeTel.value(1);
    return c;
}
