/*
 * Checks the data set buttons, alone and inside a navigator, against a fake data set instead of a
 * database. A test changes the fake's state or clicks a button; the fake emits StateChanged or
 * DataChanged, and the buttons work out anew whether they are enabled. The recorded calls show
 * which action a click led to. Messages go to the shared TTestEnvironment, where the answer to the
 * delete question is queued beforehand.
 */
#include "common/testdb.h"
#include "foundation/ui/controls/qsdbnavigator.h"
#include "foundation/ui/forms/formroutines.h"

#include <QTest>
#include <QToolButton>

namespace {

// A data set whose state the test sets directly; it records the actions performed on it.
class TFakeDataSet : public TQSDataSet
{
public:
    TDataSetState state = dsBrowse;
    int rows = 3;
    int row = 0;
    bool canModify = true;
    QStringList calls;

    // All four values are in place before the first signal, so a listener never sees the new state
    // with the old row count. The call is not recorded, as it stands for a change from outside.
    void Set(TDataSetState s, int rowCount, int current, bool modifiable)
    {
        state = s;
        rows = rowCount;
        row = current;
        canModify = modifiable;
        emit StateChanged();
        emit DataChanged();
    }

    TDataSetState State() const override { return state; }
    // An empty set is at its beginning and its end at once, whatever row holds. With three rows,
    // Bof is true at row 0 and Eof at row 2.
    bool Bof() const override { return rows == 0 || row == 0; }
    bool Eof() const override { return rows == 0 || row == rows - 1; }
    bool IsEmpty() const override { return rows == 0; }
    bool CanModify() const override { return canModify; }
    QAbstractItemModel *Model() const override { return nullptr; }
    int CurrentRow() const override { return row; }
    bool SetCurrentRow(int to) override
    {
        Move(QStringLiteral("SetCurrentRow"), to);
        return true;
    }

    void First() override { Move(QStringLiteral("First"), 0); }
    void Prior() override { Move(QStringLiteral("Prior"), row - 1); }
    void Next() override { Move(QStringLiteral("Next"), row + 1); }
    void Last() override { Move(QStringLiteral("Last"), rows - 1); }
    // Only the state changes here; the row count stays as it was, so a test that inserts checks
    // the state and not the rows.
    void Insert() override { Switch(QStringLiteral("Insert"), dsInsert); }
    void Edit() override { Switch(QStringLiteral("Edit"), dsEdit); }
    bool Post() override
    {
        Switch(QStringLiteral("Post"), dsBrowse);
        return true;
    }
    void Cancel() override { Switch(QStringLiteral("Cancel"), dsBrowse); }
    void Delete() override
    {
        // The row index is left as it is and only the count falls; listeners learn of it through
        // DataChanged.
        calls << QStringLiteral("Delete");
        --rows;
        emit DataChanged();
    }
    void Refresh() override { calls << QStringLiteral("Refresh"); }

private:
    // Shared by all the row movements: the call is noted and the row set before the signal, so
    // listeners already read the new position. The target is taken as given, without a range
    // check.
    void Move(const QString &call, int to)
    {
        calls << call;
        row = to;
        emit DataChanged();
    }
    // Counterpart of Move for changes of state. It emits StateChanged only, since the position
    // stays the same.
    void Switch(const QString &call, TDataSetState to)
    {
        calls << call;
        state = to;
        emit StateChanged();
    }
};

} // namespace

// QFETCH and addColumn carry values in QVariant, so both types must be known to the meta type
// system. The declarations belong at global scope and before their first use.
Q_DECLARE_METATYPE(TNavigateBtn)
Q_DECLARE_METATYPE(TQSDataSet::TDataSetState)

class TestQSDBNavigator : public QObject
{
    Q_OBJECT

    TTestEnvironment m_env;

private slots:
    // Qt Test calls init before every test function and every data row. The environment is shared
    // by all of them, so without this a test would also find the messages of earlier ones.
    void init() { m_env.Msgs().Clear(); }

