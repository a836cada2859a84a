#include "booking/prices/preisregel.h"

#include "foundation/dictionary/ddbasic.h"

#include <algorithm>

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
    try {
        // The rule number keeps the order in which the rules were saved.
        auto q = DDBasic->NewQuery(
            QStringLiteral("select * from PREISREGEL where (PR_PTNR = :PreisNr) order by PR_NR"));
        q->SetParam(QStringLiteral("PreisNr"), PreisNr);
        q->Open();
        for (; !q->Eof(); q->Next()) {
            TPreisRegel r;
            r.FPreisRegelNr = q->AsInteger(QStringLiteral("PR_NR"));
            r.FPreisNr = q->AsInteger(QStringLiteral("PR_PTNR"));
            r.Saison = q->AsString(QStringLiteral("PR_SAISON")).trimmed();
            r.Veranstaltung = q->AsString(QStringLiteral("PR_VERANSTALTUNG"));
            r.Menge = q->AsInteger(QStringLiteral("PR_MENGE"));
            r.Personenart = q->AsString(QStringLiteral("PR_PABEZ"));
            r.Anzahl = q->AsInteger(QStringLiteral("PR_ANZAHL"));
            r.Zeiteinheit = q->AsString(QStringLiteral("PR_ZEITEINHEIT"));
            r.Tage = q->AsString(QStringLiteral("PR_TAGE"));
            r.Preis = q->AsFloat(QStringLiteral("PR_PREIS"));
            r.Pauschal = q->AsInteger(QStringLiteral("PR_PAUSCHAL")) == 1;
            r.addieren = q->AsInteger(QStringLiteral("PR_ADD")) == 1;
            r.Event = r.GetEventWithPrefix();
            append(r);
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool TPreisRegeln::SaveRegeln(int PreisNr) const
{
    return RunSave(QStringLiteral("Fehler beim Speichern der Preisregeln: "), [&] {
        auto del = DDBasic->NewCommand(
            QStringLiteral("delete from PREISREGEL where (PR_PTNR = :PreisNr)"));
        del->SetParam(QStringLiteral("PreisNr"), PreisNr);
        del->ExecSQL();
        auto ins = DDBasic->NewCommand(QStringLiteral(
            "insert into PREISREGEL (PR_PTNR, PR_NR, PR_SAISON, PR_VERANSTALTUNG, PR_MENGE, "
            "PR_PABEZ, PR_ANZAHL, PR_ZEITEINHEIT, PR_TAGE, PR_PREIS, PR_PAUSCHAL, PR_ADD) values "
            "(:PPTNR, :PNR, :PSAISON, :PVERANST, :PMENGE, :PPABEZ, :PANZAHL, :PZEITEINHEIT, "
            ":PTage, :PPREIS, :PPAUSCHAL, :PADD)"));
        int nr = 0;
        for (const TPreisRegel &r : *this) {
            ins->SetParam(QStringLiteral("PPTNR"), PreisNr);
            ins->SetParam(QStringLiteral("PNR"), ++nr);
            ins->SetParam(QStringLiteral("PSAISON"), r.Saison);
            ins->SetParam(QStringLiteral("PVERANST"), r.Veranstaltung);
            ins->SetParam(QStringLiteral("PMENGE"), r.Menge);
            ins->SetParam(QStringLiteral("PPABEZ"), r.Personenart);
            ins->SetParam(QStringLiteral("PANZAHL"), r.Anzahl);
            ins->SetParam(QStringLiteral("PZEITEINHEIT"), r.Zeiteinheit);
            ins->SetParam(QStringLiteral("PTage"), r.Tage);
            ins->SetParam(QStringLiteral("PPREIS"), r.Preis);
            ins->SetParam(QStringLiteral("PPAUSCHAL"), r.Pauschal ? 1 : 0);
            ins->SetParam(QStringLiteral("PADD"), r.addieren ? 1 : 0);
            ins->ExecSQL();
        }
        return true;
    });
}

bool TPreisRegeln::deleteRegeln(int PreisNr) const
{
    return RunSave(QStringLiteral("Fehler beim Entfernen der Preisregeln: "), [&] {
        auto del = DDBasic->NewCommand(
            QStringLiteral("delete from PREISREGEL where (PR_PTNR = :PreisNr)"));
        del->SetParam(QStringLiteral("PreisNr"), PreisNr);
        del->ExecSQL();
        return true;
    });
}
