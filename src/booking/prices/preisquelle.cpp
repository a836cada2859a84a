#include "booking/prices/preisquelle.h"

#include "foundation/dictionary/ddbasic.h"
#include "foundation/lookups/dmcommon.h"

QString PreisSchluessel(const QString &PLName, TPreisKenner Kenner, const QVariant &KeyValue)
{
    return PLName + QChar(0x1f) + QString::number(int(Kenner)) + QChar(0x1f) + KeyValue.toString();
}

const TPreis *TDbPreisQuelle::FindPreis(const QString &PLName, TPreisKenner Kenner,
                                        const QVariant &KeyValue)
{
    const QString key = PreisSchluessel(PLName, Kenner, KeyValue);
    auto it = m_preise.find(key);
    if (it == m_preise.end()) {
        auto preis = std::make_shared<TPreis>();
        if (!preis->LoadPreis(PLName, Kenner, KeyValue))
            preis.reset();
        it = m_preise.insert(key, preis);
    }
    return it->get();
}

QVariant TDbPreisQuelle::KategorieKeyValue(TPreisKenner Kenner, const QVariant &KeyValue)
{
    const QString key = PreisSchluessel(QString(), Kenner, KeyValue);
    auto it = m_kategorien.find(key);
    if (it == m_kategorien.end())
        it = m_kategorien.insert(
            key, DMCommon ? DMCommon->GetKategorieKeyValue(Kenner, KeyValue) : QVariant());
    return *it;
}

QString TDbPreisQuelle::Bezeichnung(TPreisKenner Kenner, const QVariant &KeyValue)
{
    const QString key = PreisSchluessel(QString(), Kenner, KeyValue);
    auto it = m_bezeichnungen.find(key);
    if (it == m_bezeichnungen.end())
        it = m_bezeichnungen.insert(
            key, DMCommon ? DMCommon->GetStammdatenBezeichung(Kenner, KeyValue) : QString());
    return *it;
}

std::optional<TArrangementDaten> TDbPreisQuelle::Arrangement(int ArrNr)
{
    auto it = m_arrangements.find(ArrNr);
    if (it != m_arrangements.end())
        return *it;
    std::optional<TArrangementDaten> arr;
    auto q = DDBasic->NewQuery(QStringLiteral("select * from ARRANGEMENT where ARR_NR = :ARRNR"));
    q->SetParam(QStringLiteral("ARRNR"), ArrNr);
    q->Open();
    if (!q->Eof()) {
        TArrangementDaten a;
        a.Nr = ArrNr;
        a.Bez = q->AsString(QStringLiteral("ARR_BEZ"));
        a.PosAusweis = q->AsInteger(QStringLiteral("ARR_POSAUSWEIS"));
        a.Pauschale = q->AsInteger(QStringLiteral("ARR_PAUSCHALE")) == 1;
        a.Uebernachtung = q->AsInteger(QStringLiteral("ARR_UEBERNACHTUNG")) == 1;
        a.ObjTyp = q->AsString(QStringLiteral("ARR_OBJTYP"));
        a.Aufenthalt = q->AsInteger(QStringLiteral("ARR_AUFENTHALT"));
        a.Vorgabedauer = q->AsInteger(QStringLiteral("ARR_VORGABEDAUER")) == 1;
        arr = a;
    }
    m_arrangements.insert(ArrNr, arr);
    return arr;
}

QList<TArrangementLeistung> TDbPreisQuelle::ArrangementLeistungen(int ArrNr)
{
    auto it = m_leistungen.find(ArrNr);
    if (it != m_leistungen.end())
        return *it;
    QList<TArrangementLeistung> rows;
    auto q = DDBasic->NewQuery(QStringLiteral("select * from ARRANGDET where ADET_ARRNR = :ARRNR"));
    q->SetParam(QStringLiteral("ARRNR"), ArrNr);
    q->Open();
    for (; !q->Eof(); q->Next())
        rows.append({q->AsInteger(QStringLiteral("ADET_LSTNR")),
                     q->AsInteger(QStringLiteral("ADET_ANZAHL")),
                     q->AsInteger(QStringLiteral("ADET_ANGLEICHEN")),
                     q->AsInteger(QStringLiteral("ADET_RHYTHMUS")),
                     q->AsInteger(QStringLiteral("ADET_INKL"))});
    m_leistungen.insert(ArrNr, rows);
    return rows;
}

const TPreisKalender &TDbPreisQuelle::Kalender()
{
    if (!m_kalender) {
        m_kalender.emplace();
        m_kalender->Load();
    }
    return *m_kalender;
}
