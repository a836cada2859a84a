#pragma once

#include "foundation/core/datetime.h"

#include <QList>
#include <QString>

// One closing of a cash desk: the desk, the opening and the closing moment.
struct TKassenAbschlussZeile
{
    QString Guid;
    int Kasse = 0;
    TDateTime Eroeffnung;
    TDateTime Abschluss;

    friend bool operator==(const TKassenAbschlussZeile &, const TKassenAbschlussZeile &) = default;
};

// Every closing, the newest first; of closings at the same moment the lower desk first.
QList<TKassenAbschlussZeile> LoadKassenAbschluesse();
