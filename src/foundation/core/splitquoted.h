#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// Splits a line of a delimited text into its items. An item that starts with the quote
// character runs to the next single quote, and two quotes in a row inside it stand for one.
// Control characters (codes 1 to 8 and 10 to 31) end an item and are skipped; items are not
// trimmed. A delimiter at the very end gives a last, empty item. Characters that follow a
// closing quote before the next delimiter make an item of their own.
QStringList SplitQuotedString(const QString &text, QChar delimiter, QChar quote);

// The same at the tab character, with the double quote.
QStringList SplitTabText(const QString &text);
