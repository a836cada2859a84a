#pragma once

// How the room plan and the category overview look, per user: texts, colours, row heights and
// fonts, view periods, default filter and sort order. One process-wide record (BPConf), loaded
// at start from defaults and the user's settings below "Settings/Belegungsplan/Display".

#include "roomplan/zeitskala.h"

#include <QString>
#include <QStringList>

struct TBPConfColorSet
{
    int BColor = 0; // fill or area colour
    int TColor = 0; // text
    int RColor = 0; // frame
    friend bool operator==(const TBPConfColorSet &, const TBPConfColorSet &) = default;
};

struct TBPConfScaleSet
{
    int RowHeight = 0;
    int FontSize = 0;
    QString Fontname;
    friend bool operator==(const TBPConfScaleSet &, const TBPConfScaleSet &) = default;
};

// A view period: the frame shows ShowDays days, ShowDaysBefore of them before the day it is
// positioned on, and offers ShowMonthsBefore past months as tabs.
struct TBPConfTimeSet
{
    QString Name;
    int ShowDays = 0;
    int ShowDaysBefore = 0;
    int ShowMonthsBefore = 0;
    friend bool operator==(const TBPConfTimeSet &, const TBPConfTimeSet &) = default;
};

struct TBPConfTimeSets
{
    TBPConfTimeSet Days31, Days14, Days07, Hours;
    friend bool operator==(const TBPConfTimeSets &, const TBPConfTimeSets &) = default;
};

struct TBPConfObjects
{
    TBPConfColorSet Saison, Veranstaltung, reserviert, CheckedIn, CheckedOut, Option, NoShow,
        abgerechnet, Ueberbuchung;
    friend bool operator==(const TBPConfObjects &, const TBPConfObjects &) = default;
};

// Area colours; only BColor is used.
struct TBPConfColorSets
{
    TBPConfColorSet Heute, Wochenende, Feiertage, ObjektSchattierungen, MausMarkierung;
    friend bool operator==(const TBPConfColorSets &, const TBPConfColorSets &) = default;
};

struct TBPConfScaleSets
{
    TBPConfScaleSet Saisonskala, Veranstaltungskala, Zeitskala, Buchung, Ueberbuchung;
    friend bool operator==(const TBPConfScaleSets &, const TBPConfScaleSets &) = default;
};

// Sort orders of the room rows, as stored in SortOrder.
enum TPlanSortOrder {
    psoNummer = 0,
    psoIndividuell = 1,
    psoStatus = 2,
    psoHaus = 3,
    psoAufgang = 4,
    psoEtage = 5,
    psoGruppe = 6,
    psoKategorieNummer = 7,
    psoKategorieStatus = 8,
};

struct TBPConfFilter
{
    bool ShowAll = true; // all rooms, no category filter
    QString ObjTyp; // the only category shown
    int SortOrder = psoNummer;
    friend bool operator==(const TBPConfFilter &, const TBPConfFilter &) = default;
};

struct TBPConfSet
{
    bool ShowKurzBez = false;
    bool ShowKategorie = true;
    bool KundeFirst = true;
    bool MausMarker = true;
    int ShowDaysBevor = 0, ShowDaysAfter = 0, ShowMonthsBevor = 0, ShowMonthsAfter = 0;
    TBPConfObjects Objects;
    TBPConfColorSets ColorSets;
    TBPConfScaleSets ScaleSets;
    TBPConfTimeSets TimeSets;
    TBPConfFilter FilterSet;
    friend bool operator==(const TBPConfSet &, const TBPConfSet &) = default;
};

struct TBPConf
{
    TBPConfSet Display;
    TBPConfSet Print; // the printout reads ShowKurzBez, ShowKategorie and KundeFirst
    friend bool operator==(const TBPConf &, const TBPConf &) = default;
};

// The settings of this run.
extern TBPConf BPConf;

// The built-in defaults.
TBPConf DefaultBPConf();

// Defaults, then every stored value that is readable and inside the settings dialog's ranges
// (a value outside them keeps its default). Sets TBuchung::NewBookingColor to the colour of
// reserved bars.
void LoadBPlanConfig(TBPConf &conf = BPConf);
// Writes every stored value (not the hourly period and not the billed colour).
void SaveBPlanConfig(const TBPConf &conf = BPConf);

// The settings dialog's ranges.
namespace BPConfRange {
constexpr int MinRowHeight = 13, MaxRowHeight = 33;
constexpr int MinFontSize = 7, MaxFontSize = 15;
} // namespace BPConfRange

// The dialog's coupling of a scale set's two values: a font size that leaves less than 6 pixels
// raises the row height, a row height that leaves less than 6 pixels lowers the font size.
TBPConfScaleSet WithFontSize(TBPConfScaleSet set, int fontSize);
TBPConfScaleSet WithRowHeight(TBPConfScaleSet set, int rowHeight);

// The pages of the settings dialog whose stored values can be reset one page at a time.
enum class TBPConfPage { Beschriftungen, Farben, Zeitraeume, Skalierung, Filter };
// Removes what that page stores ("Beschriftungen": the values of the display key itself, its
// groups stay; otherwise the page's group with everything below it). Missing counts as done;
// false when the settings could not be written.
bool EraseBPlanConfigPage(TBPConfPage page);

// The custom colours of a colour picker stored under key (a path below "2018", such as
// "Settings/dlgBPlanConfig/ColorDialog"): "CustomColor0" to "CustomColor15" in order, missing
// numbers skipped. Saving writes entry i as "CustomColor" + i, and nothing for an empty list.
QStringList LoadCustomColors(const QString &key);
void SaveCustomColors(const QString &key, const QStringList &colors);

// The plan switches set at start.
struct TPlanSwitches
{
    bool ResSetMaxPersAnzahl = false; // new reservations on the plan take the room's beds as adults
    bool AbgerechetStatus = true; // billed bookings carry the billed mark
};
extern TPlanSwitches PlanSwitches;

// With the exact-times variant on, reads section "Parameter" of "orvik.ini" in the program
// folder ("ResSetMaxPersAnzahl", "AbgerechetStatus", current values as defaults).
void LoadPlanSwitches(const QString &programDir);