    void enabledByDataSetState_data()
    {
        QTest::addColumn<TNavigateBtn>("kind");
        QTest::addColumn<TQSDataSet::TDataSetState>("state");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("canModify");
        QTest::addColumn<bool>("enabled");
        const auto browse = TQSDataSet::dsBrowse, edit = TQSDataSet::dsEdit,
                   insert = TQSDataSet::dsInsert, closed = TQSDataSet::dsInactive;
        QTest::newRow("first at the first row") << nbFirst << browse << 3 << 0 << true << false;
        QTest::newRow("prior in the middle") << nbPrior << browse << 3 << 1 << true << true;
        QTest::newRow("next at the last row") << nbNext << browse << 3 << 2 << true << false;
        // The set is read-only here and the button still enabled: moving between rows does not
        // depend on CanModify.
        QTest::newRow("last in the middle") << nbLast << browse << 3 << 1 << false << true;
        // Row 1 of 3 would allow a next row, so only the closed state can disable the button.
        QTest::newRow("next in a closed set") << nbNext << closed << 3 << 1 << true << false;
        // With a single row Bof and Eof are both true, but deleting asks only for a row that may
        // be modified.
        QTest::newRow("delete with one row") << nbDelete << browse << 1 << 0 << true << true;
        QTest::newRow("delete on an empty set") << nbDelete << browse << 0 << 0 << true << false;
        QTest::newRow("delete on a read-only set")
            << nbDelete << browse << 3 << 1 << false << false;
        QTest::newRow("insert") << nbInsert << browse << 0 << 0 << true << true;
        QTest::newRow("insert on a read-only set")
            << nbInsert << browse << 3 << 0 << false << false;
        QTest::newRow("refresh while editing") << nbRefresh << edit << 3 << 0 << true << true;
        QTest::newRow("edit while browsing") << nbEdit << browse << 3 << 0 << true << true;
        QTest::newRow("edit while editing") << nbEdit << edit << 3 << 0 << true << false;
        QTest::newRow("post while browsing") << nbPost << browse << 3 << 0 << true << false;
        QTest::newRow("post while editing") << nbPost << edit << 3 << 0 << true << true;
        QTest::newRow("cancel while inserting") << nbCancel << insert << 3 << 0 << true << true;
        // The edit state alone would enable cancel, so this row shows that a set which cannot be
        // modified overrules it.
        QTest::newRow("cancel on a read-only set") << nbCancel << edit << 3 << 0 << false << false;
    }
    void enabledByDataSetState()
    {
        QFETCH(TNavigateBtn, kind);
        QFETCH(TQSDataSet::TDataSetState, state);
        QFETCH(int, rows);
        QFETCH(int, row);
        QFETCH(bool, canModify);
        QFETCH(bool, enabled);
        // The data set is declared before the widgets and so outlives them when the function ends.
        TFakeDataSet data;
        TQSDBBitBtn button(kind);
        TQSDBNavigator navigator;
        button.SetDataSet(&data);
        navigator.SetDataSet(&data);
        // Sent after both widgets are connected, so the new state has to reach them through the
        // signals.
        data.Set(state, rows, row, canModify);
        QCOMPARE(button.isEnabled(), enabled);
        QCOMPARE(button.DBEnabled(), enabled);
        QCOMPARE(navigator.Button(kind)->isEnabled(), enabled);
    }

    void withoutDataSet_onlyUpdateActionsStayEnabled()
    {
        // Moving to the next row needs a data set, applying updates does not. In the navigator
        // that button is hidden unless it is asked for.
        TQSDBBitBtn next(nbNext), apply(nbApplyUpdates);
        QVERIFY(!next.isEnabled());
        QVERIFY(apply.isEnabled());
        TQSDBNavigator navigator;
        QVERIFY(!navigator.Button(nbFirst)->isEnabled());
        QVERIFY(navigator.Button(nbApplyUpdates)->isHidden());
    }

