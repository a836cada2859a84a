/*
 * Converts call records between the partner's fixed 122-byte block and the fields of the record.
 * Reading first brings the input to full size, so the fixed offsets stay inside the buffer, then
 * passes the three texts through one routine that logs bad lengths and control characters. A bad
 * dialled number also leaves its reason in the record, so that the caller can refuse it. Writing
 * fills a zeroed block at the same offsets; a layout change has to be made in both directions.
 */
#include "billing/telefmt.h"

#include "foundation/core/ansitext.h"
#include "foundation/core/textroutines.h"

#include <QtEndian>

#include <cstring>

namespace {

// The caller guarantees four bytes from ofs on; they need not be aligned, as with the field at 63.
qint32 Int32At(QByteArrayView b, qsizetype ofs)
{
    return qFromLittleEndian<qint32>(b.data() + ofs);
}

double DoubleAt(QByteArrayView b, qsizetype ofs)
{
    // The byte order is settled on the integer; the copy then keeps the bit pattern, NaN included.
    const quint64 bits = qFromLittleEndian<quint64>(b.data() + ofs);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void PutInt32(QByteArray &b, qsizetype ofs, qint32 v)
{
    qToLittleEndian<qint32>(v, b.data() + ofs);
}

void PutDouble(QByteArray &b, qsizetype ofs, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof v);
    qToLittleEndian<quint64>(bits, b.data() + ofs);
}

// A text field as the partner filled it: cut to its field and without control characters
// (padding or garbage the database would refuse). What was wrong goes to the log and, for the
// dialled number, into the record's Fehler.
QString TeleTextAt(QByteArrayView b, qsizetype ofs, int maxLength, const char *name,
                   QString *fehler)
{
    // Read as unsigned, so a byte of 200 is reported as 200 over 30 and not taken for -56.
    const int claimed = uchar(b[ofs]);
    bool removed = false;
    const QString text = WithoutControlChars(ReadAnsiField(b, ofs, maxLength), &removed);
    QString why;
    if (claimed > maxLength)
        why = QStringLiteral("Länge %1 über %2").arg(claimed).arg(maxLength);
    else if (removed)
        why = QStringLiteral("Steuerzeichen");
    if (why.isEmpty())
        return text;
    qWarning("telephone record: %s: %s", name, qUtf8Printable(why));
    if (fehler && fehler->isEmpty())
        *fehler = QStringLiteral("Ungültige Rufnummer (%1)").arg(why);
    return text;
}

} // namespace

TTKRelay_AccountRec TTKRelay_AccountRec::FromBytes(QByteArrayView bytes)
{
    // A short block keeps zeros behind its end, a longer one is cut.
    QByteArray b(Size, '\0');
    std::memcpy(b.data(), bytes.data(), size_t(std::min(bytes.size(), Size)));
    TTKRelay_AccountRec r;
    r.Anlagennummer = Int32At(b, 0);
    r.DatumZeit = DoubleAt(b, 4);
    r.Dauer = DoubleAt(b, 12);
    r.Leitung = Int32At(b, 20);
    r.Richtung = Int32At(b, 24);
    r.Teilnehmer = Int32At(b, 28);
    r.Rufnummer
        = TeleTextAt(b, TeleFmt::OfsRufnummer, TeleFmt::LenRufnummer, "dialled number", &r.Fehler);
    // 63 is 32 plus the length byte plus 30 characters; likewise 67 + 8 gives 75.
    r.Einheiten = Int32At(b, 63);
    r.Gebuehren = DoubleAt(b, 67);
    r.Projekt = TeleTextAt(b, TeleFmt::OfsProjekt, TeleFmt::LenProjekt, "project", nullptr);
    r.Info = TeleTextAt(b, TeleFmt::OfsInfo, TeleFmt::LenInfo, "info", nullptr);
    return r;
}

QByteArray TTKRelay_AccountRec::ToBytes() const
{
    QByteArray b(Size, '\0');
    PutInt32(b, 0, Anlagennummer);
    PutDouble(b, 4, DatumZeit);
    PutDouble(b, 12, Dauer);
    PutInt32(b, 20, Leitung);
    PutInt32(b, 24, Richtung);
    PutInt32(b, 28, Teilnehmer);
    WriteAnsiField(b, TeleFmt::OfsRufnummer, TeleFmt::LenRufnummer, Rufnummer);
    PutInt32(b, 63, Einheiten);
    PutDouble(b, 67, Gebuehren);
    WriteAnsiField(b, TeleFmt::OfsProjekt, TeleFmt::LenProjekt, Projekt);
    WriteAnsiField(b, TeleFmt::OfsInfo, TeleFmt::LenInfo, Info);
    return b;
}
