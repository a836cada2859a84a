#pragma once

// Partner answers in the forms a reader may be led astray by: compressed far beyond their size,
// or in an encoding named only in the XML declaration.

#include <QByteArray>
#include <QString>
#include <QStringEncoder>

// A zlib stream, as sent with "Content-Encoding: deflate", that unpacks to bytes spaces and is
// about 160 times smaller: one block of fixed codes holding a space and then copies of 258 bytes
// from one byte back. Written directly, as a compressor would take seconds for the same.
inline QByteArray DeflateBomb(qint64 bytes)
{
    QByteArray out("\x78\x01", 2);
    out.reserve(bytes / 150 + 16);
    quint32 bits = 0;
    int held = 0;
    // The stream's fields are packed from the least significant bit.
    auto put = [&](quint32 value, int n) {
        bits |= value << held;
        held += n;
        for (; held >= 8; held -= 8, bits >>= 8)
            out += char(bits & 0xff);
    };
    // A code of the fixed table is sent from its most significant bit.
    auto code = [&](quint32 value, int n) {
        quint32 reversed = 0;
        for (int i = 0; i < n; ++i)
            reversed |= ((value >> i) & 1) << (n - 1 - i);
        put(reversed, n);
    };
    const quint32 space = 0x30 + ' '; // literals 0 to 143: 0x30 and up, eight bits
    put(1, 1); // the last block
    put(1, 2); // of fixed codes
    code(space, 8);
    qint64 left = bytes - 1;
    for (; left >= 258; left -= 258) {
        code(0xc5, 8); // length 258 (code 285)
        code(0, 5); // distance 1
    }
    for (; left > 0; --left)
        code(space, 8);
    code(0, 7); // end of block
    if (held)
        put(0, 8 - held);
    // Adler-32 of the unpacked bytes.
    const quint64 mod = 65521, n = quint64(bytes) % mod;
    const quint32 a = quint32((1 + 32 * n) % mod);
    const quint32 b = quint32((n + 16 * (n * ((quint64(bytes) + 1) % mod) % mod)) % mod);
    const quint32 adler = (b << 16) | a;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((adler >> shift) & 0xff);
    return out;
}

// The document without the XML declaration it may begin with.
inline QString WithoutDeclaration(const QString &document)
{
    return document.startsWith(u"<?xml ") ? document.mid(document.indexOf(u"?>") + 2) : document;
}

// The document in the named encoding, after an XML declaration that names it.
inline QByteArray Declared(const char *name, const QString &document)
{
    QStringEncoder encode(name);
    return QByteArray("<?xml version=\"1.0\" encoding=\"") + name + "\"?>"
        + QByteArray(encode(WithoutDeclaration(document)));
}

// The document in UTF-7 with every sign of markup and every letter beyond ASCII spelled in
// base64, so that the raw bytes hold no markup at all, after a declaration that names UTF-7.
inline QByteArray Utf7Hidden(const QString &document)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>";
    for (const QChar c : WithoutDeclaration(document)) {
        const char16_t u = c.unicode();
        if (u < 128
            && (QChar::isLetterOrNumber(u) || u == ' ' || u == '\n' || u == '.' || u == ':'
                || u == '-' || u == '_')) {
            out += char(u);
        } else {
            const char be[2] = {char(u >> 8), char(u & 0xff)};
            out += '+' + QByteArray(be, 2).toBase64(QByteArray::OmitTrailingEquals) + '-';
        }
    }
    return out;
}
