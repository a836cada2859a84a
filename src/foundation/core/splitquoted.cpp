/*
 * Cuts delimited text into items in one forward pass with a single index. Each turn takes one
 * item, skips control characters and then passes at most one delimiter.
 */
#include "foundation/core/splitquoted.h"

namespace {

bool IsSkippedControl(QChar c)
{
    const char16_t u = c.unicode();
    // Code 9 is left out so that the tab can serve as delimiter.
    return (u >= 1 && u <= 8) || (u >= 10 && u <= 31);
}

} // namespace

QStringList SplitQuotedString(const QString &text, QChar delimiter, QChar quote)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipControls = [&] {
        while (i < n && IsSkippedControl(text.at(i)))
            ++i;
    };
    skipControls();
    while (i < n) {
        QString item;
        if (text.at(i) == quote) {
            ++i;
            while (i < n) {
                if (text.at(i) == quote) {
                    if (i + 1 < n && text.at(i + 1) == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i; // past the closing quote
                    break;
                }
                item += text.at(i++);
            }
        } else {
            // Standing on a delimiter gives an empty item, so two in a row keep the empty column
            // between them.
            const qsizetype start = i;
            while (i < n && text.at(i) != delimiter && !IsSkippedControl(text.at(i)))
                ++i;
            item = text.mid(start, i - start);
        }
        items << item;
        skipControls();
        if (i < n && text.at(i) == delimiter) {
            // The loop ends after this delimiter, so the empty item behind it is added here: "a"
            // and a tab give two items.
            if (i == n - 1)
                items << QString();
            ++i;
            skipControls();
        }
    }
    return items;
}

QStringList SplitTabText(const QString &text)
{
    return SplitQuotedString(text, u'\t', u'"');
}
