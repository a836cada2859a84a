#pragma once

#include <QString>

// How a typed list name is stored: upper case, at most 30 characters, leading blanks kept;
// empty when the text holds nothing but blanks.
QString PreislistenName(const QString &Typed);
bool PreislisteExists(const QString &PLName);
// Removes a price list with every price it holds, of every kind, and their rules, in one
// transaction: a failure leaves the whole list. "STANDARD" is refused with a message; a price
// another workstation removed meanwhile is simply gone. A list that a customer condition books
// by is refused: its customers would fall back to "STANDARD" unseen; so is a list that a
// detail of a reservation names which is not cancelled and departs today or later. False after
// a message.
[[nodiscard]] bool DeletePreislisteMitPreisen(const QString &PLName);

QString PreislisteNichtLoeschbarText(const QString &PLName);
QString PreislisteInKonditionText(const QString &PLName, const QString &Kondition);
QString PreislisteInBuchungText(const QString &PLName, int BuchNr);
