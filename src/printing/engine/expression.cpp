/*
 * Turns the expressions of a report layout into trees and works out their values against a
 * TExprContext, which supplies names, totals and page numbers. TParser reads the text token by
 * token and throws a QString at the first fault; TExpression catches it, keeps the message and
 * then evaluates to "#Fehler". TTextTemplate splits a text into literal pieces and expressions in
 * braces and joins their values again. Parsing comes first, and the collected names and aggregates
 * are read from the finished tree. KeptTemplate and KeptExpression hand out parsed objects again
 * for the same text.
 */
#include "expression.h"

#include "foundation/core/datetime.h"
#include "foundation/db/sqliteunicode.h"

#include <QHash>

#include <cmath>

namespace {

// Text holds the content without its quotes or brackets, Num is set only for a number, and Pos is
// the offset of the token's first character, counted from 0.
struct TToken
{
    enum TKind { End, Number, String, Ident, Op, LParen, RParen, Comma };
    TKind Kind = End;
    QString Text;
    double Num = 0;
    int Pos = 0;
    bool Quoted = false; // a name in brackets: never a function or a keyword
};

// Recursive descent with one token of lookahead. From loosest to tightest the ranks are OR, AND,
// NOT, comparison, plus and minus, then times, division and MOD, then the sign. Each Parse method
// expects its first token in m_tok and leaves there the first token it does not use. So "1 + 2 *
// 3" becomes 1 + (2 * 3), because ParseAdd fetches its right side through ParseMul.
class TParser
{
public:
    // Reads the first token at once and can therefore already throw, so the parser has to be
    // created inside the try block.
    explicit TParser(const QString &text) : m_text(text) { Advance(); }

    std::unique_ptr<TExprNode> ParseAll()
    {
        auto node = ParseOr();
        // A complete expression may be followed by more text. In "1 2" the tree for 1 is finished,
        // and the 2 left over is reported at position 3.
        if (m_tok.Kind != TToken::End)
            Fail(QStringLiteral("unerwartetes Zeichen \"%1\"").arg(m_tok.Text));
        return node;
    }
    QString Error;

private:
    [[noreturn]] void Fail(const QString &what)
    {
        // The message is thrown as a QString, the type TExpression::Parse catches. Positions are
        // shown counted from 1.
        throw QStringLiteral("%1 (Stelle %2)").arg(what).arg(m_tok.Pos + 1);
    }

