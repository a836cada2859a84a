#include "foundation/core/ansitext.h"

#include <QChar>
#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr char kUnknown = '?';

// Calls f with each character of the text; a surrogate pair is one character, a lone
// surrogate reads as U+FFFD.
template<class F> void ForEachChar(QStringView text, F &&f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else if (c.isSurrogate()) {
            f(char32_t(QChar::ReplacementCharacter));
        } else {
            f(char32_t(c.unicode()));
        }
    }
}

// The code page both ways: the characters of its 256 bytes and the byte of each character.
class TCodePage
{
public:
    TCodePage()
    {
        QStringDecoder decoder("windows-1252");
        Q_ASSERT(decoder.isValid());
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString c = decoder.decode(QByteArrayView(&byte, 1));
            Q_ASSERT(c.size() == 1);
            m_chars[size_t(b)] = c.at(0).unicode();
            if (b >= 0x80)
                m_bytes.insert(c.at(0).unicode(), byte);
        }
    }

    QChar Char(uchar byte) const { return QChar(m_chars[byte]); }

    std::optional<char> Byte(char32_t c) const
    {
        if (c < 0x80)
            return char(c);
        const auto it = m_bytes.constFind(c);
        if (it == m_bytes.constEnd())
            return std::nullopt;
        return *it;
    }

private:
    std::array<char16_t, 256> m_chars {};
    QHash<char32_t, char> m_bytes;
};

const TCodePage &CodePage()
{
    static const TCodePage codePage;
    return codePage;
}

// The base letter of an accented character when the code page has it.
char Replacement(char32_t c)
{
    if (c > 0xFFFF || QChar::decompositionTag(c) != QChar::Canonical)
        return kUnknown;
    const QString decomposed = QChar::decomposition(c);
    if (decomposed.isEmpty())
        return kUnknown;
    char32_t base = 0;
    bool onlyMarksFollow = true;
    ForEachChar(decomposed, [&](char32_t d) {
        if (!base)
            base = d;
        else if (!QChar::isMark(d))
            onlyMarksFollow = false;
    });
    // A decomposition into two letters has no base letter.
    if (!onlyMarksFollow)
        return kUnknown;
    // The base may itself be an accented letter the code page lacks ("ờ" -> "ơ" -> "o").
    if (const std::optional<char> byte = CodePage().Byte(base))
        return *byte;
    return Replacement(base);
}

} // namespace

QString FromAnsi(QByteArrayView bytes)
{
    const TCodePage &codePage = CodePage();
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char b : bytes)
        *out++ = codePage.Char(uchar(b));
    return text;
}

QByteArray ToAnsi(QStringView text, qsizetype *replaced)
{
    // One byte a character at most (a surrogate pair gives one): written in place, the ASCII
    // characters, which exports are made of, without a look-up.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    const char16_t *in = text.utf16();
    qsizetype i = 0;
    while (i < text.size() && in[i] < 0x80)
        *out++ = char(in[i++]);
    if (i < text.size()) {
        const TCodePage &codePage = CodePage();
        ForEachChar(text.sliced(i), [&](char32_t c) {
            const std::optional<char> byte = codePage.Byte(c);
            if (!byte && replaced)
                ++*replaced;
            *out++ = byte ? *byte : Replacement(c);
        });
    }
    bytes.truncate(out - bytes.data());
    return bytes;
}

bool IsAnsiText(QStringView text)
{
    const TCodePage &codePage = CodePage();
    bool all = true;
    ForEachChar(text, [&](char32_t c) { all = all && codePage.Byte(c).has_value(); });
    return all;
}

QString ReadAnsiField(QByteArrayView record, qsizetype offset, int maxLength)
{
    if (offset < 0 || offset >= record.size())
        return QString();
    const qsizetype length = std::min(
        {qsizetype(uchar(record[offset])), qsizetype(maxLength), record.size() - offset - 1});
    return FromAnsi(record.sliced(offset + 1, length));
}

void WriteAnsiField(QByteArray &record, qsizetype offset, int maxLength, QStringView text)
{
    Q_ASSERT(maxLength >= 0 && maxLength <= 255);
    Q_ASSERT(offset >= 0 && offset + AnsiFieldSize(maxLength) <= record.size());
    const QByteArray bytes = ToAnsi(text).left(maxLength);
    char *field = record.data() + offset;
    field[0] = char(bytes.size());
    std::copy(bytes.cbegin(), bytes.cend(), field + 1);
    std::fill(field + 1 + bytes.size(), field + AnsiFieldSize(maxLength), '\0');
}
