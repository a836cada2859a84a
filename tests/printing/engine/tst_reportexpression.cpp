/*
 * Checks the report expression engine through its public calls: text is parsed into a TExpression
 * or TTextTemplate, evaluated against a context, and the display text is compared with a German
 * expected string. TContext plays the running report: it answers names, page numbers and external
 * lookups, and records what the engine reports back. Most tests are table driven, with a _data
 * slot supplying rows to the slot of the same name. Parsing comes first and is checked with Ok(),
 * so a syntax error is told apart from a wrong result. The last large test compares number
 * formatting with QLocale over many generated values.
 */
#include "printing/engine/expression.h"

#include <QLocale>
#include <QTest>

namespace {

// Names and functions as a report sees them during a run.
class TContext : public TExprContext
{
public:
    // The name is lowered before comparing, so the literals below must be written in lower case or
    // they can never match. An unmatched name returns false and leaves value untouched; the engine
    // then reports it through UnknownName().
    bool Resolve(const QString &name, TReportValue &value) override
    {
        const QString n = name.toLower();
        if (n == QLatin1String("kunde.name"))
            value = TReportValue::FromText(QStringLiteral("Müller"));
        else if (n == QLatin1String("rech.betrag"))
            value = TReportValue::FromNumber(1234.5);
        else if (n == QLatin1String("rech.datum"))
            value = TReportValue::FromDate(46000); // 2025-12-09
        else if (n == QLatin1String("rech.uhrzeit"))
            // The spring night the clocks skip an hour: 02:30 has no local moment.
            value = TReportValue::FromDate(
                TDateTime::fromDate(QDate(2026, 3, 29), QTime(2, 30)).days());
        else if (n == QLatin1String("rech.bezahlt"))
            value = TReportValue::FromBool(true);
        else if (n == QLatin1String("knd.kndtext.late check-in"))
            value = TReportValue::FromText(QStringLiteral("nach 22 Uhr"));
        else if (n == QLatin1String("x"))
            value = TReportValue::FromNumber(X);
        else
            return false;
        return true;
    }
    void UnknownName(const QString &name) override { Unknown << name; }
    void Problem(const QString &text) override { Problems << text; }
    // Page and page count differ, so an expression that mixed up the two would show.
    int Page() override { return 2; }
    int Pages() override { return 5; }
    // Stands in for the report's lookup: it keeps the parameter string exactly as the engine built
    // it and returns a fixed text, so tests can check both the call and the way its result is
    // passed on.
    TReportValue External(const QString &parameters) override
    {
        Calls << parameters;
        return TReportValue::FromText(QStringLiteral("gefunden"));
    }
    // The three lists grow with each evaluation and are not cleared. Tests compare them whole, so
    // each one needs a fresh context.
    QStringList Unknown;
    QStringList Calls;
    QStringList Problems;
    // Value behind the name x. Set it before Evaluate(), because Resolve() reads it at that
    // moment.
    double X = 0;
};

} // namespace

