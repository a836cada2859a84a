#pragma once

// The cancellation of a printed invoice: its exact mirror (lines, discount, bed tax, per-code
// sums and payments negated), made in memory once the user confirmed it, its lines on
// counter-positions posted into the booking's accounts. Nothing is stored here: the user sees
// the cancellation invoice first, and its own save stores it (TRechnung::InsertStorno, which
// draws its number) or the caller drops it with the booking's accounts.

#include <QString>

#include <memory>

class TBuchung;
class TRechnung;

class TRechStorno
{
public:
    // The key of the question whether the invoice is to be cancelled (answered by the user on
    // the main thread, by the caller's stated answer on a worker).
    static inline const QString Frage = QStringLiteral("StornoRechnung");
    // Why an invoice cannot be cancelled (again): it is a cancellation or cancelled already.
    static inline const QString BereitsStorniert
        = QStringLiteral("Rechnungen die bereits storniert sind oder einzelne Storno-Position "
                         "enthalten\r\nkönnen nicht noch einmal storniert werden !");

    // The printed invoice Original of booking Buchung (loaded when it is another one; its
    // accounts loaded when missing).
    TRechStorno(TRechnung &Original, TBuchung &Buchung) : m_original(Original), m_buchung(Buchung)
    {
    }

    // The cancellation invoice, after the user confirmed it through the work context. Null
    // after the message why (not printed, cancelled already, a position that cannot be
    // cancelled); then nothing changed.
    std::unique_ptr<TRechnung> Erzeugen();

private:
    TRechnung &m_original;
    TBuchung &m_buchung;
};
