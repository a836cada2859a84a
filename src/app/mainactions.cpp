/*
 * Describes the main window's commands as constant tables and answers questions about them.
 * kActions holds each action once, with its right, texts and hint; the menu, tool bar and speed
 * bar tables refer to it by name, so one action can appear in several places without repeating its
 * data. FindMainActionDef resolves such a name to its entry. MainActionRights derives the list of
 * assignable rights from the same table, leaving out the tags IsRightFreeTag names and cleaning
 * the captions with StripHotkey. The tables are not changed after construction, so references and
 * pointers into them stay valid while the program runs.
 */
#include "mainactions.h"

#include <QSet>

#include <QHash>

namespace {

// clang-format off
const QList<TMainActionDef> kActions = {
    // Datei
    {"Benutzerwechsel", "Benutzerwechsel", 901, "&Benutzerwechsel"},
    {"acDBOptimizer", "Datenbankoptimierung", RightDBOptimizer, "&Datenbankoptimierung"},
    {"acImportOutlook", "Kontakte aus Microsoft Outlook...", 0, "&Kontakte aus Microsoft Outlook...", nullptr, false, "Outlookimport|Import aus Microsoft Outlook"},
    {"acKndImport", "Kundendaten importieren ...", 0, "K&undendaten importieren ..."},
    {"acExportKunden", "Kundendaten exportieren...", 817, "&Kundendaten exportieren..."},
    {"acInterfaceLexwareSummiert", "Rechnungen exportieren...", RightLexwareSummiert, "&Rechnungen exportieren...", nullptr, true},
    {"acInterfaceLexwareKomplett", "Rechnungen für Lexware exportieren...", RightLexwareKomplett, "Rechnungen für &Lexware exportieren..."},
    {"acInterfaceDatevKomplett", "Buchungen für Datev exportieren...", RightDatevKomplett, "&Buchungen für Datev exportieren..."},
    {"acInterfaceGoDBExport", "GDPdU/GoDB-Daten exportieren...", RightGoBDExport, "&GDPdU/GoDB-Daten exportieren..."},
    {"acBackup", "Backup", RightBackup, "B&ackup"},
    {"acRestore", "Restore", RightRestore, "&Restore"},
    {"acExit", "Beenden", 990, "B&eenden"},
    // Buchungen
    {"BelegungsPlan", "Belegungsplan", 301, "&Belegungsplan"},
    {"Depositverwaltung", "Depositverwaltung", 311, "&Depositverwaltung"},
    {"Optionsueberwachung", "Optionsüberwachung", 310, "&Optionsüberwachung"},
    {"acResBuch", "Reservierungsbuch", 312, "Reser&vierungsbuch"},
    {"BuchungNeu", "Neue Buchung", 303, "&Neue Buchung"},
    {"acOnlineBuchungen", "Onlinebuchungen...", 0, "Onl&inebuchungen..."},
    {"acBuchungsAuskunft", "Buchungsauskunft", 313, "Buchun&gsauskunft"},
    {"acKategorieSpiegel", "Kategoriespiegel", 0, "K&ategoriespiegel", nullptr, false, "Kategoriespiegel anzeigen"},
    {"CheckIn", "Check-In", 304, "C&heck-In"},
    {"CheckOut", "Check-Out", 305, "&Check-Out"},
    {"LeistungErfassen", "Leistungen erfassen", 306, "&Leistungen erfassen"},
    {"RechnungNeu", "Rechnung erstellen", 307, "R&echnung erstellen"},
    {"PassantenrechnungNeu", "Passantenrechnung erstellen", 309, "&Passantenrechnung erstellen"},
    {"RechUebersicht", "Rechnungsübersicht", 308, "Rechn&ungsübersicht"},
    {"Action3", "Kautionsverwaltung", 0, "&Kautionsverwaltung", nullptr, true},
    {"Action2", "Sammelabrechnung", 0, "&Sammelabrechnung", nullptr, true},
    {"Kasse", "Rezeptionskasse", 0, "&Rezeptionskasse"},
    // Auswertungen
    {"Statistik", "Statistik", 401, "Statistik", nullptr, true},
    {"acHausdamenListe", "Hausdamenliste", 416, "Haus&damenliste"},
    {"Reinigungsliste", "Reinigungsliste", 412, "R&einigungsliste"},
    {"acVerpflegungsliste", "Verpflegungsliste", 246, "&Verpflegungsliste"},
    {"acListeKatagoriespiegel", "Kategoriespiegel", 415, "Kateg&oriespiegel"},
    {"acAuslastungsstatistik", "Auslastungsstatistik", 414, "Aus&lastungsstatistik"},
    {"Beherbergungsstat", "Beherbergungsstatistik", 407, "Be&herbergungsstatistik"},
    {"Gaesteliste", "Gästeliste", 403, "&Gästeliste"},
    {"Belegungsliste", "Belegungsliste", 402, "&Belegungsliste"},
    {"CheckInListe", "Check-In-Liste", 404, "Check-&In-Liste"},
    {"CheckOutListe", "Check-Out-Liste", 405, "Chec&k-Out-Liste"},
    {"Tagesauswertung", "Tagesauswertung", 406, "&Tagesauswertung"},
    {"TagesauswertungDet", "Tagesauswertung detailliert", 411, "Tagesaus&wertung detailliert"},
    {"OffeneLeistungen", "Offene Leistungen", 408, "O&ffene Leistungen", nullptr, false, "Liste der offenen Leistungen nach Kunden"},
    {"Rechnungsliste", "Rechnungsliste", 409, "Re&chnungsliste"},
    {"acSteuerverteilung", "Steuerverteilung", 413, "Steue&rverteilung"},
    {"ZahlungsListe", "Zahlungen", 410, "&Zahlungen", nullptr, false, "Liste der Zahlungen über einen Zeitraum"},
    {"acKassenberichte", "Kassenabschlüsse", 417, "Kasse&nabschlüsse"},
    {"acAuswertungReinigung", "Auswertung Reinigung", 0, "A&uswertung Reinigung", nullptr, true},
    {"acAuswertungFruehstueck", "Auswertung Frühstück", 0, "Au&swertung Frühstück", nullptr, true},
    {"acListeKunden", "Kundenliste", 236, "&Kundenliste"},
    {"acLeistungsListe", "Leistungsliste", 237, "&Leistungsliste"},
    {"acLeistungsKategorieListe", "Leistungskategorieliste", 238, "L&eistungskategorieliste"},
    {"acObjektListe", "Zimmer-/Objektliste", 239, "&Zimmer-/Objektliste"},
    {"acObjektKategorieListe", "Zimmer-/Objektkategorieliste", 240, "Z&immer-/Objektkategorieliste"},
    {"acGastvorschau", "Gastvorschau", 241, "&Gastvorschau"},
    {"acUmsatzGebucht", "Gebuchter Umsatz", 242, "&Gebuchter Umsatz"},
    {"acUmsatzFakturiert", "Fakturierter Umsatz", 243, "&Fakturierter Umsatz"},
    {"acLeistungenUmsatzGebucht", "Gebuchter Umsatz nach Leistungen", 0, "G&ebuchter Umsatz nach Leistungen"},
    {"acLogisUmsatzGebucht", "Gebuchter Umsatz nach Zimmer / Objekt", 0, "Ge&buchter Umsatz nach Zimmer / Objekt", nullptr, true},
    {"acMasterUmsatzGebucht", "Gebuchter Umsatz nach Master", 0, "Gebuchter Umsatz nach Master", nullptr, true},
    {"acListeVerpflegung", "Verpflegungsliste", 246, "&Verpflegungsliste"},
    {"acListeVerpflegungsVorschau", "Verpflegungsvorschau", 247, "V&erpflegungsvorschau"},
    {"acBettenSteuer", "Übernachtungssteuer", 244, "&Bettensteuer", nullptr, true},
    {"acKurtaxe", "Kurtaxe", 245, "&Kurtaxe", nullptr, true},
    // Stammdaten
    {"Adressen", "Adressen", 101, "&Adressen"},
    {"Objekttypen", "Zimmer- / Objektkategorien", 219, "&Zimmer- / Objektkategorien"},
    {"Objekte", "Zimmer / Objekte", 103, "Z&immer / Objekte"},
    {"Leisttypen", "Leistungskategorien", 221, "&Leistungskategorien"},
    {"Leistungen", "Leistungen", 104, "L&eistungen"},
    {"acAutoLeistungen", "Autom. Leistungen", 0, "A&utom. Leistungen", nullptr, true},
    {"Arrangements", "Arrangements", 109, "A&rrangements"},
    {"acRoomRates", "Room Rates", 229, "R&oom Rates"},
    {"Preislisten", "Preislisten", 119, "&Preislisten"},
    {"Konditionen", "Konditionen", 120, "&Konditionen"},
    {"acStSprachen", "Sprachen...", 211, "&Sprachen..."},
    {"acStLaender", "Länder...", 210, "&Länder..."},
    {"acStBundesLaender", "Bundesländer...", 226, "Bu&ndesländer..."},
    {"acStPostleitzahlen", "Postleitzahlen...", 227, "&Postleitzahlen..."},
    {"Anreden", "Anreden...", 212, "&Anreden..."},
    {"Titel", "Titel...", 213, "&Titel..."},
    {"Branchen", "Branchen...", 214, "&Branchen..."},
    {"Stellungen", "Stellungen...", 215, "St&ellungen..."},
    {"Kreditkarten", "Kreditkarten...", 216, "&Kreditkarten..."},
    {"Waehrungen", "Währungen...", 217, "&Währungen..."},
    {"acZahlungsarten", "Zahlungsarten...", 235, "&Zahlungsarten..."},
    {"Saisoneinstellungen", "Saisoneinstellungen", 202, "Sa&isoneinstellungen..."},
    {"Veranstaltungen", "Veranstaltungskalender", 222, "&Veranstaltungen..."},
    {"Feiertage", "Feiertage", 224, "&Feiertage..."},
    {"acBuchungsHerkunft", "Buchungsherkünfte...", 231, "Bu&chungsherkünfte..."},
    {"acBuchungsKategorie", "Buchungskategorien...", 232, "Buc&hungskategorien..."},
    {"acKundenHerkunft", "Kundenherkünfte...", 233, "Kun&denherkünfte..."},
    {"acKundenKategorie", "Kundenkategorien...", 234, "Kundenkate&gorien..."},
    {"KndEigtypen", "Kundeneigenschaften", 218, "K&undeneigenschaften..."},
    {"ObjEigTypen", "Zimmereigenschaften", 220, "&Objekteigenschaften..."},
    {"acNummernkreisFormate", "Nummernkreisformate...", 230, "Nu&mmernkreisformate..."},
    {"acRezeptionsKasse", "Rezeptionskassen...", 228, "&Rezeptionskassen..."},
    {"acStammdatenTest", "Stammdatentest", 0, "&Stammdatentest"},
    // Extras
    {"acOutOfOrder", "Gesperrte Objekte / Out Of Order", 601, "&Gesperrte Objekte / Out Of Order"},
    {"Waehrungsrechner", "Währungsrechner", 502, "&Währungsrechner", nullptr, true},
    {"Nachrichtenmodul", "Nachrichtenmodul", 0, "Nachrichtenmodul", nullptr, true},
    {"acOnvara", "Onvara", RightOnvaraConfig, "Onvara"},
    {"acHotelPartner", "HotelPartner", RightHotelPartnerConfig, "&HotelPartner"},
    {"acHotelSpider", "Hotel-Spider", RightHotelSpiderConfig, "H&otel-Spider"},
    // Suche
    {"acSucheGast", "nach Master / Gast...", 501, "&nach Master / Gast..."},
    {"acSucheBelegung", "nach Zimmer- / Objektbelegung...", 505, "n&ach Zimmer- / Objektbelegung..."},
    {"acSucheReservierung", "nach Reservierung...", 504, "na&ch Reservierung..."},
    {"acSucheBuchung", "nach Buchung...", 503, "nac&h Buchung..."},
    // Optionen
    {"HotelDaten", "Hotel-Daten", 201, "&Hotel-Daten"},
    {"acVorgabe", "Einstellungen && Vorgaben", 602, "&Einstellungen / Vorgaben"},
    {"Rechnungsnummernkreise", "Rechnungsnummernkreise", 0, "&Rechnungsnummernkreise"},
    {"acMeldewesen", "Meldewesen", 0, "&Meldewesen", nullptr, true},
    {"BPlanConfig", "Belegungsplaneinstellungen...", 600, "Bele&gungsplaneinstellungen..."},
    {"Benutzerverwaltung", "Benutzerverwaltung", RightUserAdministration, "&Benutzerverwaltung"},
    {"TelAbrechnung", "Telefon-Gebührenabrechnung", 204, "Te&lefon-Gebührenabrechnung", nullptr, false, "Gebührenabrechnung für Telefonanlagen"},
    {"Kassen", "Rezeptionskasse wählen...", 0, "Re&zeptionskasse wählen..."},
    {"MwStVerwaltung", "Mehrwertsteuersätze", 203, "Mehr&wertsteuersätze"},
    {"Textbausteine", "Textbausteine", 225, "Te&xtbausteine", nullptr, false, "Textbausteine für Bemerkungsfelder"},
    // Fenster
    {"WindowTile", "Nebeneinander", 910, "&Nebeneinander"},
    {"WindowCascade", "Übereinander", 911, "Ü&bereinander"},
    {"WindowArrange", "Symbole anordnen", 912, "&Symbole anordnen"},
    // Hilfe
    {"HelpContents", "Dovran Gastrion Hilfe...", 920, "Dovran Gastrion Hilfe...", "F1"},
    {"acHandbuch", "Dovran Gastrion Handbuch", 0, "Dovran Gastrion Handbuch"},
    {"acDesignerHandbuch", "Dovran Gastrion Designer Handbuch", 0, "Dovran Gastrion Designer Handbuch"},
    {"acFernwartung", "Remoteunterstützung / Fernwartung", 0, "&Remoteunterstützung / Fernwartung"},
    {"acUpdate", "Aktualisierung ...", 0, "&Aktualisierung ..."},
    {"acDatorium", "Datenbankverwaltung ...", RightDatorium, "&Datenbankverwaltung ..."},
    {"About", "Info über Dovran Gastrion...", 999, "Info über Dovran Gastrion..."},
    // web-portal tool bar
    {"acOnvaraBuchung", "Neue Onvara Buchung", 0, "Neue Onvara-Buchung"},
};

// The tree is written flat, parent before children: a line of depth 2 belongs to the nearest depth
// 1 menu above it, and the next line of depth 1 closes that submenu. So acImportOutlook and
// acKndImport hang under mnImport, and the separator after them is back in mnDatei. The
// indentation is for the reader only; the number decides. An action's name has to be spelled
// exactly as in kActions, as with acListeKatagoriespiegel, or FindMainActionDef returns null for
// it. A menu line needs its Text, because IsMenu tests nothing else.
const QList<TMenuLine> kMenu = {
    {0, "mnDatei", "&Datei"},
    {1, "Benutzerwechsel"}, {1, "-"}, {1, "acDBOptimizer"}, {1, "-"},
    {1, "mnImport", "&Import"},
        {2, "acImportOutlook"}, {2, "acKndImport"},
    {1, "-"},
    {1, "mnExport", "E&xport"},
        {2, "acExportKunden"}, {2, "acInterfaceLexwareSummiert"}, {2, "acInterfaceLexwareKomplett"},
        {2, "acInterfaceDatevKomplett"}, {2, "acInterfaceGoDBExport"},
    {1, "-"}, {1, "acBackup"}, {1, "acRestore"}, {1, "acExit"},

    {0, "mnBuchungen", "&Buchungen"},
    {1, "BelegungsPlan"}, {1, "Depositverwaltung"}, {1, "Optionsueberwachung"}, {1, "acResBuch"}, {1, "-"},
    {1, "BuchungNeu"}, {1, "acOnlineBuchungen"}, {1, "acBuchungsAuskunft"}, {1, "acKategorieSpiegel"}, {1, "-"},
    {1, "CheckIn"}, {1, "CheckOut"}, {1, "-"},
    {1, "LeistungErfassen"}, {1, "-"},
    {1, "RechnungNeu"}, {1, "PassantenrechnungNeu"}, {1, "RechUebersicht"}, {1, "-"},
    {1, "Action3"}, {1, "Action2"}, {1, "Kasse"},

    {0, "mnAuswertungen", "&Auswertungen"},
    {1, "Statistik"}, {1, "-"},
    {1, "acHausdamenListe"}, {1, "Reinigungsliste"}, {1, "acVerpflegungsliste"}, {1, "-"},
    {1, "acListeKatagoriespiegel"}, {1, "acAuslastungsstatistik"}, {1, "Beherbergungsstat"}, {1, "-"},
    {1, "Gaesteliste"}, {1, "Belegungsliste"}, {1, "CheckInListe"}, {1, "CheckOutListe"}, {1, "-"},
    {1, "Tagesauswertung"}, {1, "TagesauswertungDet"}, {1, "OffeneLeistungen"}, {1, "-"},
    {1, "Rechnungsliste"}, {1, "acSteuerverteilung"}, {1, "ZahlungsListe"}, {1, "acKassenberichte"}, {1, "-"},
    {1, "acAuswertungReinigung"}, {1, "acAuswertungFruehstueck"}, {1, "-"},
    {1, "mnStammdatenlisten", "Sta&mmdatenlisten..."},
        {2, "acListeKunden"}, {2, "acLeistungsListe"}, {2, "acLeistungsKategorieListe"},
        {2, "acObjektListe"}, {2, "acObjektKategorieListe"},
    {1, "-"},
    {1, "mnForecast", "Forec&ast...", true},
        {2, "acGastvorschau"},
    {1, "-"},
    {1, "mnUmsatz", "U&msatz..."},
        {2, "acUmsatzGebucht"}, {2, "acUmsatzFakturiert"}, {2, "acLeistungenUmsatzGebucht"},
        {2, "acLogisUmsatzGebucht"}, {2, "acMasterUmsatzGebucht"},
    {1, "-"},
    {1, "mnVerpflegung", "Ver&pflegung...", true},
        {2, "acListeVerpflegung"}, {2, "acListeVerpflegungsVorschau"},
    {1, "-"},
    {1, "mnAbgaben", "&Abgaben..."},
        {2, "acBettenSteuer"}, {2, "acKurtaxe"},

    {0, "mnStammdaten", "&Stammdaten"},
    {1, "Adressen"}, {1, "-"}, {1, "Objekttypen"}, {1, "Objekte"}, {1, "-"},
    {1, "Leisttypen"}, {1, "Leistungen"}, {1, "-"},
    {1, "acAutoLeistungen"}, {1, "Arrangements"}, {1, "acRoomRates"}, {1, "-"},
    {1, "Preislisten"}, {1, "Konditionen"}, {1, "-"},
    {1, "mnWeitere", "&Weitere..."},
        {2, "acStSprachen"}, {2, "acStLaender"}, {2, "acStBundesLaender"}, {2, "acStPostleitzahlen"}, {2, "-"},
        {2, "Anreden"}, {2, "Titel"}, {2, "Branchen"}, {2, "Stellungen"}, {2, "-"},
        {2, "Kreditkarten"}, {2, "Waehrungen"}, {2, "acZahlungsarten"}, {2, "-"},
        {2, "Saisoneinstellungen"}, {2, "Veranstaltungen"}, {2, "Feiertage"}, {2, "-"},
        {2, "acBuchungsHerkunft"}, {2, "acBuchungsKategorie"}, {2, "-"},
        {2, "acKundenHerkunft"}, {2, "acKundenKategorie"}, {2, "KndEigtypen"}, {2, "-"},
        {2, "ObjEigTypen"}, {2, "-"},
        {2, "acNummernkreisFormate"}, {2, "-"},
        {2, "acRezeptionsKasse"},
    {1, "acStammdatenTest"},

    {0, "mnExtras", "&Extras"},
    {1, "acOutOfOrder"}, {1, "Waehrungsrechner"}, {1, "Nachrichtenmodul"}, {1, "acOnvara"},
    {1, "acHotelPartner"}, {1, "acHotelSpider"},

    {0, "mnSuche", "S&uche"},
    {1, "acSucheGast"}, {1, "acSucheBelegung"}, {1, "acSucheReservierung"}, {1, "acSucheBuchung"},

    {0, "mnOptionen", "&Optionen"},
    {1, "HotelDaten"}, {1, "acVorgabe"}, {1, "Rechnungsnummernkreise"}, {1, "acMeldewesen"}, {1, "-"},
    {1, "BPlanConfig"}, {1, "-"}, {1, "Benutzerverwaltung"}, {1, "-"},
    {1, "TelAbrechnung"}, {1, "Kassen"}, {1, "-"}, {1, "MwStVerwaltung"}, {1, "-"}, {1, "Textbausteine"},

    {0, "mnFenster", "&Fenster"},
    {1, "WindowTile"}, {1, "WindowCascade"}, {1, "WindowArrange"},

    {0, "mnHilfe", "&Hilfe"},
    {1, "HelpContents"}, {1, "acHandbuch"}, {1, "acDesignerHandbuch"}, {1, "-"},
    {1, "acFernwartung"}, {1, "acUpdate"}, {1, "acDatorium"}, {1, "-"}, {1, "About"},
};

// Ten actions and two separators, drawn from the menus Stammdaten, Buchungen and Auswertungen. The
// "-" entries have no counterpart in kActions, so they have to be recognised before a name is
// looked up.
const QList<const char *> kQuickToolBar = {
    "Adressen", "Objekte", "Leistungen", "Arrangements", "-", "RechUebersicht", "-",
    "Belegungsliste", "Gaesteliste", "CheckInListe", "CheckOutListe", "Tagesauswertung",
};
// The tags of these three, 920, 999 and 990, are all right-free, so none of them adds an entry to
// the list of possible rights.
const QList<const char *> kHelpToolBar = {"HelpContents", "About", "acExit"};
// acOnvaraBuchung has no line in kMenu; among these tables, this bar is the one place that offers
// it.
const QList<const char *> kOnvaraToolBar = {"acOnvaraBuchung"};

// The captions belong to the buttons and are independent of the action's own texts: "Prospekt"
// runs Adressen, and "Rechnungen" runs RechnungNeu, which creates an invoice, not the list
// RechUebersicht. Changing an action's caption or text in kActions therefore leaves the button as
// it is.
const QList<TSpeedButtonDef> kFavoriten = {
    {"Buchungen", "BuchungNeu"}, {"Check-In", "CheckIn"}, {"Check-Out", "CheckOut"},
    {"Belegungsplan", "BelegungsPlan"}, {"Leistungen", "LeistungErfassen"},
    {"Rechnungen", "RechnungNeu"}, {"Kasse", "Kasse"}, {"Prospekt", "Adressen"},
};
// Each action here has a right-free tag (0, 920 or 999). The short captions stand in for the
// longer menu texts, such as "Handbuch" for "Dovran Gastrion Handbuch".
const QList<TSpeedButtonDef> kHilfe = {
    {"Hilfe", "HelpContents"}, {"Handbuch", "acHandbuch"}, {"Designer Handbuch", "acDesignerHandbuch"},
    {"Fernwartung", "acFernwartung"}, {"Info", "About"},
};
// clang-format on

} // namespace