    void buttonEnabledFalse_keepsButtonDisabled()
    {
        TFakeDataSet data;
        TQSDBBitBtn edit(nbEdit);
        edit.SetDataSet(&data);
        QVERIFY(edit.isEnabled());
        edit.SetButtonEnabled(false);
        QVERIFY(!edit.isEnabled());
        // At row 2 of 5 the data set would allow editing, and DBEnabled says so. The widget stays
        // disabled because both conditions must hold: the data set's and the one set by
        // SetButtonEnabled.
        data.Set(TQSDataSet::dsBrowse, 5, 2, true);
        QVERIFY(!edit.isEnabled());
        QVERIFY(edit.DBEnabled());
        // Lifting the block takes effect at once, with no further signal from the data set.
        edit.SetButtonEnabled(true);
        QVERIFY(edit.isEnabled());
    }

    void clicks_performActionAndSwitchButtons()
    {
        TFakeDataSet data;
        TQSDBBitBtn edit(nbEdit), post(nbPost), next(nbNext);
        for (TQSDBBitBtn *b : {&edit, &post, &next})
            b->SetDataSet(&data);
        QVERIFY(!post.isEnabled());
        // The click calls Edit on the fake, whose StateChanged then turns edit off and post on.
        // Posting reverses both.
        QTest::mouseClick(&edit, Qt::LeftButton);
        QCOMPARE(data.calls, QStringList {QStringLiteral("Edit")});
        QVERIFY(!edit.isEnabled());
        QVERIFY(post.isEnabled());
        QTest::mouseClick(&post, Qt::LeftButton);
        QVERIFY(edit.isEnabled());
        QVERIFY(!post.isEnabled());
        // From row 0 two clicks lead to row 2, the last of three, where Eof disables the button.
        QTest::mouseClick(&next, Qt::LeftButton);
        QTest::mouseClick(&next, Qt::LeftButton);
        QCOMPARE(data.row, 2);
        QVERIFY(!next.isEnabled()); // at the last row
    }

    // "Bearbeiten" on a table without rows begins a new row, as the dataset's edit does.
    void edit_onEmptyTableBeginsNewRow()
    {
        TFakeDataSet data;
        // Set up before the buttons are attached, so they have to read the present state in
        // SetDataSet instead of waiting for a signal.
        data.Set(TQSDataSet::dsBrowse, 0, -1, true);
        TQSDBBitBtn edit(nbEdit), post(nbPost);
        edit.SetDataSet(&data);
        post.SetDataSet(&data);
        QVERIFY(edit.isEnabled());
        QTest::mouseClick(&edit, Qt::LeftButton);
        QCOMPARE(data.calls, QStringList {QStringLiteral("Insert")});
        QCOMPARE(data.State(), TQSDataSet::dsInsert);
        QVERIFY(post.isEnabled());
    }

    void navigator_performsActionThenReportsClick()
    {
        TFakeDataSet data;
        TQSDBNavigator navigator;
        navigator.SetDataSet(&data);
        QList<TNavigateBtn> clicked;
        // A failing QCOMPARE inside the lambda leaves only the lambda. The button is then not
        // appended, and the comparison of the clicked list below fails too.
        connect(&navigator, &TQSDBNavigator::Clicked, this, [&](TNavigateBtn b) {
            QCOMPARE(data.calls.size(), 1); // the action ran first
            clicked << b;
        });
        QTest::mouseClick(navigator.Button(nbLast), Qt::LeftButton);
        QCOMPARE(data.calls, QStringList {QStringLiteral("Last")});
        QCOMPARE(clicked, QList<TNavigateBtn> {nbLast});
        // Last moved the fake to row 2 of 3, so the way forward is closed and the way back is
        // open.
        QVERIFY(!navigator.Button(nbLast)->isEnabled());
        QVERIFY(navigator.Button(nbFirst)->isEnabled());
    }