    static bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    void Advance()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
        // Starts from an empty token, whose kind is End, so at the end of the text the early
        // return below already delivers the right one.
        m_tok = TToken();
        m_tok.Pos = m_pos;
        if (m_pos >= m_text.size())
            return;
        const QChar c = m_text.at(m_pos);
        if (c.isDigit()) {
            int end = m_pos;
            while (end < m_text.size()
                   && (m_text.at(end).isDigit() || m_text.at(end) == QLatin1Char('.')))
                ++end;
            bool ok = false;
            m_tok.Num = m_text.mid(m_pos, end - m_pos).toDouble(&ok);
            m_tok.Kind = TToken::Number;
            m_tok.Text = m_text.mid(m_pos, end - m_pos);
            if (!ok)
                Fail(QStringLiteral("ungültige Zahl \"%1\"").arg(m_tok.Text));
            m_pos = end;
            return;
        }
        if (c == QLatin1Char('"')) {
            QString s;
            int p = m_pos + 1;
            for (;;) {
                if (p >= m_text.size())
                    Fail(QStringLiteral("Text ohne schließendes Anführungszeichen"));
                if (m_text.at(p) == QLatin1Char('"')) {
                    // A doubled quote stands for one quote within the text: "a""b" reads as a"b. A
                    // single one ends it.
                    if (p + 1 < m_text.size() && m_text.at(p + 1) == QLatin1Char('"')) {
                        s += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    break;
                }
                s += m_text.at(p++);
            }
            m_tok.Kind = TToken::String;
            m_tok.Text = s;
            m_pos = p + 1;
            return;
        }
        // A name in brackets may hold blanks and signs ("[KND.KNDTEXT.Late Check-In]").
        if (c == QLatin1Char('[')) {
            const qsizetype close = m_text.indexOf(QLatin1Char(']'), m_pos + 1);
            if (close < 0)
                Fail(QStringLiteral("Name ohne schließende Klammer \"]\""));
            m_tok.Kind = TToken::Ident;
            m_tok.Quoted = true;
            m_tok.Text = m_text.mid(m_pos + 1, close - m_pos - 1);
            m_pos = int(close) + 1;
            return;
        }
        if (IsIdentChar(c)) {
            int end = m_pos;
            // A point belongs to the name only when another name character follows. "KND.Name" is
            // one name, while "KND." ends before its point, which is then reported as unexpected.
            while (end < m_text.size()
                   && (IsIdentChar(m_text.at(end))
                       || (m_text.at(end) == QLatin1Char('.') && end + 1 < m_text.size()
                           && IsIdentChar(m_text.at(end + 1)))))
                ++end;
            m_tok.Kind = TToken::Ident;
            m_tok.Text = m_text.mid(m_pos, end - m_pos);
            m_pos = end;
            return;
        }
        // Moved on first, so that the test for a second character below looks at the one after the
        // sign.
        ++m_pos;
        m_tok.Text = c;
        switch (c.unicode()) {
        case '(':
            m_tok.Kind = TToken::LParen;
            return;
        case ')':
            m_tok.Kind = TToken::RParen;
            return;
        case ',':
            m_tok.Kind = TToken::Comma;
            return;
        case '+':
        case '-':
        case '*':
        case '/':
        case '=':
            m_tok.Kind = TToken::Op;
            return;
        case '<':
        case '>':
            m_tok.Kind = TToken::Op;
            // Joins "<=", ">=" and "<>" only when the signs touch. "< =" gives two operators, and
            // the second is refused where an operand should stand.
            if (m_pos < m_text.size()
                && (m_text.at(m_pos) == QLatin1Char('=')
                    || (c == QLatin1Char('<') && m_text.at(m_pos) == QLatin1Char('>'))))
                m_tok.Text += m_text.at(m_pos++);
            return;
        default:
            Fail(QStringLiteral("unerwartetes Zeichen \"%1\"").arg(c));
        }
    }