// Takes the last "|" section of the hint, while TipText takes the first. For acImportOutlook, with
// "Outlookimport|Import aus Microsoft Outlook", this gives "Import aus Microsoft Outlook".
QString TMainActionDef::StatusText() const
{
    // Section -1 counts from the end, so a hint without "|" comes back whole, as for
    // OffeneLeistungen. Only a null Hint falls back to the caption; an empty string would give an
    // empty text.
    return Hint ? QString::fromUtf8(Hint).section(u'|', -1) : CaptionText();
}

// The counterpart of StatusText: for acImportOutlook it gives "Outlookimport". A hint without "|"
// is its own first and last section, so both methods then return the same text.
QString TMainActionDef::TipText() const
{
    // Start and end are both 0 to cut the text off at the first "|"; with the start alone, section
    // would return everything up to the end of the hint.
    return Hint ? QString::fromUtf8(Hint).section(u'|', 0, 0) : CaptionText();
}

// Handed out by reference, so the elements seen here are the very ones FindMainActionDef points
// to, and their addresses can be compared.
const QList<TMainActionDef> &MainActionDefs()
{
    return kActions;
}

// Looks the name up in a hash built on the first call. The match is exact, including case:
// "BelegungsPlan" is found, "Belegungsplan" is not. The result points into kActions and is not
// owned by the caller.
const TMainActionDef *FindMainActionDef(const QString &name)
{
    // Built once and not refreshed. The first call must therefore come after kActions has been
    // constructed, not from the initialiser of a static object in another source file, where the
    // order of construction is not fixed.
    static const QHash<QString, const TMainActionDef *> byName = [] {
        QHash<QString, const TMainActionDef *> h;
        // Binding by reference matters: the address of a copy would dangle after its pass through
        // the loop. Names have to be unique, since insert replaces an earlier entry with the same
        // key and the first action would no longer be found.
        for (const TMainActionDef &def : kActions)
            h.insert(QString::fromLatin1(def.Name), &def);
        return h;
    }();
    // An unknown name yields a null pointer, the default value of the hash's value type. That
    // covers "-" and the menu names starting with "mn" too, so callers test the result before
    // using it.
    return byName.value(name);
}

