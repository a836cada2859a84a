#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Text in files shared with programs that write the Windows code page 1252 (one byte per
// character). Every byte value reads as a character and writes back as the same byte.

QString FromAnsi(QByteArrayView bytes);
// Characters the code page lacks become the substitute byte 0x1A.
QByteArray ToAnsi(QStringView text);
// True when every character of the text has a byte in the code page.
bool IsAnsiText(QStringView text);
