/*
 * Steers the price-rule wizard and holds its input until the rules are generated. NextPreisSeite
 * and BackPreisSeite skip the pages whose criterion is not ticked, while the Check methods of
 * TPreisKriterien store or test the input of one page and return a message or an empty text.
 * Generate does not repeat these checks, so they have to pass first; CheckKriterien in particular
 * removes leftovers of criteria that were ticked earlier. The message texts stand at the end.
 */
#include "masterdata/preisassistent.h"

namespace {

// The first page after From whose criterion is ticked, the matrix when none is.
TPreisAssistentSeite FirstCriterionPage(TPreisAssistentSeite From, TPreisStatus Status)
{
    // The pages stand in ascending enum order, and the comparison with From relies on that order
    // as well. A new criterion page needs the right place both in the enum and in this table.
    const std::pair<TPreisAssistentSeite, TPreisStati> pages[] = {
        {psZeitraum, stSaison}, {psPersonen, stPersonen}, {psDauer, stDauer}, {psMenge, stMenge}};
    for (const auto &[page, flag] : pages)
        if (page > From && Status.testFlag(flag))
            return page;
    return psMatrix;
}

TPreisAssistentSeite LastCriterionPageBefore(TPreisAssistentSeite From, TPreisStatus Status)
{
    // Listed in descending order so that the nearest earlier page is found first. psMenge is left
    // out because no page that calls this lies behind it.
    const std::pair<TPreisAssistentSeite, TPreisStati> pages[] = {
        {psDauer, stDauer}, {psPersonen, stPersonen}, {psZeitraum, stSaison}};
    for (const auto &[page, flag] : pages)
        if (page < From && Status.testFlag(flag))
            return page;
    return psKriterien;
}

} // namespace

// With stSaison and stMenge ticked, the way from psKriterien is psZeitraum, psMenge, psMatrix.
// From psMenge no later criterion page is left, so the search falls through to the matrix.
TPreisAssistentSeite NextPreisSeite(TPreisAssistentSeite Seite, TPreisStatus Status, bool CopyFrom)
{
    switch (Seite) {
    case psStart:
        return CopyFrom ? psCopy : psKriterien;
    case psKriterien:
    case psZeitraum:
    case psPersonen:
    case psDauer:
    case psMenge:
        return FirstCriterionPage(Seite, Status);
    case psCopy:
    case psMatrix:
    case psNone:
        break;
    }
    return psNone;
}

// Goes back over ticked pages only: with stSaison and stMenge ticked, psMenge leads to psZeitraum,
// and with stMenge alone it leads straight to psKriterien.
TPreisAssistentSeite BackPreisSeite(TPreisAssistentSeite Seite, TPreisStatus Status)
{
    switch (Seite) {
    case psCopy:
    case psKriterien:
        return psStart;
    // The first criterion page has only the criteria page before it, so no search is needed.
    case psZeitraum:
        return psKriterien;
    case psPersonen:
    case psDauer:
    case psMenge:
        return LastCriterionPageBefore(Seite, Status);
    case psStart:
    case psMatrix:
    case psNone:
        break;
    }
    return psNone;
}

QString TPreisKriterien::CheckKriterien(TPreisStatus Status)
{
    // Returns before anything is cleared, so the collected input survives when no criterion is
    // ticked.
    if (!(Status & (stSaison | stPersonen | stDauer | stMenge)))
        return PreisAssistentText::KeineKriterien();
    if (!Status.testFlag(stSaison)) {
        Saisons.clear();
        Veranstaltungen.clear();
    }
    if (!Status.testFlag(stPersonen)) {
        for (TDynIntArray *a : {&AnzErwGP, &AnzKind1GP, &AnzKind2GP, &AnzErwAP, &AnzKind1AP, &AnzKind2AP})
            a->clear();
    }
    if (!Status.testFlag(stDauer)) {
        DauerGP.clear();
        DauerAP.clear();
    }
    if (!Status.testFlag(stMenge))
        Mengen.clear();
    return {};
}

QString TPreisKriterien::CheckZeitraum(const QStringList &PSaisons, const QStringList &PVeranstaltungen)
{
    // The selection is stored before it is tested, so a refused page has still replaced the
    // earlier one.
    Saisons = PSaisons;
    Veranstaltungen = PVeranstaltungen;
    if (Saisons.isEmpty() && Veranstaltungen.isEmpty())
        return PreisAssistentText::KeineSaison();
    return {};
}

