#pragma once

#include <QString>

// How a printout names a person. Every document and list composes a name here, so that a
// guest reads the same on the invoice, the registration form and the confirmation.
enum class TNamensForm {
    Anschrift, // "Herr Dr. Thomas Müller": the order of an address and of a list
    NameVorname, // "Müller, Thomas": after a label "Name, Vorname"
};

// Salutation, title, first name and name; a blank part is left out with its separator.
QString PersonName(const QString &Anrede, const QString &Titel, const QString &Vorname,
                   const QString &Name, TNamensForm Form = TNamensForm::Anschrift);

// The opening of a letter: the salutation text ("Sehr geehrter Herr") followed by title and
// name, ended by a comma ("Sehr geehrter Herr Dr. Müller,"). A text that already names the
// person or addresses several ("... Damen und Herren") gets no name; no text at all gives
// "Sehr geehrte Damen und Herren,".
QString Briefanrede(const QString &Text, const QString &Titel, const QString &Name);
