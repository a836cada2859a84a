#pragma once

// What the layout and engine tests build tables with and look for on rendered pages.

#include "printing/engine/layout.h"
#include "printing/engine/pagelist.h"

#include <QStringList>

inline TTableCell Cell(double width, const QString &text, TAlign align = TAlign::Left)
{
    TTableCell c;
    c.Width = width;
    c.Text = text;
    c.Align = align;
    return c;
}

inline QStringList AllTexts(const TPageList &pages)
{
    QStringList out;
    for (const TReportPage &p : pages)
        out << p.Texts();
    return out;
}

inline const TPageItem *FindText(const TReportPage &page, const QString &text)
{
    for (const TPageItem &i : page.Items)
        if (i.Kind == TPageItem::piText && i.Text == text)
            return &i;
    return nullptr;
}