const QList<TMenuLine> &MainMenuLines()
{
    return kMenu;
}

const QList<const char *> &QuickToolBarItems()
{
    return kQuickToolBar;
}

const QList<const char *> &HelpToolBarItems()
{
    return kHelpToolBar;
}

const QList<const char *> &OnvaraToolBarItems()
{
    return kOnvaraToolBar;
}

const QList<TSpeedButtonDef> &SpeedBarFavoriten()
{
    return kFavoriten;
}

const QList<TSpeedButtonDef> &SpeedBarHilfe()
{
    return kHilfe;
}

// MainActionRights leaves these tags out, so an administrator is not offered them. Switching
// users, tag 901, is not among them and does appear as a right, though its number lies close to
// the window actions.
bool IsRightFreeTag(int tag)
{
    switch (tag) {
    // Shared by all actions without a right of their own, such as acKndImport and Kasse; let
    // through, it would become a single right "0" named after whichever of them comes first.
    case 0:
    case 910:
    case 911:
    case 912:
    case 920:
    case 921:
    case 922:
    case 990:
    case 991:
    case 999:
        return true;
    default:
        return false;
    }
}

// Scans once from left to right and copies everything but the marks. "B&ackup" becomes "Backup",
// "Einstellungen && Vorgaben" becomes "Einstellungen & Vorgaben", and an empty text stays empty.
QString StripHotkey(const QString &text)
{
    QString result;
    // The result is never longer than the input, so one allocation is enough.
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'&') {
            // "&&" is a literal "&"; a single "&" marks the access key.
            if (i + 1 < text.size() && text.at(i + 1) == u'&') {
                // A pair yields one character. In "&&&x" the first two give "&", the third counts
                // as a mark of its own and is dropped, and the result is "&x".
                result.append(u'&');
                // Steps over the second "&" of the pair; otherwise the next pass would take it for
                // the start of a new mark and could swallow or double a following "&".
                ++i;
            }
            // Reached by a single mark as well, which is thereby dropped, even at the very end of
            // the text, where the range check above keeps the look-ahead inside the string.
            continue;
        }
        result.append(text.at(i));
    }
    return result;
}

// One pass over the actions, keeping the first occurrence of each tag. The result follows the
// order of kActions, not the numbers: 901 "Benutzerwechsel" comes first, and 301 "Belegungsplan"
// comes before 101 "Adressen".
QList<QPair<QString, QString>> MainActionRights()
{
    QList<QPair<QString, QString>> rights;
    // Tags already listed. Two actions may share a right: acVerpflegungsliste and
    // acListeVerpflegung both carry 246, which gives one entry.
    QSet<int> seen;
    // Hidden is not considered, so the right of an action that is hidden by default, such as 245
    // "Kurtaxe", can still be assigned.
    for (const TMainActionDef &def : MainActionDefs()) {
        if (IsRightFreeTag(def.Tag) || seen.contains(def.Tag))
            continue;
        seen.insert(def.Tag);
        // The name comes from the caption, not from the menu text: 244 is listed as
        // "Übernachtungssteuer", while its menu item reads "Bettensteuer". When actions share a
        // tag, the first one's caption names the right for all of them.
        rights.append({QString::number(def.Tag), StripHotkey(def.CaptionText())});
    }
    return rights;
}
