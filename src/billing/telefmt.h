#pragma once

#include "foundation/core/datetime.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// One call record as the telephone partner hands it over: a packed little-endian block of 122
// bytes whose layout the partner fixes. Times are day numbers with the time as fraction.
struct TTKRelay_AccountRec
{
    static constexpr qsizetype Size = 122;

    qint32 Anlagennummer = 0; // number of the telephone system
    double DatumZeit = 0;     // when the call took place
    double Dauer = 0;         // duration as a fraction of a day
    qint32 Leitung = 0;
    qint32 Richtung = 0; // 0: an outgoing call, the only kind that is charged
    qint32 Teilnehmer = 0; // extension number
    QString Rufnummer;     // dialled number, at most 30 characters
    qint32 Einheiten = 0;  // charge units
    double Gebuehren = 0;
    QString Projekt; // at most 15 characters
    QString Info;    // at most 30 characters
    // Why the dialled number cannot be posted as it was handed over (its length byte claims
    // more than its field, or it holds control characters); empty when it can.
    QString Fehler;

    // The record from the first Size bytes of the block (missing bytes read as zero). Texts
    // come without control characters; each one taken out, and each length byte beyond its
    // field, is logged.
    static TTKRelay_AccountRec FromBytes(QByteArrayView bytes);
    QByteArray ToBytes() const;
};

namespace TeleFmt {
// Where a text or number of the record lies.
constexpr qsizetype OfsRufnummer = 32;
constexpr int LenRufnummer = 30;
constexpr qsizetype OfsProjekt = 75;
constexpr int LenProjekt = 15;
constexpr qsizetype OfsInfo = 91;
constexpr int LenInfo = 30;
} // namespace TeleFmt
