#pragma once

#include "booking/prices/preis.h"
#include "booking/prices/preiskalender.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The columns of a package that its posting reads.
struct TArrangementDaten
{
    int Nr = 0;
    QString Bez = {};
    int PosAusweis = 0; // > 0: the package shows its parts as positions of their own
    bool Pauschale = false; // priced as a whole
    bool Uebernachtung = false; // includes lodging
    QString ObjTyp = {}; // room category of the lodging, empty when none is named
    int Aufenthalt = 0; // fixed stay length in days
    bool Vorgabedauer = false; // the package fixes the stay length
};

// One service of a package (a row of ARRANGDET).
struct TArrangementLeistung
{
    int LstNr = 0;
    int Anzahl = 0; // fixed quantity of mode 0
    int Angleichen = 0; // quantity mode 0 to 7
    int Rhythmus = 0;
    int Inkl = 0; // >= 1: included in the lodging price
};

// Where the posting engine finds prices, master-record facts, packages and the calendar. Each
// is read once and then answered from memory, so that pricing a long stay issues no further
// statements.
class TPreisQuelle
{
public:
    virtual ~TPreisQuelle() = default;
    // The stored price of the key, or null when there is none.
    virtual const TPreis *FindPreis(const QString &PLName, TPreisKenner Kenner,
                                    const QVariant &KeyValue)
        = 0;
    // The category of a room or service; null when there is none.
    virtual QVariant KategorieKeyValue(TPreisKenner Kenner, const QVariant &KeyValue) = 0;
    virtual QString Bezeichnung(TPreisKenner Kenner, const QVariant &KeyValue) = 0;
    virtual std::optional<TArrangementDaten> Arrangement(int ArrNr) = 0;
    virtual QList<TArrangementLeistung> ArrangementLeistungen(int ArrNr) = 0;
    virtual const TPreisKalender &Kalender() = 0;
};

// The database behind the engine: every answer is read on first use and kept for the
// source's lifetime (one posting action).
class TDbPreisQuelle : public TPreisQuelle
{
public:
    const TPreis *FindPreis(const QString &PLName, TPreisKenner Kenner,
                            const QVariant &KeyValue) override;
    QVariant KategorieKeyValue(TPreisKenner Kenner, const QVariant &KeyValue) override;
    QString Bezeichnung(TPreisKenner Kenner, const QVariant &KeyValue) override;
    std::optional<TArrangementDaten> Arrangement(int ArrNr) override;
    QList<TArrangementLeistung> ArrangementLeistungen(int ArrNr) override;
    const TPreisKalender &Kalender() override;

private:
    QHash<QString, std::shared_ptr<TPreis>> m_preise; // null entry: looked up, none stored
    QHash<QString, QVariant> m_kategorien;
    QHash<QString, QString> m_bezeichnungen;
    QHash<int, std::optional<TArrangementDaten>> m_arrangements;
    QHash<int, QList<TArrangementLeistung>> m_leistungen;
    std::optional<TPreisKalender> m_kalender;
};

// The key under which a price is kept in memory; the price list's name without regard to case.
QString PreisSchluessel(const QString &PLName, TPreisKenner Kenner, const QVariant &KeyValue);
