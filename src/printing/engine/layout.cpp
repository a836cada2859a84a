/*
 * Flattens a layout into a list of pairs, a German description of the place and the text standing
 * there, and derives from it the names the layout refers to. Two local helpers walk table cells
 * and section objects and append to the same output list. The name collection reads the one-letter
 * mark in front of a text to choose between the template and the expression parser. A field left
 * out of the list is therefore missing from the used names too.
 */
#include "layout.h"

#include "expression.h"

namespace {

void AddCells(QList<QPair<QString, QString>> &out, const QString &where,
              const QList<TTableCell> &cells)
{
    for (int i = 0; i < cells.size(); ++i) {
        const QString name = QStringLiteral("%1, Spalte %2").arg(where).arg(i + 1);
        // Listed even when the text is empty, unlike the style condition below. Columns count from
        // 1: cells[0] of the table header becomes "Tabellenkopf, Spalte 1".
        out.append({name, QLatin1Char('T') + cells[i].Text});
        if (!cells[i].StyleCondition.isEmpty())
            out.append({name, QLatin1Char('E') + cells[i].StyleCondition});
    }
}

void AddSection(QList<QPair<QString, QString>> &out, const QString &where, const TSection &section)
{
    for (const TLayoutObject &o : section.Objects) {
        const QString name = QStringLiteral("%1, %2").arg(where, o.Name);
        // An image keeps its file name in Text, which is no template and must not be parsed as
        // one.
        if (o.Kind == TLayoutObject::okText || o.Kind == TLayoutObject::okChart)
            out.append({name, QLatin1Char('T') + o.Text});
        if (!o.Condition.isEmpty())
            out.append({name, QLatin1Char('E') + o.Condition});
        if (o.Kind == TLayoutObject::okChart) {
            out.append({name, QLatin1Char('E') + o.ChartLabel});
            out.append({name, QLatin1Char('E') + o.ChartValue});
            for (const QString &v : o.ChartValues)
                out.append({name, QLatin1Char('E') + v});
        }
    }
}

} // namespace

QList<QPair<QString, QString>> TReportLayout::Expressions() const
{
    // Each text is marked: "T" a text with expressions in braces, "E" a bare expression.
    QList<QPair<QString, QString>> out;
    AddSection(out, QStringLiteral("Seitenkopf"), PageHeader);
    AddSection(out, QStringLiteral("Erste Seite"), FirstPage);
    AddSection(out, QStringLiteral("Letzte Seite"), LastPage);
    AddSection(out, QStringLiteral("Seitenfuß"), PageFooter);
    AddSection(out, QStringLiteral("Datensatz"), Record);
    if (!Table.Filter.isEmpty())
        out.append({QStringLiteral("Tabelle, Filter"), QLatin1Char('E') + Table.Filter});
    AddCells(out, QStringLiteral("Tabellenkopf"), Table.Header);
    for (const TTableGroup &g : Table.Groups) {
        out.append({QStringLiteral("Gruppe %1").arg(g.Name), QLatin1Char('E') + g.Expr});
        AddCells(out, QStringLiteral("Gruppenkopf %1").arg(g.Name), g.Header);
        AddCells(out, QStringLiteral("Gruppenfuß %1").arg(g.Name), g.Footer);
    }
    for (const TTableLine &l : Table.Lines) {
        if (!l.Condition.isEmpty())
            out.append({QStringLiteral("Zeile %1, Bedingung").arg(l.Name),
                        QLatin1Char('E') + l.Condition});
        AddCells(out, QStringLiteral("Zeile %1").arg(l.Name), l.Cells);
    }
    AddCells(out, QStringLiteral("Tabellenfuß"), Table.Footer);
    AddCells(out, QStringLiteral("Seitensumme"), Table.PageFooter);
    AddCells(out, QStringLiteral("Übertrag"), Table.CarryOver);
    return out;
}

QStringList TReportLayout::UsedNames() const
{
    QStringList names;
    for (const auto &e : Expressions()) {
        // Cuts off the mark, so "ESumme" is parsed as "Summe"; with the mark left on, a wrong name
        // would be collected.
        const QString text = e.second.mid(1);
        if (e.second.startsWith(QLatin1Char('T'))) {
            KeptTemplate(text)->CollectNames(names);
        } else if (const TExprNode *root = KeptExpression(text)->Root()) {
            // An expression without a root adds no names.
            root->CollectNames(names);
        }
    }
    return names;
}