QString TPreisKriterien::CheckPersonen(const QStringList &Texte)
{
    TDynIntArray *arrays[] = {&AnzErwGP, &AnzKind1GP, &AnzKind2GP, &AnzErwAP, &AnzKind1AP, &AnzKind2AP};
    bool readable = true;
    // Each list is cleared even after an unreadable text, so no numbers of an earlier attempt stay
    // behind in the later lists. A text missing from Texte counts as empty, because value(i)
    // answers an empty string beyond the end.
    for (int i = 0; i < 6; ++i) {
        arrays[i]->clear();
        if (readable && !ParseAnzahlListe(Texte.value(i), *arrays[i]))
            readable = false;
    }
    if (!readable)
        return PreisAssistentText::AnzahlFormat();
    bool any = false;
    for (const TDynIntArray *a : arrays)
        any = any || !a->isEmpty();
    if (!any)
        return PreisAssistentText::KeinePersonen();
    // Duplicates are looked for within one list at a time; the same number may stand in two lists,
    // such as adults and children.
    for (const TDynIntArray *a : arrays)
        if (HasDoubleAnzahl(*a))
            return PreisAssistentText::AnzahlDoppelt();
    return {};
}

QString TPreisKriterien::CheckDauer() const
{
    // One of the two lists is enough, but both must be valid. The lists are filled from outside,
    // so this check changes nothing.
    if (DauerGP.isEmpty() && DauerAP.isEmpty())
        return PreisAssistentText::KeineDauer();
    if (!ValidateAufenthaltsDauern(DauerGP) || !ValidateAufenthaltsDauern(DauerAP))
        return PreisAssistentText::DauerUngueltig();
    return {};
}

QString TPreisKriterien::CheckMenge(const QString &Text)
{
    // Unreadable input empties Mengen, whereas a list with duplicates is refused but stays stored
    // until the next check.
    if (!ParseAnzahlListe(Text, Mengen)) {
        Mengen.clear();
        return PreisAssistentText::AnzahlFormat();
    }
    if (Mengen.isEmpty())
        return PreisAssistentText::KeineMenge();
    if (HasDoubleAnzahl(Mengen))
        return PreisAssistentText::AnzahlDoppelt();
    return {};
}

bool TPreisKriterien::HasAufpreisPersonen() const
{
    // Looks at the person lists only; surcharges by duration in DauerAP do not count here.
    return !AnzErwAP.isEmpty() || !AnzKind1AP.isEmpty() || !AnzKind2AP.isEmpty();
}

std::optional<TPreisRegeln> TPreisKriterien::Generate(TPreisKenner Kenner, TPreisStatus Status) const
{
    // Base prices (gp) and surcharges (ap) share the seasons and events but have their own counts
    // and durations. Mengen belongs to neither set and is handed to the generator once.
    TPriceRulesParams gp, ap;
    gp.Init(Saisons, Veranstaltungen, AnzErwGP, AnzKind1GP, AnzKind2GP, DauerGP);
    ap.Init(Saisons, Veranstaltungen, AnzErwAP, AnzKind1AP, AnzKind2AP, DauerAP);
    TPriceRulesGenerator g;
    g.Init(Kenner, Status, gp, ap, Mengen);
    return g.GenerateRules();
}

namespace PreisAssistentText {
QString KeineKriterien()
{
    return QStringLiteral("Wenn Sie keine Kriterien angeben, können keine Preisregeln erstellt werden !\r\n"
                          "Für die Preisberechnung wird dann grundsätzlich der Standardpreis verwendet.");
}
QString KeineSaison()
{
    return QStringLiteral("Sie haben keine Saison oder Veranstaltung angegeben !");
}
QString KeinePersonen()
{
    return QStringLiteral("Sie haben keine Personenbezogenen Daten eingegeben !");
}
QString AnzahlFormat()
{
    return QStringLiteral("Ungültiges Eingabeformat bei der Aufzählung von Anzahlen !\r\n"
                          "(Gültiges Eingabeformat: \"1;2;17;49\")");
}
QString AnzahlDoppelt()
{
    return QStringLiteral("Aufzählungen dürfen nicht mehrfach auftreten !\r\n"
                          "(Gültiges Eingabeformat  : \"1;2;17;49\")\r\n"
                          "(Ungültiges Eingabeformat: \"1;2;2;3\")");
}
QString KeineDauer()
{
    return QStringLiteral("Sie haben keine Aufenthaltsdauer angegeben!");
}
QString DauerUngueltig()
{
    return QStringLiteral("Eine Aufenthaltsdauer darf nicht mehrfach oder unvollständig angeben werden!");
}
QString KeineMenge()
{
    return QStringLiteral("Sie haben keine Mengenbezogenen Daten eingegeben !");
}
QString NichtUebernommen()
{
    return QStringLiteral("Die Preisregeln wurden nicht übernommen !");
}
QString KeineRegeln()
{
    return QStringLiteral("Keine Preisregeln vorhanden !");
}
QString Unvollstaendig()
{
    return QStringLiteral("Die Preisangaben sind nicht vollständig !\r\nRegeln verwerfen ?");
}
QString RegelnLoeschen()
{
    return QStringLiteral("Sollen diese Preisregeln gelöscht werden?");
}
} // namespace PreisAssistentText
