#pragma once

#include "reportvalue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TExprContext;

// One node of a parsed report expression. Names are dotted ("Mandant.Name1") and compared
// without regard to case; functions are If, Str, FormatNumber, FormatDate, Percent, Sum, Count,
// Avg, Min, Max, PageSum, Round, Left, Upper, Year, Page, Pages, Continued, Today and Lookup;
// "mod" is the remainder operator. Min and Max of one argument run over the records like Sum,
// of several they take the least or greatest argument.
struct TExprNode
{
    enum TType { Literal, Name, Negate, Not, Binary, Call };
    TType Type = Literal;
    TReportValue Value; // Literal
    QString Text; // Name: the name; Binary: the operator; Call: the function in upper case
    std::vector<std::unique_ptr<TExprNode>> Args;

    TReportValue Evaluate(TExprContext &ctx) const;
    // Every name the node refers to, and every aggregate call (Sum, Count, ...) below it.
    void CollectNames(QStringList &names) const;
    void CollectAggregates(QList<const TExprNode *> &calls) const;
    // A call that runs over the records rather than over its arguments.
    bool IsAggregate() const;
};

// What an expression sees while it is evaluated.
class TExprContext
{
public:
    virtual ~TExprContext() = default;
    // The value of a variable or field; false when the name is not defined.
    virtual bool Resolve(const QString &name, TReportValue &value) = 0;
    // Called for a name that Resolve does not know.
    virtual void UnknownName(const QString &name) { Q_UNUSED(name) }
    // The running value of a Sum or Count call in the current scope.
    virtual TReportValue Aggregate(const TExprNode &call)
    {
        Q_UNUSED(call)
        return TReportValue::FromNumber(0);
    }
    virtual int Page() { return 1; }
    virtual int Pages() { return 1; }
    // True while a group header is printed again on a further page.
    virtual bool Continued() { return false; }
    // A value that cannot be computed (a division by 0, a text where a number belongs).
    virtual void Problem(const QString &text) { Q_UNUSED(text) }
    // The report function: the parameter text "Lookup;table;field;key field;key value".
    virtual TReportValue External(const QString &parameters)
    {
        Q_UNUSED(parameters)
        return {};
    }
};

// A parsed expression, or the reason why it could not be parsed.
class TExpression
{
public:
    TExpression() = default;
    explicit TExpression(const QString &text) { Parse(text); }

    bool Parse(const QString &text);
    bool Ok() const { return m_root != nullptr || m_text.trimmed().isEmpty(); }
    const QString &Error() const { return m_error; }
    const QString &Text() const { return m_text; }
    const TExprNode *Root() const { return m_root.get(); }

    // The empty expression gives the empty text; one that does not parse gives its error.
    TReportValue Evaluate(TExprContext &ctx) const;

private:
    QString m_text;
    QString m_error;
    std::shared_ptr<TExprNode> m_root;
};

// A text with expressions in braces ("Seite {Page()} von {Pages()}"); "{{" stands for "{".
class TTextTemplate
{
public:
    TTextTemplate() = default;
    explicit TTextTemplate(const QString &text) { Parse(text); }

    bool Parse(const QString &text);
    bool Ok() const { return m_error.isEmpty(); }
    const QString &Error() const { return m_error; }
    QString Evaluate(TExprContext &ctx) const;
    // The numbers among the expressions' values in a form of FormatReportPattern.
    QString Evaluate(TExprContext &ctx, const QString &numberFormat) const;
    void CollectNames(QStringList &names) const;
    void CollectAggregates(QList<const TExprNode *> &calls) const;

private:
    struct TPart
    {
        QString Literal;
        TExpression Expr;
        bool IsExpr = false;
    };
    QList<TPart> m_parts;
    QString m_error;
};

// A text or expression parsed once for the thread's prints: a list prints the same texts each
// time, and parsing them cost a short list a tenth of its time. What is parsed depends on the
// text alone, and an evaluation does not change it.
std::shared_ptr<TTextTemplate> KeptTemplate(const QString &text);
std::shared_ptr<TExpression> KeptExpression(const QString &text);

// Joins the items of a report function's parameter text, quoting items that need it.
QString JoinFunctionParameters(const QStringList &items);
