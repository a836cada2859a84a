/*
 * Holds the look of the room plan as one record, fills it from built-in defaults plus the user's
 * stored values, and writes it back. Loading starts from the defaults and lets a stored value
 * replace one only after a check, so a bad or absent entry costs nothing but itself. Loading and
 * saving walk the same tables of names and accessor functions, which keeps the keys of both
 * directions equal. Beside that stand the coupling of row height and font size, the reset of
 * single dialog pages, the custom colours of colour pickers, and the plan switches, which come
 * from an ini file instead of the user's settings.
 */
#include "bpconf.h"

#include "booking/buchung.h"
#include "booking/prices/preisvarianten.h"
#include "foundation/settings/configstatus.h"

#include <QDir>
#include <QSettings>

// Built during static initialisation, before DisplayKey further down exists, so DefaultBPConf must
// not use that key. Until LoadBPlanConfig runs, the record holds the plain defaults.
TBPConf BPConf = DefaultBPConf();
TPlanSwitches PlanSwitches;

namespace {

const QString DisplayKey = QStringLiteral("Settings/Belegungsplan/Display");

TBPConfSet DefaultDisplay()
{
    TBPConfSet d;
    d.ShowKurzBez = false;
    d.ShowKategorie = d.KundeFirst = d.MausMarker = true;
    const int white = WinRGB(255, 255, 255), grey = WinRGB(128, 128, 128);
    // The braces fill BColor, TColor, RColor in that order: here the area is clInfoBk, the text
    // grey and the frame white. The sets below that assign only BColor keep 0, black, for text and
    // frame.
    d.Objects.Saison = {clInfoBk, grey, white};
    d.Objects.Veranstaltung = {grey, white, white};
    d.Objects.reserviert.BColor = WinRGB(255, 255, 0);
    d.Objects.Option.BColor = WinRGB(0, 255, 255);
    d.Objects.CheckedIn.BColor = WinRGB(0, 255, 0);
    d.Objects.CheckedOut.BColor = WinRGB(192, 192, 192);
    d.Objects.NoShow.BColor = WinRGB(255, 0, 255);
    d.Objects.abgerechnet.BColor = WinRGB(58, 110, 165);
    d.Objects.Ueberbuchung.BColor = WinRGB(255, 196, 196);
    d.ColorSets.Heute.BColor = WinRGB(202, 222, 255);
    d.ColorSets.Wochenende.BColor = WinRGB(192, 192, 192);
    d.ColorSets.Feiertage.BColor = WinRGB(255, 202, 202);
    d.ColorSets.ObjektSchattierungen.BColor = WinRGB(229, 229, 229);
    d.ColorSets.MausMarkierung.BColor = WinRGB(128, 128, 128);
    const QString tahoma = QStringLiteral("Tahoma");
    // Row height, font size, font name. Each default pair must itself keep the 6 pixels
    // ReadScaleSet asks for, as that function falls back to it: 16 >= 8 + 6, and the time scale's
    // 13 >= 7 + 6 just fits.
    d.ScaleSets.Buchung = d.ScaleSets.Ueberbuchung = {16, 8, tahoma};
    d.ScaleSets.Saisonskala = d.ScaleSets.Veranstaltungskala = {15, 7, tahoma};
    d.ScaleSets.Zeitskala = {13, 7, tahoma};
    // Name, days shown, days before, months before. The name is also the prefix of the settings
    // keys ("31 Tage.ShowDays"), so changing it, even the leading blank of " 7 Tage", cuts the
    // user off from the values already stored.
    d.TimeSets.Days31 = {QStringLiteral("31 Tage"), 31, 3, 2};
    d.TimeSets.Days14 = {QStringLiteral("14 Tage"), 14, 2, 2};
    d.TimeSets.Days07 = {QStringLiteral(" 7 Tage"), 7, 1, 2};
    d.TimeSets.Hours = {QStringLiteral("Stundenweise"), 2, 0, 2};
    d.FilterSet = {true, QString(), psoNummer};
    return d;
}

// The stored sets by name, in the order they are read and written.
struct TColorName
{
    const char *name;
    // Returns a reference into the set it is given, so one table serves both reading and writing.
    // It takes a non-const set, which is why saving works on a copy.
    TBPConfColorSet &(*field)(TBPConfSet &);
};

// The names are settings keys and differ in part from the members (Today is Heute, Weekend is
// Wochenende). A set that is not listed, such as abgerechnet, keeps its default on every load.
const TColorName ColorNames[] = {
    {"Saison", [](TBPConfSet &s) -> TBPConfColorSet & { return s.Objects.Saison; }},
    {"Veranstaltung", [](TBPConfSet &s) -> TBPConfColorSet & { return s.Objects.Veranstaltung; }},
    {"Reserviert", [](TBPConfSet &s) -> TBPConfColorSet & { return s.Objects.reserviert; }},
    {"CheckedIn", [](TBPConfSet &s) -> TBPConfColorSet & { return s.Objects.CheckedIn; }},
    {"CheckedOut", [](TBPConfSet &s) -> TBPConfColorSet & { return s.Objects.CheckedOut; }},
    {"Option", [](TBPConfSet &s) -> TBPConfColorSet & { return s.Objects.Option; }},
    {"NoShow", [](TBPConfSet &s) -> TBPConfColorSet & { return s.Objects.NoShow; }},
    {"Ueberbuchung", [](TBPConfSet &s) -> TBPConfColorSet & { return s.Objects.Ueberbuchung; }},
    {"Today", [](TBPConfSet &s) -> TBPConfColorSet & { return s.ColorSets.Heute; }},
    {"Weekend", [](TBPConfSet &s) -> TBPConfColorSet & { return s.ColorSets.Wochenende; }},
    {"Holiday", [](TBPConfSet &s) -> TBPConfColorSet & { return s.ColorSets.Feiertage; }},
    {"ObjectShading",
     [](TBPConfSet &s) -> TBPConfColorSet & { return s.ColorSets.ObjektSchattierungen; }},
    {"MouseMarker", [](TBPConfSet &s) -> TBPConfColorSet & { return s.ColorSets.MausMarkierung; }},
};

struct TScaleName
{
    const char *name;
    TBPConfScaleSet &(*field)(TBPConfSet &);
};

// "Ueberbuchung" also stands in ColorNames; the two do not collide because each table is used
// inside its own settings group.
const TScaleName ScaleNames[] = {
    {"Zeitskala", [](TBPConfSet &s) -> TBPConfScaleSet & { return s.ScaleSets.Zeitskala; }},
    {"Saisonskala", [](TBPConfSet &s) -> TBPConfScaleSet & { return s.ScaleSets.Saisonskala; }},
    {"Veranstaltungskala",
     [](TBPConfSet &s) -> TBPConfScaleSet & { return s.ScaleSets.Veranstaltungskala; }},
    {"Buchung", [](TBPConfSet &s) -> TBPConfScaleSet & { return s.ScaleSets.Buchung; }},
    {"Ueberbuchung", [](TBPConfSet &s) -> TBPConfScaleSet & { return s.ScaleSets.Ueberbuchung; }},
};

TBPConfTimeSet &(*const TimeSetFields[])(TBPConfSet &) = {
    [](TBPConfSet &s) -> TBPConfTimeSet & { return s.TimeSets.Days31; },
    [](TBPConfSet &s) -> TBPConfTimeSet & { return s.TimeSets.Days14; },
    [](TBPConfSet &s) -> TBPConfTimeSet & { return s.TimeSets.Days07; },
};

// A stored whole number, or nothing when it is missing or no number.
std::optional<int> ReadInt(const QSettings &s, const QString &key)
{
    if (!s.contains(key))
        return std::nullopt;
    bool ok = false;
    // Goes through text, so a number stored as a string, even with blanks around it, is read as
    // well. "true" or "1.5" fails the conversion and counts as missing.
    const int v = s.value(key).toString().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

// Accepts just 0 and 1; with anything else, such as 2, the caller's value stays.
void ReadBool(const QSettings &s, const QString &key, bool &into)
{
    const auto v = ReadInt(s, key);
    if (v && (*v == 0 || *v == 1))
        into = *v == 1;
}

// A colour value: red, green and blue in the low three bytes, or a system colour.
bool IsStorableColor(int v)
{
    // The negative range is 0xFF000000 to 0xFF00001E read as signed 32-bit numbers, 31 values in
    // all. White, 0xFFFFFF, is the highest plain colour.
    return (v >= 0 && v <= 0xFFFFFF) || (v >= -16777216 && v <= -16777186) || v == clNone;
}

void ReadColor(const QSettings &s, const QString &key, int &into)
{
    const auto v = ReadInt(s, key);
    if (v && IsStorableColor(*v))
        into = *v;
}

bool InRange(int v, int lo, int hi)
{
    return v >= lo && v <= hi;
}

void ReadScaleSet(const QSettings &s, const QString &prefix, TBPConfScaleSet &into)
{
    // Both sizes are collected in a copy because they are judged as a pair at the end. For a
    // booking row with defaults 16 and 8, a stored font size of 15 alone passes its own range but
    // needs a row of 21, so 16 and 8 both stay, while a stored font name is still taken.
    TBPConfScaleSet read = into;
    if (const auto v = ReadInt(s, prefix + QStringLiteral(".RowHeight"));
        v && InRange(*v, BPConfRange::MinRowHeight, BPConfRange::MaxRowHeight))
        read.RowHeight = *v;
    if (const auto v = ReadInt(s, prefix + QStringLiteral(".FontSize"));
        v && InRange(*v, BPConfRange::MinFontSize, BPConfRange::MaxFontSize))
        read.FontSize = *v;
    const QString font = s.value(prefix + QStringLiteral(".Fontname")).toString().trimmed();
    if (!font.isEmpty())
        read.Fontname = font;
    // The dialog keeps 6 pixels between font and row; a pair it would not store stays default.
    if (read.RowHeight >= read.FontSize + 6)
        into = read;
    else
        into.Fontname = read.Fontname;
}

void ReadTimeSet(const QSettings &s, TBPConfTimeSet &into)
{
    TBPConfTimeSet read = into;
    if (const auto v = ReadInt(s, into.Name + QStringLiteral(".ShowDays")); v && InRange(*v, 1, 366))
        read.ShowDays = *v;
    // No upper limit here, since the limit depends on ShowDays and is checked once both values are
    // known.
    if (const auto v = ReadInt(s, into.Name + QStringLiteral(".ShowDaysBefore")); v && *v >= 0)
        read.ShowDaysBefore = *v;
    if (const auto v = ReadInt(s, into.Name + QStringLiteral(".ShowMonthsBefore"));
        v && InRange(*v, 0, 120))
        read.ShowMonthsBefore = *v;
    // Keeps ShowDaysBefore below ShowDays. With 31 days and a stored 40 before, the default 3
    // returns; with ShowDays stored as 2, the default 3 does not fit either and 0 is taken, which
    // fits because ShowDays is at least 1.
    if (read.ShowDaysBefore >= read.ShowDays)
        read.ShowDaysBefore = into.ShowDaysBefore < read.ShowDays ? into.ShowDaysBefore : 0;
    into = read;
}

} // namespace

// Print gets just the three text flags, copied from Display, and its own day and month spans; its
// colours, scales and periods stay at their zero values.
TBPConf DefaultBPConf()
{
    TBPConf c;
    c.Display = DefaultDisplay();
    c.Print.ShowKurzBez = c.Display.ShowKurzBez;
    c.Print.ShowKategorie = c.Display.ShowKategorie;
    c.Print.KundeFirst = c.Display.KundeFirst;
    c.Print.ShowDaysBevor = 3;
    c.Print.ShowDaysAfter = 28;
    c.Print.ShowMonthsBevor = 2;
    c.Print.ShowMonthsAfter = 18;
    return c;
}

void LoadBPlanConfig(TBPConf &conf)
{
    // Drops whatever conf held, Print included, so that values without a stored entry end at their
    // defaults and not at those of an earlier load.
    conf = DefaultBPConf();
    TBPConfSet &d = conf.Display;
    auto s = OpenUserSettings();
    s->beginGroup(DisplayKey);
    ReadBool(*s, QStringLiteral("ZLKBez"), d.ShowKurzBez);
    ReadBool(*s, QStringLiteral("ZLKateg"), d.ShowKategorie);
    ReadBool(*s, QStringLiteral("RBOrderKG"), d.KundeFirst);
    ReadBool(*s, QStringLiteral("MMMMarker"), d.MausMarker);

    s->beginGroup(QStringLiteral("ColorSet"));
    for (const TColorName &c : ColorNames) {
        const QString name = QLatin1String(c.name);
        TBPConfColorSet &set = c.field(d);
        ReadColor(*s, name + QStringLiteral(".BColor"), set.BColor);
        ReadColor(*s, name + QStringLiteral(".RColor"), set.RColor);
        ReadColor(*s, name + QStringLiteral(".TColor"), set.TColor);
    }
    // Groups nest, so each one has to be closed before the next is opened; otherwise "ScaleSet"
    // would be looked up inside "ColorSet".
    s->endGroup();

    s->beginGroup(QStringLiteral("ScaleSet"));
    for (const TScaleName &c : ScaleNames)
        ReadScaleSet(*s, QLatin1String(c.name), c.field(d));
    s->endGroup();

    s->beginGroup(QStringLiteral("TimeSet"));
    for (auto field : TimeSetFields)
        ReadTimeSet(*s, field(d));
    s->endGroup();

    s->beginGroup(QStringLiteral("FilterSet"));
    ReadBool(*s, QStringLiteral("ShowAll"), d.FilterSet.ShowAll);
    // Cut to five characters but not trimmed; blanks matter only to the test below, which treats
    // an all-blank category as none.
    if (s->contains(QStringLiteral("ObjTyp")))
        d.FilterSet.ObjTyp = s->value(QStringLiteral("ObjTyp")).toString().left(5);
    if (const auto v = ReadInt(*s, QStringLiteral("SortOrder"));
        v && InRange(*v, psoNummer, psoKategorieStatus))
        d.FilterSet.SortOrder = *v;
    // A filter on no category shows every room.
    if (d.FilterSet.ObjTyp.trimmed().isEmpty())
        d.FilterSet.ShowAll = true;
    s->endGroup();

    // Shared outside the record: loading into a record other than BPConf changes it too.
    TBuchung::NewBookingColor = d.Objects.reserviert.BColor;
}

// Writes the Display half without checking ranges. A row height of 40 would be stored, then
// ignored by the next load.
void SaveBPlanConfig(const TBPConf &conf)
{
    // A copy, because the accessors in the tables take a non-const set.
    TBPConfSet d = conf.Display;
    auto s = OpenUserSettings();
    s->beginGroup(DisplayKey);
    // Written as 0 or 1, since ReadBool parses whole numbers and would refuse the text "true".
    s->setValue(QStringLiteral("ZLKBez"), int(d.ShowKurzBez));
    s->setValue(QStringLiteral("ZLKateg"), int(d.ShowKategorie));
    s->setValue(QStringLiteral("RBOrderKG"), int(d.KundeFirst));
    s->setValue(QStringLiteral("MMMMarker"), int(d.MausMarker));

    s->beginGroup(QStringLiteral("ColorSet"));
    for (const TColorName &c : ColorNames) {
        const QString name = QLatin1String(c.name);
        const TBPConfColorSet &set = c.field(d);
        s->setValue(name + QStringLiteral(".BColor"), set.BColor);
        s->setValue(name + QStringLiteral(".RColor"), set.RColor);
        s->setValue(name + QStringLiteral(".TColor"), set.TColor);
    }
    s->endGroup();

    s->beginGroup(QStringLiteral("ScaleSet"));
    for (const TScaleName &c : ScaleNames) {
        const QString name = QLatin1String(c.name);
        const TBPConfScaleSet &set = c.field(d);
        s->setValue(name + QStringLiteral(".RowHeight"), set.RowHeight);
        s->setValue(name + QStringLiteral(".FontSize"), set.FontSize);
        s->setValue(name + QStringLiteral(".Fontname"), set.Fontname);
    }
    s->endGroup();

    s->beginGroup(QStringLiteral("TimeSet"));
    for (auto field : TimeSetFields) {
        const TBPConfTimeSet &set = field(d);
        // The key comes from the record's own Name, while loading uses the default names, so a
        // changed Name would store values that are not read again.
        s->setValue(set.Name + QStringLiteral(".ShowDays"), set.ShowDays);
        s->setValue(set.Name + QStringLiteral(".ShowDaysBefore"), set.ShowDaysBefore);
        s->setValue(set.Name + QStringLiteral(".ShowMonthsBefore"), set.ShowMonthsBefore);
    }
    s->endGroup();

    s->beginGroup(QStringLiteral("FilterSet"));
    s->setValue(QStringLiteral("ShowAll"), int(d.FilterSet.ShowAll));
    s->setValue(QStringLiteral("ObjTyp"), d.FilterSet.ObjTyp);
    s->setValue(QStringLiteral("SortOrder"), d.FilterSet.SortOrder);
    s->endGroup();
    s->sync();
}

// Changes a copy and returns it. With row 16, font size 15 gives row 21; a smaller font leaves the
// row as it is.
TBPConfScaleSet WithFontSize(TBPConfScaleSet set, int fontSize)
{
    set.FontSize = fontSize;
    if (set.RowHeight < fontSize + 6)
        set.RowHeight = fontSize + 6;
    return set;
}

// The counterpart: with font size 10, a row height of 13 gives font size 7, so the lowest row of
// the dialog still meets its lowest font size. A higher row does not enlarge the font.
TBPConfScaleSet WithRowHeight(TBPConfScaleSet set, int rowHeight)
{
    set.RowHeight = rowHeight;
    if (set.FontSize > rowHeight - 6)
        set.FontSize = rowHeight - 6;
    return set;
}

// Touches the stored values alone; BPConf keeps its contents until LoadBPlanConfig is called
// again.
bool EraseBPlanConfigPage(TBPConfPage page)
{
    auto s = OpenUserSettings();
    s->beginGroup(DisplayKey);
    switch (page) {
    case TBPConfPage::Beschriftungen:
        // Removes key by key because removing the whole group would take the colour, scale, period
        // and filter groups with it. childKeys returns a finished list of the direct keys, so
        // removing during the loop does not disturb it.
        for (const QString &key : s->childKeys())
            s->remove(key);
        break;
    case TBPConfPage::Farben:
        s->remove(QStringLiteral("ColorSet"));
        break;
    case TBPConfPage::Zeitraeume:
        s->remove(QStringLiteral("TimeSet"));
        break;
    case TBPConfPage::Skalierung:
        s->remove(QStringLiteral("ScaleSet"));
        break;
    case TBPConfPage::Filter:
        s->remove(QStringLiteral("FilterSet"));
        break;
    }
    s->endGroup();
    // Must come before status(), as write errors show up only once the changes are really written.
    s->sync();
    return s->status() == QSettings::NoError;
}

namespace {

// A registry-style key ("\Software\...\2018\Settings\x\") or a settings path, as a path below
// the settings' "2018" group.
QString SettingsPath(QString key)
{
    // Slashes are unified first, so the steps below test for one kind only: "\Settings\x\" ends as
    // "Settings/x".
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString root = QStringLiteral("Software/Quendel/Dovran Gastrion/2018/");
    while (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
    // Works only after the leading slashes are gone, as root has none. A path already relative to
    // it passes through unchanged.
    if (key.startsWith(root, Qt::CaseInsensitive))
        key.remove(0, root.size());
    while (key.endsWith(QLatin1Char('/')))
        key.chop(1);
    return key;
}

} // namespace

// The place in the result is not the stored number when there are gaps: with CustomColor0 and
// CustomColor2 stored, entry 1 is CustomColor2.
QStringList LoadCustomColors(const QString &key)
{
    QStringList colors;
    auto s = OpenUserSettings();
    s->beginGroup(SettingsPath(key));
    for (int i = 0; i < 16; ++i) {
        const QString name = QStringLiteral("CustomColor%1").arg(i);
        if (s->contains(name))
            colors.append(s->value(name).toString());
    }
    return colors;
}

// Entries from the 17th on are ignored. A list of 3 replaces numbers 0 to 2 and leaves higher
// stored ones alone.
void SaveCustomColors(const QString &key, const QStringList &colors)
{
    if (colors.isEmpty())
        return;
    auto s = OpenUserSettings();
    s->beginGroup(SettingsPath(key));
    for (int i = 0; i < colors.size() && i < 16; ++i)
        s->setValue(QStringLiteral("CustomColor%1").arg(i), colors[i]);
    s->endGroup();
    s->sync();
}

void LoadPlanSwitches(const QString &programDir)
{
    // Resetting first makes repeated calls independent of each other and means the "current"
    // values passed to read below are the built-in false and true. PreisVarianten.orvik must be
    // set before this call; with it off, those defaults are final.
    PlanSwitches = TPlanSwitches();
    if (!PreisVarianten.orvik)
        return;
    QSettings ini(QDir(programDir).filePath(QStringLiteral("orvik.ini")), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Parameter"));
    // Knows 1, 0, true and false, the words in any case. A missing key or file, or another text
    // such as "yes", yields current.
    auto read = [&ini](const QString &key, bool current) {
        if (!ini.contains(key))
            return current;
        const QString v = ini.value(key).toString().trimmed();
        if (v == u"1" || v.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (v == u"0" || v.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
            return false;
        return current;
    };
    PlanSwitches.ResSetMaxPersAnzahl =
        read(QStringLiteral("ResSetMaxPersAnzahl"), PlanSwitches.ResSetMaxPersAnzahl);
    PlanSwitches.AbgerechetStatus =
        read(QStringLiteral("AbgerechetStatus"), PlanSwitches.AbgerechetStatus);
}
