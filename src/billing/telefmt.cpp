#include "billing/telefmt.h"

#include "foundation/core/ansitext.h"

#include <QtEndian>

#include <cstring>

namespace {

qint32 Int32At(QByteArrayView b, qsizetype ofs)
{
    return qFromLittleEndian<qint32>(b.data() + ofs);
}

double DoubleAt(QByteArrayView b, qsizetype ofs)
{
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

} // namespace

TTKRelay_AccountRec TTKRelay_AccountRec::FromBytes(QByteArrayView bytes)
{
    QByteArray b(Size, '\0');
    std::memcpy(b.data(), bytes.data(), size_t(std::min(bytes.size(), Size)));
    TTKRelay_AccountRec r;
    r.Anlagennummer = Int32At(b, 0);
    r.DatumZeit = DoubleAt(b, 4);
    r.Dauer = DoubleAt(b, 12);
    r.Leitung = Int32At(b, 20);
    r.Richtung = Int32At(b, 24);
    r.Teilnehmer = Int32At(b, 28);
    r.Rufnummer = ReadAnsiField(b, TeleFmt::OfsRufnummer, TeleFmt::LenRufnummer);
    r.Einheiten = Int32At(b, 63);
    r.Gebuehren = DoubleAt(b, 67);
    r.Projekt = ReadAnsiField(b, TeleFmt::OfsProjekt, TeleFmt::LenProjekt);
    r.Info = ReadAnsiField(b, TeleFmt::OfsInfo, TeleFmt::LenInfo);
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
