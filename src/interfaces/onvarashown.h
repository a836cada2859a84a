#pragma once

#include <QByteArray>
#include <QString>

// What the portal's window shows of a request or an answer: at most its first
// OnvaraShownBytes, with the password hidden; a larger one ends in a note of its size. An answer
// may hold 32 MB, which a memo would take seconds to lay out.
//
// The text is decoded as the XML reader decodes it (a byte-order mark, a first "<" in UTF-16 or
// UTF-32, else the encoding the declaration names, else UTF-8). Hidden are, by the document's
// structure, the content of the account's second child (what the answer check reads), of every
// element and the value of every attribute named Pwd or Password (any case, any prefix, CDATA
// too), and every element whose own text is pwd, the configured password; and in the whole
// text every place pwd stands, also written with character references, within a longer text, a
// word or a tag. In a text that is no well-formed XML what looks like a Pwd element is hidden as
// well.
inline constexpr qsizetype OnvaraShownBytes = 1024 * 1024;
QString OnvaraShownText(const QByteArray &xml, const QString &pwd);

// A password shorter than this would be hidden in the portal's text wherever its letters stand
// together, which hides half of it and still tells what the password is.
inline constexpr qsizetype OnvaraShownPasswordMin = 4;

// The memo's text of a run's exchange: the request and the answer as OnvaraShownText shows them;
// with a password shorter than OnvaraShownPasswordMin the answer is not shown but
// OnvaraShortPasswordNote.
QString OnvaraShownExchange(const QByteArray &request, const QByteArray &answer,
                            const QString &pwd);
QString OnvaraShortPasswordNote();
