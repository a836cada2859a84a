#pragma once

#include "foundation/core/datetime.h"
#include "foundation/dictionary/ddaccess.h"

#include <QList>
#include <QStringList>

// One piece of a period cut by seasons: the season's code ("0" outside every season), the
// season's own begin and end, and the whole days of the period it covers.
struct TSaisonFrame
{
    QString Kenner;
    TDateTime von;
    TDateTime bis;
    int OverLap = 0;
};

// A season row; its writes refuse an end not after the begin and an overlap with another season.
class TSaisonAccess : public TDDAccess
{
public:
    TSaisonAccess();

    [[nodiscard]] bool Update() override;
    [[nodiscard]] bool Insert() override;
    // With a message when refused.
    bool IsValidSaison(const TDateTime &von, const TDateTime &bis);

    // The distinct season codes in use, sorted.
    static QStringList GetSaisonKuerzelList();
    // The codes a season may carry (table SSKUERZEL), sorted.
    static QStringList GetKuerzelAuswahl();
    // The number of a season other than ExceptNr that overlaps the period; 0 when none.
    // Periods that only touch do not overlap.
    static int FindUeberschneidung(const TDateTime &von, const TDateTime &bis, int ExceptNr);
    // Cuts Anfang to Ende into the pieces of the seasons and the gaps between them.
    static QList<TSaisonFrame> GetSaisonsInTimeFrame(const TDateTime &Anfang, const TDateTime &Ende);
    static int SumSaisonTimeFrame(const QList<TSaisonFrame> &Frames);
};

// An event row. Events may overlap one another and seasons: the lookup takes the first in date
// order. Price rules name an event by its text, so an event that rules name can be neither
// deleted nor renamed.
class TKalenderAccess : public TDDAccess
{
public:
    TKalenderAccess();

    [[nodiscard]] bool Update() override;
    [[nodiscard]] bool Insert() override;
    [[nodiscard]] bool Delete() override;
    bool IsValidVeranstaltung(const TDateTime &von, const TDateTime &bis);
    // Shows why when a rule names the event (in any capitals).
    static bool UsedByPreisRegeln(const QString &Bez);
    static bool IsUsedByPreisRegeln(const QString &Bez);
    // The stored name of an event, empty when it has none.
    static QString StoredBez(int VaNr);

    static QStringList GetKalenderList();
};

// The messages of the season and event checks.
namespace SaisonText {
QString VonBisFalsch();
QString SaisonUeberschneidung();
QString VeranstaltungVerwendet();
} // namespace SaisonText