    // Keywords are ordinary names to the tokenizer and are recognised, in any case, only where a
    // parse step asks for them. A field called Mod can still stand as an operand: "Mod mod 2" is
    // read as that field modulo 2.
    bool IsKeyword(const char *word) const
    {
        return m_tok.Kind == TToken::Ident
            && m_tok.Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    // Takes over both operands. Evaluate compares the operator text exactly, so the word operators
    // have to arrive in capitals.
    static std::unique_ptr<TExprNode> MakeBinary(const QString &op, std::unique_ptr<TExprNode> l,
                                                 std::unique_ptr<TExprNode> r)
    {
        auto n = std::make_unique<TExprNode>();
        n->Type = TExprNode::Binary;
        n->Text = op;
        n->Args.push_back(std::move(l));
        n->Args.push_back(std::move(r));
        return n;
    }

    std::unique_ptr<TExprNode> ParseOr()
    {
        auto left = ParseAnd();
        while (IsKeyword("or")) {
            Advance();
            left = MakeBinary(QStringLiteral("OR"), std::move(left), ParseAnd());
        }
        return left;
    }
    std::unique_ptr<TExprNode> ParseAnd()
    {
        auto left = ParseNot();
        while (IsKeyword("and")) {
            Advance();
            left = MakeBinary(QStringLiteral("AND"), std::move(left), ParseNot());
        }
        return left;
    }
    std::unique_ptr<TExprNode> ParseNot()
    {
        // ParseNot and ParseUnary share this counter, and each pair of parentheses passes through
        // both. With the innermost operand counted too, 99 nested pairs fit into the limit of 200
        // and the hundredth fails. A chain of "not" or of signs costs one each.
        if (++m_depth > kMaxDepth)
            Fail(QStringLiteral("zu tief verschachtelt"));
        // Lowers the counter on every way out, a thrown error included, so that expressions side
        // by side do not add up as if they were nested.
        struct TLeave
        {
            int &depth;
            ~TLeave() { --depth; }
        } leave {m_depth};
        if (IsKeyword("not")) {
            Advance();
            auto n = std::make_unique<TExprNode>();
            n->Type = TExprNode::Not;
            // Calls itself so that "not not A" works. What follows is a whole comparison: "not A =
            // B" means not (A = B).
            n->Args.push_back(ParseNot());
            return n;
        }
        return ParseCompare();
    }
    std::unique_ptr<TExprNode> ParseCompare()
    {
        auto left = ParseAdd();
        static const QStringList ops
            = {QStringLiteral("="), QStringLiteral("<>"), QStringLiteral("<"),
               QStringLiteral(">"), QStringLiteral("<="), QStringLiteral(">=")};
        // An if and not a loop: comparisons do not chain. In "1 < 2 < 3" the second sign is left
        // over and ParseAll refuses it; "(1 < 2) = True" is accepted.
        if (m_tok.Kind == TToken::Op && ops.contains(m_tok.Text)) {
            const QString op = m_tok.Text;
            Advance();
            left = MakeBinary(op, std::move(left), ParseAdd());
        }
        return left;
    }
    std::unique_ptr<TExprNode> ParseAdd()
    {
        auto left = ParseMul();
        // The loop groups from the left, so "10 - 4 - 3" is (10 - 4) - 3 = 3 and not 10 - (4 - 3)
        // = 9.
        while (m_tok.Kind == TToken::Op
               && (m_tok.Text == QLatin1String("+") || m_tok.Text == QLatin1String("-"))) {
            const QString op = m_tok.Text;
            Advance();
            left = MakeBinary(op, std::move(left), ParseMul());
        }
        return left;
    }
    std::unique_ptr<TExprNode> ParseMul()
    {
        auto left = ParseUnary();
        // MOD has the rank of times and division and also groups from the left: "7 mod 4 * 2" is 3
        // * 2 = 6.
        for (;;) {
            QString op;
            if (m_tok.Kind == TToken::Op
                && (m_tok.Text == QLatin1String("*") || m_tok.Text == QLatin1String("/")))
                op = m_tok.Text;
            else if (IsKeyword("mod"))
                op = QStringLiteral("MOD");
            else
                return left;
            Advance();
            left = MakeBinary(op, std::move(left), ParseUnary());
        }
    }
    std::unique_ptr<TExprNode> ParseUnary()
    {
        // A layout is a file anyone may edit: nesting is bounded, so that no text can exhaust
        // the stack.
        if (++m_depth > kMaxDepth)
            Fail(QStringLiteral("zu tief verschachtelt"));
        struct TLeave
        {
            int &depth;
            ~TLeave() { --depth; }
        } leave {m_depth};
        // The sign binds tighter than the operators with two sides, and as a right operand is read
        // here too, "2 * -3" needs no parentheses.
        if (m_tok.Kind == TToken::Op && m_tok.Text == QLatin1String("-")) {
            Advance();
            auto n = std::make_unique<TExprNode>();
            n->Type = TExprNode::Negate;
            n->Args.push_back(ParseUnary());
            return n;
        }
        return ParsePrimary();
    }
    std::unique_ptr<TExprNode> ParsePrimary()
    {
        auto n = std::make_unique<TExprNode>();
        switch (m_tok.Kind) {
        case TToken::Number:
            n->Value = TReportValue::FromNumber(m_tok.Num);
            Advance();
            return n;
        case TToken::String:
            n->Value = TReportValue::FromText(m_tok.Text);
            Advance();
            return n;
        // Parentheses leave no node of their own; the grouping survives only in the shape of the
        // tree.
        case TToken::LParen: {
            Advance();
            auto inner = ParseOr();
            Expect(TToken::RParen, ")");
            return inner;
        }
        case TToken::Ident: {
            // Copied before Advance, which replaces m_tok. The token after the name then decides
            // whether this is a call.
            const QString name = m_tok.Text;
            const bool quoted = m_tok.Quoted;
            Advance();
            // Returns before the tests for a call and for True and False, so "[True]" is looked up
            // as a name.
            if (quoted) {
                n->Type = TExprNode::Name;
                n->Text = name;
                return n;
            }
            if (m_tok.Kind == TToken::LParen) {
                Advance();
                n->Type = TExprNode::Call;
                // Stored in capitals because Evaluate and IsAggregate compare function names
                // exactly; the layout may write them in any case.
                n->Text = name.toUpper();
                // Done before the arguments are read, so that an unknown function is reported
                // before a fault inside its parentheses. CheckArity also relies on it, as it uses
                // the table entry without testing for null.
                CheckFunction(name);
                // An empty list is allowed, as in "Page()". After a comma an argument has to
                // follow, so "Max(1,)" is refused.
                if (m_tok.Kind != TToken::RParen) {
                    n->Args.push_back(ParseOr());
                    while (m_tok.Kind == TToken::Comma) {
                        Advance();
                        n->Args.push_back(ParseOr());
                    }
                }
                Expect(TToken::RParen, ")");
                CheckArity(name, int(n->Args.size()));
                return n;
            }
            if (name.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
                n->Value = TReportValue::FromBool(true);
                return n;
            }
            if (name.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
                n->Value = TReportValue::FromBool(false);
                return n;
            }
            n->Type = TExprNode::Name;
            n->Text = name;
            return n;
        }
        case TToken::End:
            Fail(QStringLiteral("Ausdruck endet unerwartet"));
        default:
            Fail(QStringLiteral("unerwartetes Zeichen \"%1\"").arg(m_tok.Text));
        }
    }

    void Expect(TToken::TKind kind, const char *what)
    {
        if (m_tok.Kind != kind)
            Fail(QStringLiteral("\"%1\" erwartet").arg(QLatin1String(what)));
        Advance();
    }

    // Both bounds are included. PersonName takes 4 or 5 arguments, If exactly 3.
    struct TFunc
    {
        const char *Name;
        int MinArgs;
        int MaxArgs;
    };
    static const TFunc *FindFunction(const QString &name)
    {
        // A new function needs an entry here and a branch in TExprNode::Evaluate. With the entry
        // alone it parses but evaluates to a default value.
        static const TFunc funcs[]
            = {{"IF", 3, 3},         {"STR", 1, 1},       {"FORMATNUMBER", 2, 2},
               {"FORMATDATE", 2, 2}, {"PERCENT", 2, 2},   {"SUM", 1, 1},
               {"COUNT", 0, 0},      {"PAGE", 0, 0},      {"PAGES", 0, 0},
               {"TODAY", 0, 0},      {"LOOKUP", 4, 4},    {"AVG", 1, 1},
               {"MIN", 1, 16},       {"MAX", 1, 16},      {"PAGESUM", 1, 1},
               {"ROUND", 1, 2},      {"LEFT", 2, 2},      {"UPPER", 1, 1},
               {"YEAR", 1, 1},       {"CONTINUED", 0, 0}, {"PERSONNAME", 4, 5},
               {"BRIEFANREDE", 3, 3}};
        for (const TFunc &f : funcs)
            if (name.compare(QLatin1String(f.Name), Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    }
    void CheckFunction(const QString &name)
    {
        if (!FindFunction(name))
            Fail(QStringLiteral("unbekannte Funktion \"%1\"").arg(name));
    }
    void CheckArity(const QString &name, int count)
    {
        const TFunc *f = FindFunction(name);
        if (count < f->MinArgs || count > f->MaxArgs)
            Fail(QStringLiteral("falsche Anzahl von Argumenten für \"%1\"").arg(name));
    }

    static constexpr int kMaxDepth = 200;
    QString m_text;
    int m_pos = 0;
    int m_depth = 0;
    TToken m_tok;
};

bool IsTextual(const TReportValue &v)
{
    return v.Kind == TReportValue::Text;
}

// The value as a number; a text that is no number is reported and counts as 0.
double Number(const TReportValue &v, TExprContext &ctx)
{
    bool ok = true;
    const double n = v.ToNumber(&ok);
    if (!ok)
        ctx.Problem(QStringLiteral("Der Text \"%1\" ist keine Zahl.").arg(v.Str));
    return n;
}

// Halves away from zero, at up to ten decimals.
double RoundTo(double value, int decimals)
{
    // Decimals outside 0 to 10 are moved to the nearer bound, so rounding 1234 to -2 decimals
    // leaves 1234. Halves go away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
    const long double scale = std::pow(10.0L, qBound(0, decimals, 10));
    return double(std::round(static_cast<long double>(value) * scale) / scale);
}

int Compare(const TReportValue &a, const TReportValue &b)
{
    // One text is enough to compare both sides as displayed text, ignoring case. The number 10 is
    // then smaller than the text "9", since "1" comes before "9". Numbers, dates and truth values
    // compare by their numeric value.
    if (IsTextual(a) || IsTextual(b)) {
        return a.ToDisplay().compare(b.ToDisplay(), Qt::CaseInsensitive);
    }
    const double x = a.ToNumber(), y = b.ToNumber();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Keeps one parsed object for each text, separately for each thread, so no lock is needed. A text
// that could not be parsed is kept as well and is not tried again on each use. Callers share the
// object and must not call Parse on it.
template <class TParsed> std::shared_ptr<TParsed> ParsedOnce(const QString &text)
{
    thread_local QHash<QString, std::shared_ptr<TParsed>> parsed;
    const auto it = parsed.constFind(text);
    if (it != parsed.constEnd())
        return *it;
    // The whole store is emptied when full. Objects still in use survive, because their holders
    // have a shared pointer of their own.
    if (parsed.size() >= 4096)
        parsed.clear();
    return *parsed.insert(text, std::make_shared<TParsed>(text));
}

} // namespace

// Walks the tree from its leaves upwards. Faults in the data do not throw here: they are reported
// through ctx.Problem or ctx.UnknownName, and a substitute value lets the rest of the expression
// go on.
TReportValue TExprNode::Evaluate(TExprContext &ctx) const
{
    switch (Type) {
    case Literal:
        return Value;
    case Name: {
        TReportValue v;
        // An unknown name counts as empty text, so a following plus joins texts and does not add.
        if (!ctx.Resolve(Text, v)) {
            ctx.UnknownName(Text);
            return TReportValue::FromText(QString());
        }
        return v;
    }
    case Negate: {
        TReportValue v = Args[0]->Evaluate(ctx);
        return TReportValue::FromNumber(-Number(v, ctx));
    }
    case Not:
        return TReportValue::FromBool(!Args[0]->Evaluate(ctx).ToBool());
    case Binary: {
        // The right side is evaluated only when the left does not decide already. "N <> 0 and 10 /
        // N > 1" therefore reports no division by zero when N is 0; OR below works likewise.
        if (Text == QLatin1String("AND"))
            return TReportValue::FromBool(Args[0]->Evaluate(ctx).ToBool()
                                          && Args[1]->Evaluate(ctx).ToBool());
        if (Text == QLatin1String("OR"))
            return TReportValue::FromBool(Args[0]->Evaluate(ctx).ToBool()
                                          || Args[1]->Evaluate(ctx).ToBool());
        const TReportValue a = Args[0]->Evaluate(ctx);
        const TReportValue b = Args[1]->Evaluate(ctx);
        if (Text == QLatin1String("+")) {
            // A text on either side turns plus into joining. Since sums group from the left, 1 + 2
            // + " Stück" adds first and gives "3 Stück".
            if (IsTextual(a) || IsTextual(b))
                return TReportValue::FromText(a.ToDisplay() + b.ToDisplay());
            // A date on the left stays a date, moved by that many days. With the date on the right
            // the sum is a plain number.
            if (a.Kind == TReportValue::Date)
                return TReportValue::FromDate(a.Num + Number(b, ctx));
            return TReportValue::FromNumber(Number(a, ctx) + Number(b, ctx));
        }
        if (Text == QLatin1String("-")) {
            // A date less a number is an earlier date. Two dates fall through to the plain
            // difference in days: the 7th less the 3rd of a month is 4.
            if (a.Kind == TReportValue::Date && b.Kind != TReportValue::Date)
                return TReportValue::FromDate(a.Num - Number(b, ctx));
            return TReportValue::FromNumber(Number(a, ctx) - Number(b, ctx));
        }
        if (Text == QLatin1String("*"))
            return TReportValue::FromNumber(Number(a, ctx) * Number(b, ctx));
        if (Text == QLatin1String("/") || Text == QLatin1String("MOD")) {
            const double x = Number(a, ctx);
            const double d = Number(b, ctx);
            // A divisor text that is no number counts as 0 and ends up here too. The result is a
            // text, so adding to it joins texts and the mark stays visible in the output.
            if (d == 0) {
                ctx.Problem(QStringLiteral("Division durch 0."));
                return TReportValue::FromText(QStringLiteral("#Fehler"));
            }
            // fmod keeps fractions and the sign of the dividend: 7.5 mod 2 is 1.5 and -7 mod 3 is
            // -1.
            return TReportValue::FromNumber(Text == QLatin1String("/") ? x / d : std::fmod(x, d));
        }
        // The six comparisons share one signed result; the return after the five tests is the
        // remaining ">=".
        const int c = Compare(a, b);
        if (Text == QLatin1String("="))
            return TReportValue::FromBool(c == 0);
        if (Text == QLatin1String("<>"))
            return TReportValue::FromBool(c != 0);
        if (Text == QLatin1String("<"))
            return TReportValue::FromBool(c < 0);
        if (Text == QLatin1String(">"))
            return TReportValue::FromBool(c > 0);
        if (Text == QLatin1String("<="))
            return TReportValue::FromBool(c <= 0);
        return TReportValue::FromBool(c >= 0);
    }
    case Call: {
        // Only the chosen branch is evaluated, so "If(N = 0, 0, 10 / N)" can guard a division.
        if (Text == QLatin1String("IF"))
            return Args[0]->Evaluate(ctx).ToBool() ? Args[1]->Evaluate(ctx)
                                                   : Args[2]->Evaluate(ctx);
        if (Text == QLatin1String("STR"))
            return TReportValue::FromText(Args[0]->Evaluate(ctx).ToDisplay());
        // Converts without the check in Number(), so a text that is no number is not reported
        // here; the same holds for PERCENT. The number of decimals is cut to a whole number.
        if (Text == QLatin1String("FORMATNUMBER"))
            return TReportValue::FromText(FormatReportNumber(
                Args[0]->Evaluate(ctx).ToNumber(), int(Args[1]->Evaluate(ctx).ToNumber())));
        if (Text == QLatin1String("FORMATDATE")) {
            const TReportValue d = Args[0]->Evaluate(ctx);
            // An empty text, as a missing date delivers, stays empty and is not formatted as a day
            // number.
            if (d.Kind == TReportValue::Text && d.Str.isEmpty())
                return TReportValue::FromText(QString());
            return TReportValue::FromText(
                FormatReportDate(d.ToNumber(), Args[1]->Evaluate(ctx).ToDisplay()));
        }
        // Appends the sign and does not multiply: Percent(19, 0) gives "19 %".
        if (Text == QLatin1String("PERCENT"))
            return TReportValue::FromText(FormatReportNumber(Args[0]->Evaluate(ctx).ToNumber(),
                                                             int(Args[1]->Evaluate(ctx).ToNumber()))
                                          + QStringLiteral(" %"));
        // The context gets the node itself and answers for it; the argument is not evaluated here.
        // This has to come before MIN and MAX, whose form with one argument is an aggregate too.
        if (IsAggregate())
            return ctx.Aggregate(*this);
        if (Text == QLatin1String("MIN") || Text == QLatin1String("MAX")) {
            // At least two arguments are present here, and each is compared as a number, with a
            // text that is none reported and taken as 0.
            double best = Number(Args[0]->Evaluate(ctx), ctx);
            for (size_t i = 1; i < Args.size(); ++i) {
                const double v = Number(Args[i]->Evaluate(ctx), ctx);
                best = Text == QLatin1String("MIN") ? qMin(best, v) : qMax(best, v);
            }
            return TReportValue::FromNumber(best);
        }
        if (Text == QLatin1String("ROUND"))
            return TReportValue::FromNumber(
                RoundTo(Number(Args[0]->Evaluate(ctx), ctx),
                        Args.size() > 1 ? int(Number(Args[1]->Evaluate(ctx), ctx)) : 0));
        if (Text == QLatin1String("LEFT"))
            return TReportValue::FromText(Args[0]->Evaluate(ctx).ToDisplay().left(
                qMax(0, int(Number(Args[1]->Evaluate(ctx), ctx)))));
        if (Text == QLatin1String("UPPER"))
            return TReportValue::FromText(UnicodeUpper(Args[0]->Evaluate(ctx).ToDisplay()));
        if (Text == QLatin1String("YEAR"))
            return TReportValue::FromNumber(
                TDateTime::fromDays(Number(Args[0]->Evaluate(ctx), ctx)).date().year());
        if (Text == QLatin1String("CONTINUED"))
            return TReportValue::FromBool(ctx.Continued());
        if (Text == QLatin1String("PAGE"))
            return TReportValue::FromNumber(ctx.Page());
        if (Text == QLatin1String("PAGES"))
            return TReportValue::FromNumber(ctx.Pages());
        if (Text == QLatin1String("TODAY"))
            return TReportValue::FromDate(TDateTime::Today().days());
        // Answered by the program, as the names of its documents are.
        if (Text == QLatin1String("LOOKUP") || Text == QLatin1String("PERSONNAME")
            || Text == QLatin1String("BRIEFANREDE")) {
            // The function's name goes first, then the arguments as displayed text.
            // Lookup("MANDANT", "M_ORT", "M_NR", 1) is passed on as Lookup;MANDANT;M_ORT;M_NR;1,
            // the form TDMDruck::L15ExtFct splits.
            QStringList items {Text == QLatin1String("LOOKUP") ? QStringLiteral("Lookup")
                                   : Text == QLatin1String("PERSONNAME")
                                   ? QStringLiteral("PersonName")
                                   : QStringLiteral("Briefanrede")};
            for (const auto &a : Args)
                items << a->Evaluate(ctx).ToDisplay();
            return ctx.External(JoinFunctionParameters(items));
        }
        return {};
    }
    }
    return {};
}

// Lists names from left to right, repeats included. Both branches of an IF and the arguments of
// aggregates are covered, although an evaluation may use only some of them.
void TExprNode::CollectNames(QStringList &names) const
{
    if (Type == Name)
        names << Text;
    for (const auto &a : Args)
        a->CollectNames(names);
}

bool TExprNode::IsAggregate() const
{
    if (Type != Call)
        return false;
    // "Max(Preis)" runs over the records, while "Max(A, B)" compares two values of the current
    // one.
    if (Text == QLatin1String("MIN") || Text == QLatin1String("MAX"))
        return Args.size() == 1;
    return Text == QLatin1String("SUM") || Text == QLatin1String("COUNT")
        || Text == QLatin1String("AVG") || Text == QLatin1String("PAGESUM");
}

void TExprNode::CollectAggregates(QList<const TExprNode *> &calls) const
{
    if (IsAggregate()) {
        // Stops at the outermost aggregate, so one nested inside another is not listed. The
        // pointers lead into the tree and are valid only as long as it exists.
        calls << this;
        return;
    }
    for (const auto &a : Args)
        a->CollectAggregates(calls);
}

bool TExpression::Parse(const QString &text)
{
    // Clears the former result first, so that a failed parse leaves no old tree behind. An empty
    // text is valid and has no tree.
    m_text = text;
    m_error.clear();
    m_root.reset();
    if (text.trimmed().isEmpty())
        return true;
    // Long chains of operators make deep trees; a bound on the length keeps evaluation safe.
    if (text.size() > 10000) {
        m_error = QStringLiteral(
            "Ausdruck kann nicht gelesen werden: er ist länger als 10000 Zeichen.");
        return false;
    }
    try {
        TParser parser(text);
        // Assigned only when the whole text was read; after an error m_root stays null, which
        // Evaluate relies on.
        m_root = parser.ParseAll();
        return true;
    } catch (const QString &error) {
        m_error = QStringLiteral("Ausdruck \"%1\" kann nicht gelesen werden: %2").arg(text, error);
        return false;
    }
}

TReportValue TExpression::Evaluate(TExprContext &ctx) const
{
    // There is no tree for two reasons, and the message tells them apart: an empty expression
    // gives empty text, a broken one shows "#Fehler".
    if (!m_root)
        return TReportValue::FromText(m_error.isEmpty() ? QString() : QStringLiteral("#Fehler"));
    return m_root->Evaluate(ctx);
}

// "Seite {Page()} von {Pages()}" becomes four parts: text, expression, text, expression. A closing
// brace outside an expression is ordinary text.
bool TTextTemplate::Parse(const QString &text)
{
    m_parts.clear();
    m_error.clear();
    QString literal;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        // Tested before the single brace: "{{" puts one brace into the text and opens no
        // expression.
        if (c == QLatin1Char('{') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('{')) {
            literal += c;
            i += 2;
            continue;
        }
        if (c != QLatin1Char('{')) {
            literal += c;
            ++i;
            continue;
        }
        // The expression runs to the next closing brace outside a quoted text.
        int j = i + 1;
        // A brace inside quotes does not end the expression, as in {If(A = "}", 1, 2)}. A doubled
        // quote flips the state twice and so leaves it as it was.
        bool quoted = false;
        while (j < text.size() && (quoted || text.at(j) != QLatin1Char('}'))) {
            if (text.at(j) == QLatin1Char('"'))
                quoted = !quoted;
            ++j;
        }
        if (j >= text.size()) {
            m_error = QStringLiteral("Ausdruck in \"%1\" ohne schließende Klammer \"}\"").arg(text);
            // Without a closing brace the rest, brace included, stays as literal text, so the
            // output shows it as typed.
            literal += text.mid(i);
            break;
        }
        if (!literal.isEmpty())
            m_parts.append({literal, TExpression(), false});
        literal.clear();
        TPart part;
        part.IsExpr = true;
        // Only the first error is kept. The broken part is added all the same and prints
        // "#Fehler", while the parts around it still print, even though Parse returns false.
        if (!part.Expr.Parse(text.mid(i + 1, j - i - 1)) && m_error.isEmpty())
            m_error = part.Expr.Error();
        m_parts.append(part);
        i = j + 1;
    }
    if (!literal.isEmpty())
        m_parts.append({literal, TExpression(), false});
    return m_error.isEmpty();
}

QString TTextTemplate::Evaluate(TExprContext &ctx) const
{
    return Evaluate(ctx, QString());
}

QString TTextTemplate::Evaluate(TExprContext &ctx, const QString &numberFormat) const
{
    QString out;
    for (const TPart &p : m_parts) {
        if (!p.IsExpr) {
            out += p.Literal;
            continue;
        }
        const TReportValue v = p.Expr.Evaluate(ctx);
        QString formatted;
        // The format touches only results that are still numbers. A text, such as one from
        // FormatNumber, keeps its form, and a pattern that cannot be applied falls back to the
        // usual display.
        if (v.Kind == TReportValue::Number && !numberFormat.isEmpty()
            && FormatReportPattern(v.Num, numberFormat, formatted))
            out += formatted;
        else
            out += v.ToDisplay();
    }
    return out;
}

void TTextTemplate::CollectNames(QStringList &names) const
{
    for (const TPart &p : m_parts)
        if (p.IsExpr && p.Expr.Root())
            p.Expr.Root()->CollectNames(names);
}

void TTextTemplate::CollectAggregates(QList<const TExprNode *> &calls) const
{
    for (const TPart &p : m_parts)
        if (p.IsExpr && p.Expr.Root())
            p.Expr.Root()->CollectAggregates(calls);
}

QString JoinFunctionParameters(const QStringList &items)
{
    QStringList out;
    for (const QString &item : items) {
        // Quotes only where a separator or a quote would confuse the splitting: a;b becomes "a;b",
        // and 5" becomes "5""". Empty items stay as empty places between separators, so later
        // arguments keep their positions.
        if (item.contains(QLatin1Char(';')) || item.contains(QLatin1Char('"'))) {
            QString q = item;
            q.replace(QLatin1String("\""), QLatin1String("\"\""));
            out << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            out << item;
        }
    }
    return out.join(QLatin1Char(';'));
}

std::shared_ptr<TTextTemplate> KeptTemplate(const QString &text)
{
    return ParsedOnce<TTextTemplate>(text);
}

std::shared_ptr<TExpression> KeptExpression(const QString &text)
{
    return ParsedOnce<TExpression>(text);
}