    void delete_asksFirstAndRunsHandlerEitherWay_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("confirmed") << true << int(mrOk) << true;
        QTest::newRow("refused") << true << int(mrCancel) << false;
        // Without a question no answer is queued, so mrNone merely fills the column.
        QTest::newRow("without question") << false << int(mrNone) << true;
    }
    void delete_asksFirstAndRunsHandlerEitherWay()
    {
        QFETCH(bool, confirm);
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        TFakeDataSet data;
        TQSDBBitBtn button(nbDelete);
        button.SetDataSet(&data);
        button.SetConfirmDelete(confirm);
        int handled = 0;
        connect(&button, &QPushButton::clicked, this, [&] { ++handled; });
        // The click returns only after the question has been answered, so the answer must be
        // waiting before it.
        if (confirm)
            m_env.Msgs().QueueAnswer(answer);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(data.calls.contains(QStringLiteral("Delete")), deleted);
        // The clicked handler runs once in every case, even when the user refuses and nothing is
        // deleted.
        QCOMPARE(handled, 1);
        if (confirm) {
            QCOMPARE(m_env.Msgs().Texts(), QStringList {QStringLiteral("Datensatz löschen?")});
            QCOMPARE(m_env.Msgs().Requests().first().DlgType, mtConfirmation);
            QCOMPARE(m_env.Msgs().Requests().first().Buttons, int(mbOK | mbCancel));
        } else {
            QVERIFY(m_env.Msgs().Texts().isEmpty());
        }
    }

    void caption_followsActionUnlessChosen()
    {
        TQSDBBitBtn button(nbCancel);
        QCOMPARE(button.text(), QStringLiteral("Abbrechen"));
        QCOMPARE(button.toolTip(), QStringLiteral("Bearbeiten abbrechen"));
        QVERIFY(!button.icon().isNull());

        // While nobody has chosen a text, caption and tool tip change with the kind.
        button.SetButtonKind(nbInsert);
        QCOMPARE(button.text(), QStringLiteral("Einfügen"));
        QCOMPARE(button.toolTip(), QStringLiteral("Datensatz einfügen"));

        button.SetButtonKind(nbCancel);
        // A text set by hand is kept from here on, through a change of style and a change of kind.
        button.setText(QStringLiteral("Verwerfen"));
        button.SetButtonStyle(bsColor2);
        QCOMPARE(button.text(), QStringLiteral("Verwerfen"));
        button.SetButtonKind(nbPost);
        QCOMPARE(button.text(), QStringLiteral("Verwerfen"));

        TQSDBBitBtn custom;
        // With the custom style even an empty picture counts as chosen: the change of kind brings
        // back neither the standard text nor an icon.
        custom.SetButtonStyle(bsCustom);
        custom.setText(QStringLiteral("Eigen"));
        custom.setIcon(QIcon());
        custom.SetButtonKind(nbDelete);
        QCOMPARE(custom.text(), QStringLiteral("Eigen"));
        QVERIFY(custom.icon().isNull());
    }

    void alignLeft_putsPictureInFixedSlot()
    {
        TQSDBBitBtn button(nbPost);
        QCOMPARE(GlyphLayout(&button), (TGlyphLayout {-1, 4}));
        button.SetButtonAlign(alLeft);
        QCOMPARE(GlyphLayout(&button), (TGlyphLayout {8, 4})); // a 16-pixel picture fills its slot
        button.resize(120, 26);
        // Grabbing makes the button paint itself at this size, so the left-aligned drawing code is
        // run as well.
        QVERIFY(!button.grab().isNull());
        // Going back to the standard alignment has to restore the first layout completely.
        button.SetButtonAlign(alStandard);
        QCOMPARE(GlyphLayout(&button), (TGlyphLayout {-1, 4}));
    }

    void removedDataSet_isForgotten()
    {
        // Created on the heap so that the test can delete it while button and navigator still
        // refer to it.
        auto *data = new TFakeDataSet;
        TQSDBBitBtn button(nbNext);
        TQSDBNavigator navigator;
        button.SetDataSet(data);
        navigator.SetDataSet(data);
        QVERIFY(button.isEnabled());
        delete data;
        // The button may react only when events are processed, so the check is retried. After
        // that, both widgets must report no data set.
        QTRY_VERIFY(!button.isEnabled());
        QVERIFY(!button.DataSet());
        QVERIFY(!navigator.DataSet());
        QVERIFY(!navigator.Button(nbNext)->isEnabled());
        QTest::mouseClick(&button, Qt::LeftButton); // nothing to act on
    }
};

QTEST_MAIN(TestQSDBNavigator)
#include "tst_qsdbnavigator.moc"
