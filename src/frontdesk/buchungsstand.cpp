/*
 * Writes the state of a booking into one text that can be compared with an earlier one.
 * BuchungsStand walks through the booking, its reservations with their details, the stays and the
 * accounts in a fixed order and feeds each value to a TStand. AddPos does the same for an account
 * position and those below it.
 */
#include "frontdesk/buchungsstand.h"

#include "booking/accounts/leistkonten.h"
#include "booking/accounts/leistkonto.h"
#include "booking/accounts/leistkontopos.h"
#include "booking/buchung.h"

#include <QStringList>

namespace {

// Collects the values, each closed by the character 0x1f, so that "1" and "23" do not read the
// same as "12" and "3". The number, flag and date overloads all end in the text one. Seventeen
// digits tell any two different doubles apart.
class TStand
{
public:
    TStand &operator<<(const QString &v)
    {
        m_text += v;
        m_text += QChar(0x1f);
        return *this;
    }
    TStand &operator<<(int v) { return *this << QString::number(v); }
    TStand &operator<<(bool v) { return *this << int(v); }
    // Amounts to the cent and beyond: a change of any digit counts.
    TStand &operator<<(double v) { return *this << QString::number(v, 'g', 17); }
    TStand &operator<<(const TDateTime &v) { return *this << v.toSqlText(); }
    void Line() { m_text += u'\n'; }
    QString Text() const { return m_text; }

private:
    QString m_text;
};

// A reservation by its place in the list, so that a stay's room is named without its address.
int IndexOf(const TBuchung &b, const TReserv *r)
{
    // Compares addresses, not numbers. A null pointer, meaning no reservation, gives -1 like one
    // that is not in the list.
    for (size_t i = 0; i < b.ReservList.size(); ++i)
        if (b.ReservList[i].get() == r)
            return int(i);
    return -1;
}

// Only what the save would write: a stored account that was merely read adds nothing.
void AddPos(TStand &s, const TLeistKontoPos &p)
{
    if (p.IsNew || p.Deleted || p.Changed) {
        s << p.Pos << p.IsNew << p.Deleted << p.Changed << int(p.LSTArt) << p.LSTNr << p.ObjTyp
          << p.ZObjNr << p.von << p.bis << p.Menge << p.Summe << p.STKZ << p.Netto << p.Text
          << p.Abgerechnet << p.Storno << p.Storniert << p.DataStorno;
        s.Line();
    }
    // Goes on below an unchanged position too, since a changed one may hang under it.
    for (const auto &u : p.UnterPosList)
        AddPos(s, *u);
}

} // namespace

// A saved field that is not listed here can change without the text changing, so a new one has to
// be added.
QString BuchungsStand(const TBuchung &b)
{
    TStand s;
    s << b.Nr << int(b.Typ) << b.KndNr << b.KontingentNr << b.BText << b.Anzahlung
      << b.AnzFaelligam << b.AnzBezahltam << b.Bezeichnung << b.Bemerkung << b.Hinweis
      << b.Herkunft << b.Kategorie << b.Color << b.BuchCode << b.BeSteuer << b.DataStorno;
    for (const QString &i : b.Individual)
        s << i;
    s.Line();
    for (const auto &r : b.ReservList) {
        s << r->Nr << int(r->Typ) << r->von << r->bis << r->ObjTyp << r->Optbis << r->WunschObj
          << r->Verpflegung << r->Hinweis << r->Bemerkung << r->Herkunft << r->Kategorie
          << r->Color << r->DataStorno << r->ObjNr << r->ObjChosen << int(r->Status)
          << int(r->Flag) << IndexOf(b, r->ResRefVon) << IndexOf(b, r->ResRefZu)
          << r->ResCheckInZeit << r->ResCheckOutZeit;
        for (const QString &i : r->Individual)
            s << i;
        s.Line();
        for (int d = 0; d < r->Details.Count(); ++d) {
            const TResDetail *det = r->Details.Items(d);
            s << det->von << det->PreisTyp << det->AnzErw << det->AnzAK1 << det->AnzAK2
              << det->TaxAnzErw << det->TaxAnzAK1 << det->TaxAnzAK2 << det->Preis << det->Arrang;
            s.Line();
        }
    }
    for (const auto &g : b.GastList) {
        s << g->KndNr << g->von << g->bis << IndexOf(b, g->Res) << g->BeSteuer << int(g->Status)
          << IndexOf(b, g->ResVon) << IndexOf(b, g->ResZu);
        s.Line();
    }
    // Accounts not loaded and accounts loaded without a change both add nothing, so loading them
    // in between does not look like a change.
    if (b.Konten)
        for (const auto &k : b.Konten->KontoList)
            for (const auto &p : k->PosList)
                AddPos(s, *p);
    return s.Text();
}
