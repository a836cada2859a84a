#pragma once

#include <QString>

// What the booking dialog's page of texts computes: the hints of the group fields and how the
// page shares the room it has beyond its smallest size.

// The text cut into lines at the first blank from each further 50th character on (the blank
// itself is dropped), the lines joined with "\n\r".
QString WrapHintText(const QString &text);

// The pixels the memos and the group fields get on top of their smallest sizes.
struct TInfoSeiteTeilung
{
    int Memo[2] = {0, 0}; // "Hinweistext", "Interne Bemerkung": equal halves of the height
    int Feld[6] = {0, 0, 0, 0, 0, 0}; // sixths of the height, the pixels left over first
    int MemoBreite = 0; // half the width with the group fields, else all of it
    int FeldBreite = 0;
};
// The extra width and height of the page; less than nothing counts as nothing.
TInfoSeiteTeilung InfoSeiteTeilung(int extraBreite, int extraHoehe, bool gruppenFelder);