// Qt Test runs the private slots and calls a test once for each row of its _data slot. No state is
// kept in the class; each test builds its own TContext.
class TestReportExpression : public QObject
{
    Q_OBJECT
private slots:
    void evaluate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << "\"Herr \" + Kunde.Name"
                              << "Herr Müller";
        QTest::newRow("names ignore case") << "KUNDE.NAME"
                                           << "Müller";
        // 1234.5 * 2 - 9 = 2460: a plain number is displayed without a group separator and without
        // empty decimals.
        QTest::newRow("arithmetic") << "Rech.Betrag * 2 - 9"
                                    << "2460";
        QTest::newRow("precedence") << "1 + 2 * 3"
                                    << "7";
        QTest::newRow("number format") << "FormatNumber(Rech.Betrag, 2)"
                                       << "1.234,50";
        QTest::newRow("date format") << "FormatDate(Rech.Datum, \"dd.MM.yyyy\")"
                                     << "09.12.2025";
        QTest::newRow("date default") << "Rech.Datum"
                                      << "09.12.2025";
        // The time must come back as stored in the day number. A path through local time would
        // have to move 02:30, as that moment does not exist in a zone that skips this hour.
        QTest::newRow("time in the clock change") << "FormatDate(Rech.Uhrzeit, \"dd.MM.yyyy hh:mm\")"
                                                  << "29.03.2026 02:30";
        QTest::newRow("time in the clock change, default") << "Rech.Uhrzeit"
                                                           << "29.03.2026 02:30";
        // Percent() does not multiply by 100: 12.345 is already the percentage and is merely
        // rounded to one place.
        QTest::newRow("percent") << "Percent(12.345, 1)"
                                 << "12,3 %";
        QTest::newRow("condition true") << "If(Rech.Betrag > 1000, \"groß\", \"klein\")"
                                        << "groß";
        QTest::newRow("condition and not")
            << "If(Rech.Bezahlt and not (Rech.Betrag < 0), \"ja\", \"nein\")"
            << "ja";
        // Case folding has to cover the umlaut too, not just ASCII letters.
        QTest::newRow("text comparison ignores case")
            << "If(Kunde.Name = \"MÜLLER\", \"gleich\", \"anders\")"
            << "gleich";
        QTest::newRow("page numbers") << "\"Seite \" + Str(Page()) + \" von \" + Str(Pages())"
                                      << "Seite 2 von 5";
        QTest::newRow("boolean") << "Rech.Bezahlt"
                                 << "Ja";
        // A doubled quote inside a text stands for one quote: the expression "a""b" yields a"b.
        QTest::newRow("quote in text") << "\"a\"\"b\""
                                       << "a\"b";
        // An unresolved name does not make the evaluation fail; it joins the text as nothing,
        // leaving just the two brackets.
        QTest::newRow("unknown name is empty") << "\"[\" + Gibt.Es.Nicht + \"]\""
                                               << "[]";
        // Without the brackets, the blank would end the name and the hyphen would read as a minus.
        QTest::newRow("a name in brackets holds blanks and signs")
            << "\"Ankunft \" + [KND.KNDTEXT.Late Check-In]"
            << "Ankunft nach 22 Uhr";
        // Brackets force a name even where the word is a function. The context does not know a
        // name "If", so the result is empty, and no argument list is demanded.
        QTest::newRow("a name in brackets is no function") << "[If]"
                                                         << "";
        QTest::newRow("empty expression") << ""
                                          << "";
    }
    void evaluate()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        TExpression e(text);
        QVERIFY2(e.Ok(), qPrintable(e.Error()));
        TContext ctx;
        QCOMPARE(e.Evaluate(ctx).ToDisplay(), expected);
    }

    // The third column holds the one message expected in TContext::Problems; an empty string means
    // that no problem may be reported.
    void functionsTheListsUse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("problem");
        // Rounding half to even would give 2 here, and -2 in the next row.
        QTest::newRow("round half away from zero") << "Round(2.5)"
                                                   << "3"
                                                   << "";
        QTest::newRow("round negative half") << "Round(-2.5)"
                                             << "-3"
                                             << "";
        // 1234.5 / 7 is 176.357..., so two places give 176,36.
        QTest::newRow("round to places") << "Round(Rech.Betrag / 7, 2)"
                                         << "176,36"
                                         << "";
        QTest::newRow("occupancy rate") << "Round(17 / 31 * 100, 1)"
                                        << "54,8"
                                        << "";
        QTest::newRow("min of values") << "Min(3, Rech.Betrag, -1)"
                                       << "-1"
                                       << "";
        QTest::newRow("max of values") << "Max(3, 7.5)"
                                       << "7,5"
                                       << "";
        QTest::newRow("left") << "Left(Kunde.Name, 3)"
                              << "Mül"
                              << "";
        QTest::newRow("left longer than text") << "Left(\"ab\", 5)"
                                               << "ab"
                                               << "";
        QTest::newRow("upper") << "Upper(Kunde.Name)"
                               << "MÜLLER"
                               << "";
        QTest::newRow("year of a date") << "If(Year(Rech.Datum) = 2025, \"ja\", \"nein\")"
                                        << "ja"
                                        << "";
        QTest::newRow("remainder") << "17 mod 7"
                                   << "3"
                                   << "";
        QTest::newRow("weekend by remainder") << "If(13 mod 7 >= 5, \"WE\", \"\")"
                                              << "WE"
                                              << "";
        // mod shares its rank with * and groups from the left: 7 mod 4 = 3, 3 * 2 = 6, 1 + 6 = 7.
        // If * bound tighter, 7 mod 8 = 7 would lead to 8.
        QTest::newRow("mod binds like times") << "1 + 7 mod 4 * 2"
                                              << "7"
                                              << "";
        // This parses without error; the failure arises during evaluation, giving both the error
        // text as result and a message in Problems.
        QTest::newRow("division by zero") << "5 / 0"
                                          << "#Fehler"
                                          << "Division durch 0.";
        QTest::newRow("remainder by zero") << "5 mod 0"
                                           << "#Fehler"
                                           << "Division durch 0.";
        // Unlike a division by zero, this does not spoil the result: the text counts as 0 and the
        // calculation goes on, but a problem is reported.
        QTest::newRow("text where a number belongs") << "Kunde.Name * 2"
                                                     << "0"
                                                     << "Der Text \"Müller\" ist keine Zahl.";
        // An empty value counts as 0 silently, whereas a non-numeric text such as the one above
        // leaves a message.
        QTest::newRow("empty text counts as 0") << "Gibt.Es.Nicht + 0"
                                                << "0"
                                                << "";
        // Text is read with the German decimal comma: "12,5" becomes 12.5, and doubled gives 25.
        QTest::newRow("number text is a number") << "\"12,5\" * 2"
                                                 << "25"
                                                 << "";
    }
    void functionsTheListsUse()
    {
        QFETCH(QString, text);
        QFETCH(QString, problem);
        TContext ctx;
        TExpression e(text);
        QVERIFY2(e.Ok(), qPrintable(e.Error()));
        // QTEST fetches the "expected" column itself, which is why there is no QFETCH for it.
        QTEST(e.Evaluate(ctx).ToDisplay(), "expected");
        // Comparing the whole list also catches a message reported twice or one that no row
        // expects.
        QCOMPARE(ctx.Problems, problem.isEmpty() ? QStringList() : QStringList {problem});
    }

    // The name must arrive once and in its original spelling, and the known Kunde.Name must not be
    // listed.
    void unknownNamesAreReported()
    {
        TContext ctx;
        TExpression(QStringLiteral("Gibt.Es.Nicht + Kunde.Name")).Evaluate(ctx);
        QCOMPARE(ctx.Unknown, QStringList {QStringLiteral("Gibt.Es.Nicht")});
    }

    void parseErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("open bracket") << "(1 + 2";
        QTest::newRow("dangling operator") << "1 +";
        QTest::newRow("unclosed text") << "\"abc";
        // An unknown function is refused while parsing, in contrast to an unknown name, which is
        // noticed only during evaluation. A wrong argument count is a parse error as well.
        QTest::newRow("unknown function") << "Loeschen(1)";
        QTest::newRow("wrong argument count") << "If(1, 2)";
        QTest::newRow("stray character") << "1 # 2";
        QTest::newRow("name without closing bracket") << "[KND.KNDTEXT.Late Check-In";
        QTest::newRow("nested too deep") << QString(100000, QLatin1Char('(')) + QStringLiteral("1");
        // Apart from its depth this is well formed, and at 5,001 characters it is far shorter than
        // the "too long" row, so it exercises nesting by signs without any brackets. The next row
        // does the same with "not".
        QTest::newRow("negated too deep") << QString(5000, QLatin1Char('-')) + QStringLiteral("1");
        QTest::newRow("not too deep")
            << QStringLiteral("not ").repeated(1000) + QStringLiteral("1");
        // Valid and flat, but 12,001 characters long: the length alone has to cause the refusal.
        QTest::newRow("too long") << QStringLiteral("1+").repeated(6000) + QStringLiteral("1");
    }
    // An expression that failed to parse may still be evaluated; it must then display the error
    // text.
    void parseErrors()
    {
        QFETCH(QString, text);
        TExpression e(text);
        QVERIFY(!e.Ok());
        QVERIFY(e.Error().contains(QStringLiteral("kann nicht gelesen werden")));
        TContext ctx;
        QCOMPARE(e.Evaluate(ctx).ToDisplay(), QStringLiteral("#Fehler"));
    }

    void lookupGoesToTheReportFunction()
    {
        TContext ctx;
        TExpression e(QStringLiteral("Lookup(\"KND\", \"KND_NAME1\", \"KND_NR\", \"a;b\")"));
        QVERIFY2(e.Ok(), qPrintable(e.Error()));
        QCOMPARE(e.Evaluate(ctx).ToDisplay(), QStringLiteral("gefunden"));
        // The engine passes the function name and its arguments as one string joined by
        // semicolons. An argument that itself contains a semicolon is put in quotes, so "a;b"
        // stays one parameter.
        QCOMPARE(ctx.Calls, QStringList {QStringLiteral("Lookup;KND;KND_NAME1;KND_NR;\"a;b\"")});
    }

    // Crosses six template forms with five values. Grouping may appear just where FormatNumber is
    // asked for decimals: 1301 stays 1301 with 0 places but becomes 1.301,00 with 2.
    void numbersAreGroupedOnlyWhereAFormatAsks_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("expected");
        // room, invoice number, year, an amount, a negative number
        const double values[] = {1301, 20250123, 2025, 1234.5, -1301};
        // Each expected[i] belongs to values[i]. Adding a value means extending every row, the
        // array size and the loop bound of 5 together.
        const struct
        {
            const char *form;
            const char *expected[5];
        } forms[] = {
            {"{x}", {"1301", "20250123", "2025", "1234,5", "-1301"}},
            {"{Str(x)}", {"1301", "20250123", "2025", "1234,5", "-1301"}},
            {"{FormatNumber(x, 0)}", {"1301", "20250123", "2025", "1235", "-1301"}},
            {"{FormatNumber(x, 2)}",
             {"1.301,00", "20.250.123,00", "2.025,00", "1.234,50", "-1.301,00"}},
            {"Zimmer {x}",
             {"Zimmer 1301", "Zimmer 20250123", "Zimmer 2025", "Zimmer 1234,5", "Zimmer -1301"}},
            {"{\"Nr. \" + x}", {"Nr. 1301", "Nr. 20250123", "Nr. 2025", "Nr. 1234,5", "Nr. -1301"}},
        };
        for (const auto &f : forms)
            for (int i = 0; i < 5; ++i)
                QTest::addRow("%s with %g", f.form, values[i])
                    << values[i] << QString::fromUtf8(f.form) << QString::fromUtf8(f.expected[i]);
    }
    void numbersAreGroupedOnlyWhereAFormatAsks()
    {
        QFETCH(double, value);
        QFETCH(QString, form);
        TContext ctx;
        ctx.X = value;
        const TTextTemplate t(form);
        QVERIFY2(t.Ok(), qPrintable(t.Error()));
        QTEST(t.Evaluate(ctx), "expected");
    }

    // The number form a field carries applies to the numbers among its expressions; texts
    // and dates stay as they are, and a form the engine does not know is none.
    void aFieldsNumberFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("form");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        // clang-format off
        QTest::newRow("amount") << "{x}" << "#,##0.00" << 1234.5 << "1.234,50";
        QTest::newRow("amount, millions") << "{x}" << "#,##0.00" << 1234567.891 << "1.234.567,89";
        QTest::newRow("negative amount") << "{x}" << "#,##0.00" << -1234.5 << "-1.234,50";
        QTest::newRow("whole") << "{x}" << "0" << 1234.5 << "1235";
        // The pattern "#,##0" does group whole numbers, unlike FormatNumber with 0 places.
        QTest::newRow("whole, grouped") << "{x}" << "#,##0" << 1234.4 << "1.234";
        // -0.2 rounds to zero and must lose its sign, so that no "-0" is printed.
        QTest::newRow("whole, small negative") << "{x}" << "0" << -0.2 << "0";
        QTest::newRow("two places") << "{x}" << "0.00" << 1234.5 << "1234,50";
        // The form reaches the number alone; the name expression and the literal text around it
        // stay unchanged.
        QTest::newRow("beside text") << "Summe {x} EUR, {Kunde.Name}" << "#,##0.00" << 5.0 << "Summe 5,00 EUR, Müller";
        QTest::newRow("a date stays") << "{Rech.Datum}" << "#,##0.00" << 0.0 << "09.12.2025";
        QTest::newRow("no form") << "{x}" << "" << 1234.5 << "1234,5";
        // A pattern the engine does not know falls back to the plain display, as if none were
        // given.
        QTest::newRow("unknown form") << "{x}" << "0,0#" << 1234.5 << "1234,5";
        // clang-format on
    }
    void aFieldsNumberFormat()
    {
        QFETCH(QString, text);
        QFETCH(QString, form);
        QFETCH(double, value);
        TContext ctx;
        ctx.X = value;
        const TTextTemplate t(text);
        QVERIFY2(t.Ok(), qPrintable(t.Error()));
        QTEST(t.Evaluate(ctx, form), "expected");
        // Ties the pattern check to the same rows: it must accept the four known patterns and
        // reject both the empty form and "0,0#".
        QCOMPARE(IsReportPattern(form), form == u"#,##0.00" || form == u"0" || form == u"#,##0"
                                             || form == u"0.00");
    }

    // A numeric key is passed as 1301. A group separator would turn it into 1.301, which is a
    // different key text.
    void lookupGetsItsNumericKeyUngrouped()
    {
        TContext ctx;
        ctx.X = 1301;
        TExpression e(QStringLiteral("Lookup(\"OBJEKT\", \"OBJ_BEZ\", \"OBJ_NR\", x)"));
        QVERIFY2(e.Ok(), qPrintable(e.Error()));
        e.Evaluate(ctx);
        QCOMPARE(ctx.Calls, QStringList {QStringLiteral("Lookup;OBJEKT;OBJ_BEZ;OBJ_NR;1301")});
    }

    // Amounts and whole numbers print exactly as the German locale prints them: halfway
    // values, negative values rounding to zero, large and tiny ones, over many values.
    void amountsPrintAsTheGermanLocaleDoes()
    {
        // Two locales are needed because whole numbers print without separators while numbers with
        // decimals are grouped.
        const QLocale grouped(QLocale::German, QLocale::Germany);
        QLocale ungrouped = grouped;
        ungrouped.setNumberOptions(QLocale::OmitGroupSeparator);
        QList<double> values = {0, -0.0, 0.125, -0.125, 0.375, 2.5, -2.5, 0.5, 1.005, 0.285,
                                -0.001, -0.004, -0.005, 93.46, 6.54, 999.995, 1234.565,
                                1e14 + 0.5, 123456789012.345, 1e15, -1e16, 1e300, 5e-324,
                                0.045, 1.0 / 3, -2.0 / 3};
        // The fixed seed makes every run produce the same values, so a failure can be repeated.
        // The multiplication relies on unsigned overflow wrapping around.
        quint64 seed = 12345;
        for (int i = 0; i < 20000; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            // The shift leaves 44 bits, so the cast to qint64 cannot turn negative. The remainder
            // is 0 to 199,999,999, and subtracting 1e8 spreads it around zero; divided by 100,
            // that is -1,000,000.00 to 999,999.99.
            const double cents = double(qint64(seed >> 20) % 200000000) - 1e8;
            // Amounts in cents, eighths (halfway at two decimals) and arbitrary fractions.
            values << cents / 100 << cents / 8 << cents / 1000 << cents * 1.37e-3;
        }
        for (const double v : values)
            for (const int places : {0, 1, 2, 3, 6}) {
                const QString expected = (places > 0 ? grouped : ungrouped).toString(v, 'f', places);
                // The message prints the value with 17 significant digits, enough to identify the
                // exact double that failed.
                QVERIFY2(FormatReportNumber(v, places) == expected,
                         qPrintable(QStringLiteral("%1 mit %2 Stellen: %3 statt %4")
                                        .arg(v, 0, 'g', 17)
                                        .arg(places)
                                        .arg(FormatReportNumber(v, places), expected)));
            }
    }

    void templates()
    {
        TContext ctx;
        // "{{" yields a literal opening brace, and a closing brace outside an expression is
        // ordinary text, so "{{Klammer}" prints as {Klammer}.
        TTextTemplate t(QStringLiteral("Seite {Page()} von {Pages()} {{Klammer}"));
        QVERIFY(t.Ok());
        QCOMPARE(t.Evaluate(ctx), QStringLiteral("Seite 2 von 5 {Klammer}"));
        TTextTemplate broken(QStringLiteral("Kunde {Kunde.Name"));
        QVERIFY(!broken.Ok());
        // The brace inside the quoted text must not end the expression; a plain search for the
        // next "}" would cut it off in the middle of the text.
        TTextTemplate quoted(QStringLiteral("{If(1 = 1, \"}\", \"x\")}"));
        QVERIFY(quoted.Ok());
        QCOMPARE(quoted.Evaluate(ctx), QStringLiteral("}"));
    }
};

// Supplies main() with an application object and runs the test class. The moc include after it is
// required because the Q_OBJECT class is declared in this .cpp file and not in a header.
QTEST_MAIN(TestReportExpression)
#include "tst_reportexpression.moc"
