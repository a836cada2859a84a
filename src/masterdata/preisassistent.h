#pragma once

#include "booking/prices/pricerulesgenerator.h"

#include <QString>
#include <QStringList>

// The pages of the price-rule wizard, in the order they are laid out.
enum TPreisAssistentSeite {
    psStart,
    psCopy,
    psKriterien,
    psZeitraum,
    psPersonen,
    psDauer,
    psMenge,
    psMatrix,
    psNone, // no page to go to
};

// Where "Weiter" leads from a page with the ticked criteria; Copy is chosen on the start page.
TPreisAssistentSeite NextPreisSeite(TPreisAssistentSeite Seite, TPreisStatus Status, bool CopyFrom);
// Where "Zurück" leads; psNone where it is disabled.
TPreisAssistentSeite BackPreisSeite(TPreisAssistentSeite Seite, TPreisStatus Status);

// What the wizard has collected so far, and the checks of its pages. A check returns the message
// to show, or an empty text when the page may be left.
struct TPreisKriterien
{
    QStringList Saisons;
    QStringList Veranstaltungen;
    TDynIntArray AnzErwGP, AnzKind1GP, AnzKind2GP, AnzErwAP, AnzKind1AP, AnzKind2AP;
    QList<TAufenthaltsDauer> DauerGP, DauerAP;
    TDynIntArray Mengen;

    // Empties what belongs to the criteria not ticked, so that it cannot reach the rules.
    QString CheckKriterien(TPreisStatus Status);
    QString CheckZeitraum(const QStringList &PSaisons, const QStringList &PVeranstaltungen);
    // The six count lists: base adults, children I, children II, then the same as surcharges.
    QString CheckPersonen(const QStringList &Texte);
    QString CheckDauer() const;
    QString CheckMenge(const QString &Text);

    bool HasAufpreisPersonen() const;
    // The generator's rules for these criteria.
    std::optional<TPreisRegeln> Generate(TPreisKenner Kenner, TPreisStatus Status) const;
};

// The messages of the wizard.
namespace PreisAssistentText {
QString KeineKriterien();
QString KeineSaison();
QString KeinePersonen();
QString AnzahlFormat();
QString AnzahlDoppelt();
QString KeineDauer();
QString DauerUngueltig();
QString KeineMenge();
QString NichtUebernommen();
QString KeineRegeln();
QString Unvollstaendig();
QString RegelnLoeschen();
} // namespace PreisAssistentText
