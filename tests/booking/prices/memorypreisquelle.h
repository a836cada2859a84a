/*
 * Answers the price queries of TPreisQuelle from hash tables that a test fills beforehand. Prices,
 * categories and names share one key scheme built by PreisSchluessel, while packages and their
 * services are found by package number. Unknown keys give null or empty answers, not errors.
 */
#pragma once

#include "booking/prices/preisquelle.h"

#include <QHash>

// Prices, master records, packages and the calendar held in memory, for tests of the posting
// engine without a database. Counts how often each kind of answer was asked for.
class TMemoryPreisQuelle : public TPreisQuelle
{
public:
    // A price for the key with its default amount and rhythm; the returned price can be
    // changed further.
    TPreis &AddPreis(const QString &list, TPreisKenner kenner, const QVariant &key, double vg,
                     int rhythm, const QString &bez = QString())
    {
        TPreis p;
        p.SetKeyValues(list, kenner, key);
        p.VGPreis = vg;
        p.Rhythmus = rhythm;
        // The name is looked up now, so SetBezeichnung has to come before AddPreis to take effect
        // here.
        p.LuBez = bez.isEmpty() ? Bezeichnung(kenner, key) : bez;
        // A second call with the same key replaces the price. The reference points into the hash,
        // so finish changing it before the next AddPreis, which may move the entries.
        return m_preise[PreisSchluessel(list, kenner, key)] = p;
    }
    void SetKategorie(TPreisKenner kenner, const QVariant &key, const QVariant &kat)
    {
        // Categories and names are stored under an empty list name, as they apply to all price
        // lists.
        m_kategorien.insert(PreisSchluessel(QString(), kenner, key), kat);
    }
    void SetBezeichnung(TPreisKenner kenner, const QVariant &key, const QString &bez)
    {
        m_bez.insert(PreisSchluessel(QString(), kenner, key), bez);
    }
    void AddArrangement(const TArrangementDaten &a, const QList<TArrangementLeistung> &services)
    {
        m_arr.insert(a.Nr, a);
        m_services.insert(a.Nr, services);
    }

    const TPreis *FindPreis(const QString &PLName, TPreisKenner Kenner,
                            const QVariant &KeyValue) override
    {
        // Counted before the lookup, so a miss counts too.
        ++PreisFragen;
        auto it = m_preise.constFind(PreisSchluessel(PLName, Kenner, KeyValue));
        return it == m_preise.cend() ? nullptr : &*it;
    }
    QVariant KategorieKeyValue(TPreisKenner Kenner, const QVariant &KeyValue) override
    {
        return m_kategorien.value(PreisSchluessel(QString(), Kenner, KeyValue));
    }
    QString Bezeichnung(TPreisKenner Kenner, const QVariant &KeyValue) override
    {
        return m_bez.value(PreisSchluessel(QString(), Kenner, KeyValue));
    }
    std::optional<TArrangementDaten> Arrangement(int ArrNr) override
    {
        auto it = m_arr.constFind(ArrNr);
        return it == m_arr.cend() ? std::nullopt : std::optional<TArrangementDaten>(*it);
    }
    QList<TArrangementLeistung> ArrangementLeistungen(int ArrNr) override
    {
        // An unknown package gives an empty list, just like one without services.
        return m_services.value(ArrNr);
    }
    const TPreisKalender &Kalender() override { return Calendar; }

    TPreisKalender Calendar;
    int PreisFragen = 0;

private:
    QHash<QString, TPreis> m_preise;
    QHash<QString, QVariant> m_kategorien;
    QHash<QString, QString> m_bez;
    QHash<int, TArrangementDaten> m_arr;
    QHash<int, QList<TArrangementLeistung>> m_services;
};
