/*
 * Sorts, loads, saves and deletes the rules of one price. A rule's place in the list is its rank:
 * SaveRegeln turns the place into the rule number, and LoadRegeln reads by that number to restore
 * it. Saving replaces the whole set of rows instead of updating single rules. The display text
 * Event is not stored but rebuilt on loading.
 */
#include "booking/prices/preisregel.h"

#include "booking/prices/preissql.h"
#include "db/tables/PREISREGEL.h"
#include "foundation/db/rowmapping.h"
#include "foundation/dictionary/ddbasic.h"

namespace PR = tbl::PREISREGEL;

#include <algorithm>

QString DeleteRulesStatement()
{
    return QStringLiteral("delete from %1 where (%2 = :PreisNr)").arg(PR::TABLE, PR::PR_PTNR);
}

// Zeroing both numbers detaches the copy from its stored row. The comparison operator includes
// these numbers, so a copy of a stored rule is not equal to its source.
TPreisRegel TPreisRegel::CopyRegel() const
{
    TPreisRegel copy = *this;
    copy.FPreisRegelNr = 0;
    copy.FPreisNr = 0;
    return copy;
}

QString TPreisRegel::GetEvent() const
{
    if (!Saison.isEmpty())
        return Saison;
    return Veranstaltung;
}

QString TPreisRegel::GetEventWithPrefix() const
{
    if (!Saison.isEmpty())
        return QStringLiteral("Saison ") + Saison;
    if (!Veranstaltung.isEmpty())
        return QStringLiteral("V. ") + Veranstaltung;
    return QString();
}

void TPreisRegeln::SortRules()
{
    if (size() < 2)
        return;
    // The sort is stable, so rules that tie on all five fields keep their order. Event is compared
    // as it stands in the field and must be filled beforehand. Its prefixes matter: among base
    // rules an empty event comes first, then "Saison A", then "V. Messe", while a surcharge for
    // "Saison A" still follows them all.
    std::stable_sort(begin(), end(), [](const TPreisRegel &a, const TPreisRegel &b) {
        if (a.addieren != b.addieren)
            return !a.addieren;
        if (const int c = QString::compare(a.Event, b.Event, Qt::CaseSensitive); c != 0)
            return c < 0;
        if (a.Menge != b.Menge)
            return a.Menge < b.Menge;
        if (const int c = QString::compare(a.Personenart, b.Personenart, Qt::CaseSensitive); c != 0)
            return c < 0;
        return a.Anzahl < b.Anzahl;
    });
}

bool TPreisRegeln::LoadRegeln(int PreisNr)
{
    // Rules read before an error stay in the list, so false does not mean that nothing was
    // appended.
    try {
        // The rule number keeps the order in which the rules were saved.
        auto q
            = DDBasic->NewQuery(QStringLiteral("select * from %1 where (%2 = :PreisNr) order by %3")
                                    .arg(PR::TABLE, PR::PR_PTNR, PR::PR_NR));
        q->SetParam(QStringLiteral("PreisNr"), PreisNr);
        q->Open();
        for (; !q->Eof(); q->Next()) {
            TPreisRegel r;
            r.FPreisRegelNr = q->AsInteger(PR::PR_NR);
            r.FPreisNr = q->AsInteger(PR::PR_PTNR);
            // Trimmed before Event is built from it below, so padding blanks reach neither the
            // code nor the display text.
            r.Saison = q->AsString(PR::PR_SAISON).trimmed();
            r.Veranstaltung = q->AsString(PR::PR_VERANSTALTUNG);
            r.Menge = q->AsInteger(PR::PR_MENGE);
            r.Personenart = q->AsString(PR::PR_PABEZ);
            r.Anzahl = q->AsInteger(PR::PR_ANZAHL);
            r.Zeiteinheit = q->AsString(PR::PR_ZEITEINHEIT);
            r.Tage = q->AsString(PR::PR_TAGE);
            r.Preis = q->AsFloat(PR::PR_PREIS);
            r.Pauschal = q->AsInteger(PR::PR_PAUSCHAL) == 1;
            r.addieren = q->AsInteger(PR::PR_ADD) == 1;
            r.Event = r.GetEventWithPrefix();
            append(r);
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TPreisRegeln::SaveRegeln(int PreisNr, const QList<TPreisRegelPortal> &portal) const
{
    // The check vanishes in builds without assertions, yet portal is indexed by rule position
    // below, so the caller must supply one entry for each rule.
    Q_ASSERT(portal.size() == size());
    return RunSave(QStringLiteral("Fehler beim Speichern der Preisregeln: "), [&] {
        // The old rows go first because numbering restarts at 1; otherwise they would remain
        // beside the new ones under the same price.
        TQuery &del = DDBasic->KeptQuery(DeleteRulesStatement());
        del.SetParam(QStringLiteral("PreisNr"), PreisNr);
        del.ExecSQL();
        // Parameters carry the column names, so a column added to this list also needs its value
        // set in the loop.
        TQuery &ins = DDBasic->KeptQuery(
            InsertStatement(PR::TABLE,
                            {PR::PR_PTNR, PR::PR_NR, PR::PR_SAISON, PR::PR_VERANSTALTUNG,
                             PR::PR_MENGE, PR::PR_PABEZ, PR::PR_ANZAHL, PR::PR_ZEITEINHEIT,
                             PR::PR_TAGE, PR::PR_PREIS, PR::PR_PAUSCHAL, PR::PR_ADD, PR::PR_ID,
                             PR::PR_OVGUID, PR::PR_OVSTATUS}));
        int nr = 0;
        for (const TPreisRegel &r : *this) {
            // The portal's identity goes in with the row: it never sees the rule half written.
            const TPreisRegelPortal &id = portal[nr];
            ins.SetParam(PR::PR_PTNR, PreisNr);
            // Until this line nr is the zero-based position, afterwards the rule number: the first
            // rule takes portal[0] and is stored as number 1. Incrementing earlier would pair
            // rules with the wrong portal entry.
            ins.SetParam(PR::PR_NR, ++nr);
            ins.SetParam(PR::PR_SAISON, r.Saison);
            ins.SetParam(PR::PR_VERANSTALTUNG, r.Veranstaltung);
            ins.SetParam(PR::PR_MENGE, r.Menge);
            ins.SetParam(PR::PR_PABEZ, r.Personenart);
            ins.SetParam(PR::PR_ANZAHL, r.Anzahl);
            ins.SetParam(PR::PR_ZEITEINHEIT, r.Zeiteinheit);
            ins.SetParam(PR::PR_TAGE, r.Tage);
            ins.SetParam(PR::PR_PREIS, r.Preis);
            ins.SetParam(PR::PR_PAUSCHAL, r.Pauschal ? 1 : 0);
            ins.SetParam(PR::PR_ADD, r.addieren ? 1 : 0);
            ins.SetParam(PR::PR_ID, id.Id);
            ins.SetParam(PR::PR_OVGUID, RowGuidValue(id.Guid));
            ins.SetParam(PR::PR_OVSTATUS, id.Status);
            ins.ExecSQL();
        }
        return true;
    });
}

// Only the table rows go; the list in memory keeps its rules.
bool TPreisRegeln::deleteRegeln(int PreisNr) const
{
    return RunSave(QStringLiteral("Fehler beim Entfernen der Preisregeln: "), [&] {
        auto del = DDBasic->NewCommand(DeleteRulesStatement());
        del->SetParam(QStringLiteral("PreisNr"), PreisNr);
        del->ExecSQL();
        return true;
    });
}
