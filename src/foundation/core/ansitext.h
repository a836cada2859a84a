#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Text in files and records shared with programs that write the Windows code page 1252 (one
// byte per character). Every byte value reads as a character and writes back as the same byte.

QString FromAnsi(QByteArrayView bytes);
// One byte per character. A character the code page lacks becomes its base letter where it is
// an accented form of a letter the code page has ("ő" -> "o", "Ř" -> "R"), otherwise "?"; a
// character outside the Basic Multilingual Plane (an emoji) becomes one "?". replaced, when
// given, is raised by the number of characters so replaced.
QByteArray ToAnsi(QStringView text, qsizetype *replaced = nullptr);
// True when every character of the text has a byte in the code page.
bool IsAnsiText(QStringView text);

// A text field of a fixed record (the user files, the telephone link): one length byte, then
// room for maxLength characters of one byte each. Only the first "length" bytes count; the
// bytes behind them are not significant.
constexpr qsizetype AnsiFieldSize(int maxLength)
{
    return 1 + qsizetype(maxLength);
}
// The text of the field at offset: its length byte cut to maxLength (a record written elsewhere
// may claim more) and to the end of the record.
QString ReadAnsiField(QByteArrayView record, qsizetype offset, int maxLength);
// Writes the field at offset: the text converted as ToAnsi does and cut to maxLength
// characters, its length byte, and zero bytes behind it up to the end of the field. The record
// must hold the whole field; maxLength is at most 255.
void WriteAnsiField(QByteArray &record, qsizetype offset, int maxLength, QStringView text);
