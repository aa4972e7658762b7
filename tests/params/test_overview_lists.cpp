// The overview lists built from a small table: program memory, drive memory, modified
// parameters, search results and differences; values with no list text; hexadecimal lists.
#include "params/search.h"
#include "tests/params/overview_fixture.h"

#include <QLabel>

namespace {

// The texts of the B004 list. The tests expect a stored value to pick the text whose leading
// number equals it: value 1 shows "01-Analog Input" and value 2 shows "02-Serial Motor Link".
const QStringList kSources = {QStringLiteral("00-Keypad"), QStringLiteral("01-Analog Input"),
                              QStringLiteral("02-Serial Motor Link")};

// Fixture that adds a small table and builders for the expected lines. It inherits the window,
// memo, message and log helpers that every test below reads.
class OverviewLists : public OverviewTest {
protected:
    // B004 list, B005 number, A005 number, A150 parameter reference to B005, A160 advanced.
    void SmallTable() {
        // The tests index ParamList in the order of these calls, starting at 1: [1] is B004, [2]
        // B005, [3] A005, [4] A150, [5] A160. Reordering the calls breaks every ParamList index
        // below.
        ClearTable();
        AddList('B', 4, QStringLiteral("Frequency Source"), kSources, 1);
        // The fifth argument sets how the value prints in these tests: 100 shows 60 as "60.00" and
        // 10 shows 1.5 as "1.5". A150's stored value 25 is expected to show as this record's code
        // "B005 ".
        ParamRec &upper = Add('B', 5, QStringLiteral("Frequency Upper Limit"), 60, 100, QStringLiteral("Hz"));
        upper.Tag = 24;
        upper.Page = 0;
        ParamRec &current = Add('A', 5, QStringLiteral("Motor Rated Current"), 1.5f, 10, QStringLiteral("A"));
        current.Page = 2;
        ParamRec &ref = Add('A', 150, QStringLiteral("Monitor Register"), 25);
        ref.EditType = 2;
        // A160 is listed only while OptAdvancedParameters is on, and then in the advanced style.
        Add('A', 160, QStringLiteral("Expert Gain"), 0.5f, 100).AdvancedLevel = 1;
        // A170 to A173 are each set up to fail one listing condition: hidden, no firmware set, not
        // present in mode 0, and an edit type other than a plain value or a reference. None of
        // them may appear in any expected list.
        Add('A', 170, QStringLiteral("Hidden One"), 1).Hidden = true;
        Add('A', 171, QStringLiteral("Not In Firmware"), 1).FirmwareSet = NoFirmware();
        Add('A', 172, QStringLiteral("Not In Mode"), 1).ModePresent = {false, true, true, true};
        ParamRec &other = Add('A', 173, QStringLiteral("Other Edit Type"), 1);
        other.EditType = 7;
    }
    // The long-text test spells out the line layout that LineOf is expected to give: the code,
    // then the name padded to 55 characters, then the value text.
    static QString B004(const QString &text) {
        return LineOf(QStringLiteral("B004 "), QStringLiteral("Frequency Source"), text);
    }
    static QString B005(const QString &value) {
        // The value is followed by a space and the unit, so 60 becomes "60.00 Hz".
        return LineOf(QStringLiteral("B005 "), QStringLiteral("Frequency Upper Limit"),
                      value + QStringLiteral(" Hz"));
    }
    static QString A005(const QString &value) {
        return LineOf(QStringLiteral("A005 "), QStringLiteral("Motor Rated Current"),
                      value + QStringLiteral(" A"));
    }
    // The text after the name is what the reference resolves to, not the stored number.
    static QString A150(const QString &ref) {
        return LineOf(QStringLiteral("A150 "), QStringLiteral("Monitor Register"), ref);
    }
};

TEST_F(OverviewLists, ProgramMemoryListsEachPresentParameterUnderItsGroup) {
    SmallTable();
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0);
    // The header is expected to show drive type 430 as "400V: 30 HP / 22 kW" and firmware 129 as
    // "1.29". Both are read when the window is filled, so they must be set before the call.
    DriveType = 430;
    FirmwareNo = 129;
    ShowProgramMemoryOverview();

    // Two headings and four parameters make six lines. B004's value 1 picks "01-Analog Input".
    // A160 and A170 to A173 are absent.
    EXPECT_EQ(Lines(),
              (QStringList{QStringLiteral("Basic Parameters"), B004(QStringLiteral("01-Analog Input")),
                           B005(QStringLiteral("60.00")), QStringLiteral("Advanced Parameters"),
                           A005(QStringLiteral("1.5")), A150(QStringLiteral("B005 "))}));
    TPRMVIEW1 *w = OverviewWindow();
    EXPECT_EQ(msgs.Shown, QStringList{QStringLiteral("PRMVIEW1: Active Parameters: Program Memory")});
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Active Parameters: Program Memory"));
    EXPECT_EQ(Log, QStringList{QStringLiteral("Overview activated: Active Parameters Program Memory")});
    EXPECT_EQ(w->DRVT->text(), QStringLiteral("400V: 30 HP / 22 kW"));
    EXPECT_EQ(w->DRVSOFT->text(), QStringLiteral("1.29"));
    // The second drive labels belong to the differences view only, so a program-memory list keeps
    // them hidden.
    EXPECT_TRUE(w->DRVT2->isHidden());
    EXPECT_EQ(OverviewKind, OverviewProgramMemory);
    EXPECT_EQ(OverviewLineCount, 6);
    EXPECT_FALSE(OverviewEmpty);
    EXPECT_EQ(Memo().Hint(), QStringLiteral("Double Click on parameter to view/change"));
    // Headings are collapsible group lines in blue, parameters items under them.
    for (int i : {0, 3}) {
        EXPECT_EQ(Memo().Outline(i), MemoOutline::Group);
        EXPECT_EQ(Memo().LineStyle(i), StyleHeading);
    }
    for (int i : {1, 2, 4, 5}) {
        EXPECT_EQ(Memo().Outline(i), MemoOutline::Item);
        EXPECT_EQ(Memo().LineStyle(i), 0);
    }
    // The heading style is looked up by its name in the memo's style table.
    EXPECT_EQ(TMemoView::Style(StyleHeading).Name, QStringLiteral("Html params"));
}

TEST_F(OverviewLists, StandardFirmwareAndUnknownDrive) {
    SmallTable();
    FirmwareNo = 0;
    // A direct call with mode 0 and drive type 999, which has no known text.
    OverviewWindow()->VIEWPARAMETERTABLE(ParamList, 0, OverviewProgramMemory, 999);
    // Firmware 0 is shown as "Standard" rather than "0.00".
    EXPECT_EQ(OverviewWindow()->DRVSOFT->text(), QStringLiteral("Standard"));
    EXPECT_EQ(OverviewWindow()->DRVT->text(), QStringLiteral("UNKNOWN"));
}

TEST_F(OverviewLists, DriveMemoryShowsTheReceivedValues) {
    SmallTable();
    // As a receive leaves them: the drive's values beside program memory.
    ParamList[1]->TransferValue = 2;
    ParamList[2]->TransferValue = 50.5f;
    ParamList[4]->TransferValue = 41;
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0);
    ShowDriveMemoryOverview();
    // B004's value 2 shows "02-Serial Motor Link" and B005's 50.5 shows "50.50". A150's drive
    // value 41 resolves to "None" instead of a code.
    EXPECT_EQ(Lines(),
              (QStringList{QStringLiteral("Basic Parameters"), B004(QStringLiteral("02-Serial Motor Link")),
                           B005(QStringLiteral("50.50")), QStringLiteral("Advanced Parameters"),
                           A005(QStringLiteral("1.5")), A150(QStringLiteral("None"))}));
    // Showing drive memory must not copy the drive's values over program memory.
    EXPECT_EQ(ParamList[2]->ModeValues[0], 60.0f);
    EXPECT_EQ(OverviewWindow()->windowTitle(), QStringLiteral("Active Parameters: Drive Memory"));
    EXPECT_EQ(Log, QStringList{QStringLiteral("Overview activated: Active Parameters Drive Memory")});
    EXPECT_EQ(OverviewKind, OverviewDriveMemory);
    // The requested kind is recorded along with the shown kind.
    EXPECT_EQ(RequestedOverviewKind, OverviewDriveMemory);
}

TEST_F(OverviewLists, AdvancedLevelsOnlyWithTheOptionAndThenGray) {
    SmallTable();
    OptAdvancedParameters = false;
    OverviewWindow()->VIEWPARAMETERTABLE(ParamList, 0, OverviewProgramMemory, DriveType);
    // With the option off, A160 is left out entirely, not just drawn gray.
    EXPECT_FALSE(Lines().join(QLatin1Char('\n')).contains(QStringLiteral("Expert Gain")));

    OptAdvancedParameters = true;
    OverviewWindow()->VIEWPARAMETERTABLE(ParamList, 0, OverviewProgramMemory, DriveType);
    const QStringList lines = Lines();
    // Seven lines: the six of the basic list plus A160, the last record of group A.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[6],
              LineOf(QStringLiteral("A160 "), QStringLiteral("Expert Gain"), QStringLiteral("0.50 ")));
    EXPECT_EQ(Memo().LineStyle(6), StyleAdvanced);
    EXPECT_EQ(TMemoView::Style(StyleAdvanced).Name, QStringLiteral("AdvancedPRM"));
    // Only the advanced record gets the gray style; A150 before it keeps style 0.
    EXPECT_EQ(Memo().LineStyle(5), 0);
}

// The lines follow table order, not sorted by group.
TEST_F(OverviewLists, AlternatingGroupsGetAHeadingAtEveryChange) {
    ClearTable();
    Add('B', 1, QStringLiteral("One"));
    Add('A', 2, QStringLiteral("Two"));
    Add('A', 3, QStringLiteral("Three"));
    Add('B', 4, QStringLiteral("Four"));
    // B, A, A, B gives three headings, because a heading is written at every change of group and
    // not once per group. With the four items that makes seven lines.
    OverviewWindow()->VIEWPARAMETERTABLE(ParamList, 0, OverviewProgramMemory, DriveType);
    QStringList headings;
    for (const QString &l : Lines())
        if (l.endsWith(QStringLiteral("Parameters")))
            headings << l;
    EXPECT_EQ(headings,
              (QStringList{QStringLiteral("Basic Parameters"), QStringLiteral("Advanced Parameters"),
                           QStringLiteral("Basic Parameters")}));
    EXPECT_EQ(Lines().size(), 7);
}

TEST_F(OverviewLists, BuiltInTableListsBasicThenAdvanced) {
    // This runs on the full built-in table, not the small one.
    OverviewWindow()->VIEWPARAMETERTABLE(ParamList, 0, OverviewProgramMemory, DriveType);
    const QStringList lines = Lines();
    int listed = 0, basic = 0;
    // OverviewListsRecord for mode 0 decides which records are listed. Counting them here gives
    // the expected number of lines without copying the table.
    for (int n = 1; n <= ParamCount; ++n)
        if (OverviewListsRecord(*ParamList[static_cast<size_t>(n)], 0)) {
            ++listed;
            basic += ParamList[static_cast<size_t>(n)]->Group == 'B';
        }
    // Exactly two headings: every B record must come before every A record, or extra headings
    // would appear.
    ASSERT_EQ(lines.size(), listed + 2);
    EXPECT_EQ(lines[0], QStringLiteral("Basic Parameters"));
    // The advanced heading sits right after the basic heading and the basic records.
    EXPECT_EQ(lines[basic + 1], QStringLiteral("Advanced Parameters"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("B000 Run Source")));
    for (int i = 1; i <= basic; ++i)
        EXPECT_TRUE(lines[i].startsWith(QLatin1Char('B'))) << lines[i].toStdString();
    for (int i = basic + 2; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(QLatin1Char('A'))) << lines[i].toStdString();
}

TEST_F(OverviewLists, ModifiedListsOnlyValuesAwayFromTheirDefault) {
    SmallTable();
    // B005 moves from its default of 60 to 55.5.
    SetValue(*ParamList[2], 55.5f);
    // At 1.5 the float spacing is about 1.2e-7, so 1.5 + 1e-6 is a distinct float. It counts as
    // modified even though it still prints as "1.5".
    SetValue(*ParamList[3], 1.5f + 1e-6f); // a single-precision change counts
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0);
    ShowModifiedParameters();
    // B004 and A150 keep their defaults and are left out. Each group still gets its heading
    // because it has a listed line.
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("Basic Parameters"), B005(QStringLiteral("55.50")),
                                    QStringLiteral("Advanced Parameters"), A005(QStringLiteral("1.5"))}));
    EXPECT_EQ(OverviewWindow()->windowTitle(), QStringLiteral("Modified Parameters: Program Memory"));
    EXPECT_EQ(Log, QStringList{QStringLiteral("Overview activated: Modified Parameters Program Memory")});
    EXPECT_EQ(OverviewKind, OverviewModified);
}

TEST_F(OverviewLists, ModifiedWithEveryDefaultOnlySaysSo) {
    // The built-in table just after its build: every value is its default.
    ScriptedMessages msgs;
    // With nothing modified, only an information message appears, the memo stays empty and
    // OverviewEmpty is set.
    msgs.Expect(MsgKind::Information, QStringLiteral("There are no modified parameters."));
    ShowModifiedParameters();
    EXPECT_TRUE(OverviewEmpty);
    EXPECT_EQ(Lines(), QStringList());
}

TEST_F(OverviewLists, ModifiedFreesTheWindowAndMakesANewOne) {
    SmallTable();
    SetValue(*ParamList[2], 55.5f);
    TPRMVIEW1 *before = OverviewWindow();
    // The old window is given changed state, a collapsed heading, before it is replaced.
    OverviewWindow()->ViewTable2->SetCollapsed(0, true);
    QPointer<TPRMVIEW1> watch(before);
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0);
    ShowModifiedParameters();
    // The QPointer turns null once the old window is deleted. This proves the modified list builds
    // a fresh window instead of reusing it.
    EXPECT_TRUE(watch.isNull());
    ASSERT_NE(PRMVIEW1, nullptr);
}

TEST_F(OverviewLists, SearchListsMatchingLinesWithTheirHeadings) {
    SmallTable();
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0);
    // The match ignores case: "motor" hits "Motor Rated Current". B004's text "01-Analog Input"
    // does not match.
    ShowParameterSearchOverview(QStringLiteral("motor"));
    // A heading comes only with a line under it.
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("Advanced Parameters"), A005(QStringLiteral("1.5"))}));
    EXPECT_EQ(OverviewWindow()->windowTitle(), QStringLiteral("Search results"));
    EXPECT_EQ(Log, QStringList{QStringLiteral("Overview activated: Search results")});
    // The search text is stored so that a later rebuild of the list can reuse it.
    EXPECT_EQ(OverviewSearchText, QStringLiteral("motor"));
    EXPECT_EQ(OverviewKind, OverviewSearch);
}

// One search term and the codes it should list, in table order.
struct SearchCase {
    const char *text;
    QStringList codes; // the codes listed, headings left out
};

TEST_F(OverviewLists, SearchTermsHitCodesNamesTextsAndUnits) {
    SmallTable();
    // With value 2, B004's shown text contains "Motor", so list texts are searched too.
    SetValue(*ParamList[1], 2); // "02-Serial Motor Link"
    const SearchCase cases[] = {
        {"motor", {QStringLiteral("B004"), QStringLiteral("A005")}},
        {"a150", {QStringLiteral("A150")}},
        {"hz+limit", {QStringLiteral("B005")}},
        {"limit+hz", {QStringLiteral("B005")}},
        {"b005", {QStringLiteral("B005"), QStringLiteral("A150")}}, // the reference text "B005 "
        {"+",
         {QStringLiteral("B004"), QStringLiteral("B005"), QStringLiteral("A005"), QStringLiteral("A150")}},
        {"",
         {QStringLiteral("B004"), QStringLiteral("B005"), QStringLiteral("A005"), QStringLiteral("A150")}},
    };
    for (const auto &c : cases) {
        OverviewSearchText = QString::fromLatin1(c.text);
        OverviewWindow()->VIEWPARAMETERTABLE(ParamList, 0, OverviewSearch, DriveType);
        QStringList codes;
        for (const QString &l : Lines())
            if (!l.endsWith(QStringLiteral("Parameters")))
                codes << l.left(4);
        EXPECT_EQ(codes, c.codes) << c.text;
    }
}

TEST_F(OverviewLists, SearchWithoutMatchShowsTheMessageAndNoWindow) {
    SmallTable();
    // SearchForIt takes its text from LastSearchText.
    LastSearchText = QStringLiteral("nothing like it");
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Plain, QStringLiteral("No parameters were found that match your search criteria!"));
    SearchForIt();
    EXPECT_TRUE(OverviewEmpty);
    // The search and the activation are both logged, even though no window opens for an empty
    // result.
    EXPECT_EQ(Log, (QStringList{QStringLiteral("Parameter Search for \"nothing like it\""),
                                QStringLiteral("Overview activated: Search results")}));
}

TEST_F(OverviewLists, ListValueWithNoTextGetsAMarkedLineAndTheListGoesOn) {
    SmallTable();
    // B004's list has texts only for 0 to 2.
    SetValue(*ParamList[1], 7); // no text has the value 7
    ScriptedMessages msgs;
    // The warning names the code and number without zero padding: B4 and 4.
    msgs.Expect(MsgKind::Warning, QStringLiteral("PARAMETER SETTING NOT FOUND IN LIST : B4 NO. 4"));
    OverviewWindow()->VIEWPARAMETERTABLE(ParamList, 0, OverviewProgramMemory, DriveType);
    const QStringList lines = Lines();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[1], B004(QStringLiteral("NOT FOUND IN LIST (value 7)")));
    EXPECT_EQ(Memo().LineStyle(1), StyleNotFound);
    // A missing text does not stop the list: the line is marked in the not-found style and the
    // later records still follow.
    EXPECT_EQ(lines[5], A150(QStringLiteral("B005 "))); // the records after it are listed
}

TEST_F(OverviewLists, ChoiceNotAllowedInTheModeIsWarnedAbout) {
    SmallTable();
    ParamRec &src = *ParamList[1];
    // The tests pair index 2 with value 1 and index 3 with value 2. Entry 0 of the array is mode
    // 0, so value 1 is not allowed there.
    src.ChoiceModes[2] = {false, true, true, true}; // "01-Analog Input" not in V/F
    ScriptedMessages msgs;
    // In mode 0 both warnings are expected, in this order: the setting is disabled, and then it is
    // not found in the list.
    msgs.Expect(MsgKind::Warning, QStringLiteral("PARAMETER SETTING DISABLED : B4 NO. 4"))
        .Expect(MsgKind::Warning, QStringLiteral("PARAMETER SETTING NOT FOUND IN LIST : B4 NO. 4"));
    OverviewWindow()->VIEWPARAMETERTABLE(ParamList, 0, OverviewProgramMemory, DriveType);
    EXPECT_EQ(Lines()[1], B004(QStringLiteral("NOT FOUND IN LIST (value 1)")));
    // In a mode that allows it the text shows without a word.
    OverviewWindow()->VIEWPARAMETERTABLE(ParamList, 1, OverviewProgramMemory, DriveType);
    EXPECT_EQ(Lines()[1], B004(QStringLiteral("01-Analog Input")));
}

TEST_F(OverviewLists, FlashListValuesAreHexadecimal) {
    ClearTable();
    ParamRec &r = AddList('A', 40, QStringLiteral("Flash List"),
                          {QStringLiteral("0A-Ten"), QStringLiteral("10-Sixteen"),
                           QStringLiteral("1F-Thirty-one"), QStringLiteral("zz-No value")},
                          16);
    // With ChoiceHex the leading code of each text is read as hexadecimal.
    r.ChoiceHex = true;
    auto shown = [&r](float v) {
        SetValue(r, v);
        OverviewWindow()->VIEWPARAMETERTABLE(ParamList, 0, OverviewProgramMemory, DriveType);
        // The first 60 characters are the 5-character code and the 55-character name column, so
        // what remains is the value text.
        return Lines()[1].mid(60);
    };
    // 16 is hex 10, 31 is hex 1F and 10 is hex 0A.
    EXPECT_EQ(shown(16), QStringLiteral("10-Sixteen"));
    EXPECT_EQ(shown(31), QStringLiteral("1F-Thirty-one"));
    EXPECT_EQ(shown(10), QStringLiteral("0A-Ten"));
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, QStringLiteral("PARAMETER SETTING NOT FOUND IN LIST : A40 NO. 40"));
    // "zz" has no number, so its text must not be picked by a value that matches nothing. The
    // value -1 falls to the not-found line.
    EXPECT_EQ(shown(-1), QStringLiteral("NOT FOUND IN LIST (value -1)")); // a text with no value matches none
}

TEST_F(OverviewLists, LongListTextsAreCutTo55) {
    ClearTable();
    // Every position of the text is told apart, so that a cut elsewhere than after the 55th
    // character, or a text shifted in its column, shows.
    QString text = QStringLiteral("00-");
    // "00-" followed by repeating digits up to 70 characters. Its leading "00" matches the value 0
    // given below.
    for (int i = 0; text.size() < 70; ++i)
        text += QString::number(i % 10);
    AddList('A', 41, QStringLiteral("Long"), {text}, 0);
    OverviewWindow()->VIEWPARAMETERTABLE(ParamList, 0, OverviewProgramMemory, DriveType);
    // The name is padded to 55 characters and the text is cut to its first 55.
    EXPECT_EQ(Lines()[1], QStringLiteral("A041 ") + QStringLiteral("Long").leftJustified(55) + text.left(55));
}

TEST_F(OverviewLists, EmptyTableSaysSoAndShowsNoWindow) {
    ClearTable();
    ScriptedMessages msgs;
    // An empty table gives a warning and one placeholder line, and no window.
    msgs.Expect(MsgKind::Warning, QStringLiteral("Parameter List not present!"));
    ShowProgramMemoryOverview();
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("No Parameters available!")});
    EXPECT_TRUE(OverviewEmpty);
}

TEST_F(OverviewLists, NothingWhileATransferIsBusy) {
    SmallTable();
    // While a transfer runs, each show request only records what was asked for.
    TransferBusy = true;
    ScriptedMessages msgs; // no window, no message
    ShowProgramMemoryOverview();
    ShowParameterSearchOverview(QStringLiteral("motor"));
    // The last request, the search, is kept with its text. Nothing is logged, so nothing was
    // activated.
    EXPECT_EQ(RequestedOverviewKind, OverviewSearch);
    EXPECT_EQ(OverviewSearchText, QStringLiteral("motor"));
    EXPECT_TRUE(Log.isEmpty());
    // Cleared so that later calls are not held back.
    TransferBusy = false;
}

// ---- Differences

class Differences : public OverviewLists {
protected:
    // The code already ends in a space, so the result starts with two spaces before the tag, as in
    // "B004  [PRG] ".
    static QString Pair(const QString &code, const char *tag, const QString &name, const QString &value) {
        return code + QStringLiteral(" [") + QLatin1String(tag) + QStringLiteral("] ") +
               name.leftJustified(55, QLatin1Char(' ')) + value;
    }
};

TEST_F(Differences, PairsOfProgramAndDriveLinesUnderTitles) {
    SmallTable();
    FirmwareNo = 129;
    ParamList[1]->TransferValue = 2;
    // Near 60 the float spacing is about 3.8e-6, so 60.00001f differs from 60. It is listed even
    // though both lines print "60.00 Hz".
    ParamList[2]->TransferValue = 60.00001f; // looks the same, differs in single precision
    ParamList[4]->TransferValue = 1;
    Add('S', 1, QStringLiteral("System Word"), 1).TransferValue = 2; // group S is never compared
    // The program-memory list is shown first, so the prepare step is seen clearing a filled memo.
    OverviewWindow()->VIEWPARAMETERTABLE(ParamList, 0, OverviewProgramMemory, DriveType);
    PrepareDifferencesOverview(); // the compare command, before it identifies the drive
    // The memo is emptied before the drive is identified, so no stale lines remain.
    EXPECT_EQ(Memo().LineCount(), 0);
    EXPECT_EQ(RequestedOverviewKind, OverviewDifferences);
    ScriptedMessages msgs; // shown modeless: no modal window
    // The header is expected to show drive type 430 on the program side, and 205 with firmware 0
    // on the drive side.
    ShowDifferencesOverview(0, 430, 205, 0);

    // Twelve header lines come before the first group heading. A005 is absent because its values
    // do not differ. A150's drive value 1 shows "None".
    const QStringList expected = {
        QStringLiteral("Program"),
        QString(),
        QStringLiteral("Drive Type: 400V: 30 HP / 22 kW"),
        QStringLiteral("Firmware Version: 1.29"),
        QString(),
        QStringLiteral("Drive Setup"),
        QString(),
        QStringLiteral("Drive Type: 200V: 5 HP/ 3.7 kW"),
        QStringLiteral("Firmware Version: Standard"),
        QString(),
        QStringLiteral("[PRG] = Program Parameter, [DRV] = Drive setting"),
        QStringLiteral("|"),
        QStringLiteral("Basic Parameters"),
        Pair(QStringLiteral("B004 "), "PRG", QStringLiteral("Frequency Source"),
             QStringLiteral("01-Analog Input")),
        Pair(QStringLiteral("B004 "), "DRV", QStringLiteral("Frequency Source"),
             QStringLiteral("02-Serial Motor Link")),
        Pair(QStringLiteral("B005 "), "PRG", QStringLiteral("Frequency Upper Limit"),
             QStringLiteral("60.00 Hz")),
        Pair(QStringLiteral("B005 "), "DRV", QStringLiteral("Frequency Upper Limit"),
             QStringLiteral("60.00 Hz")),
        QStringLiteral("Advanced Parameters"),
        Pair(QStringLiteral("A150 "), "PRG", QStringLiteral("Monitor Register"), QStringLiteral("B005 ")),
        Pair(QStringLiteral("A150 "), "DRV", QStringLiteral("Monitor Register"), QStringLiteral("None")),
    };
    EXPECT_EQ(Lines(), expected);
    EXPECT_TRUE(Lines()[13].startsWith(QStringLiteral("B004  [PRG] ")));
    for (int i : {0, 5})
        EXPECT_EQ(Memo().LineStyle(i), StyleTitle);
    for (int i : {13, 15, 18})
        EXPECT_EQ(Memo().LineStyle(i), StylePrgLine);
    for (int i : {14, 16, 19})
        EXPECT_EQ(Memo().LineStyle(i), StyleDrvLine);
    EXPECT_EQ(Memo().Outline(12), MemoOutline::Group);
    EXPECT_EQ(Memo().LineStyle(12), StyleHeading);
    EXPECT_EQ(TMemoView::Style(StyleDrvLine).Name, QStringLiteral("String"));
    EXPECT_EQ(TMemoView::Style(StyleTitle).Name, QStringLiteral("TitleLine"));

    TPRMVIEW1 *w = OverviewWindow();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isModal());
    EXPECT_EQ(w->windowTitle(),
              QStringLiteral("Differences between Drive Parameters and Program Parameters"));
    EXPECT_EQ(Log, QStringList{QStringLiteral(
                       "Overview activated: Differences between Drive Parameters and Program Parameters")});
    EXPECT_FALSE(w->DRVT2->isHidden());
    EXPECT_EQ(w->DRVT2->text(), QStringLiteral("200V: 5 HP/ 3.7 kW"));
    EXPECT_EQ(w->DRVSOFT2->text(), QStringLiteral("Standard"));
    EXPECT_EQ(w->DRVT->text(), QStringLiteral("400V: 30 HP / 22 kW"));
    EXPECT_EQ(OverviewKind, OverviewDifferences);
    EXPECT_EQ(OverviewLineCount, expected.size());
    EXPECT_TRUE(Memo().Hint().isEmpty());
    // Hidden so that the modeless window does not stay open into the next test.
    w->hide();
}

TEST_F(Differences, AdvancedOnlyWithTheOption) {
    SmallTable();
    // A160 differs only on the drive side: 0.75 against 0.5.
    ParamList[5]->TransferValue = 0.75f; // A160, advanced
    OptAdvancedParameters = false;
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Information, QStringLiteral("There are no differences between Drive parameter "
                                                         "settings and the program parameter settings."));
        // With the option off the only difference is skipped. The result is the "no differences"
        // message and no visible window.
        ShowDifferencesOverview(0, DriveType, DriveType, 0);
        EXPECT_FALSE(OverviewWindow()->isVisible());
    }
    OptAdvancedParameters = true;
    ShowDifferencesOverview(0, DriveType, DriveType, 0);
    // Twelve header lines, one heading and one pair.
    EXPECT_EQ(Lines().size(), 12 + 3);
    EXPECT_TRUE(Lines()[13].startsWith(QStringLiteral("A160  [PRG] ")));
    OverviewWindow()->hide();
}

TEST_F(Differences, DriveValueMayBeAnyTextOfTheList) {
    SmallTable();
    // Value 2 is not allowed in mode 0, yet the drive line must show its text without a warning.
    // Drive values are not checked against the mode.
    ParamList[1]->ChoiceModes[3] = {false, true, true, true}; // "02-..." not allowed in V/F
    ParamList[1]->TransferValue = 2;
    // No warning is scripted, so any warning fails the test.
    ScriptedMessages msgs; // no warning for the drive's line
    ShowDifferencesOverview(0, DriveType, DriveType, 0);
    EXPECT_EQ(Lines()[14], Pair(QStringLiteral("B004 "), "DRV", QStringLiteral("Frequency Source"),
                                QStringLiteral("02-Serial Motor Link")));
    OverviewWindow()->hide();
}

TEST_F(Differences, ValueWithNoTextIsMarkedAndTheListGoesOn) {
    SmallTable();
    // Drive value 9 has no text, and B005 differs as well.
    ParamList[1]->TransferValue = 9;
    ParamList[2]->TransferValue = 50;
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Warning, QStringLiteral("PARAMETER SETTING NOT FOUND IN LIST : B4 NO. 4"));
    ShowDifferencesOverview(0, DriveType, DriveType, 0);
    EXPECT_EQ(Lines()[14], Pair(QStringLiteral("B004 "), "DRV", QStringLiteral("Frequency Source"),
                                QStringLiteral("NOT FOUND IN LIST (value 9)")));
    // Only the drive line is marked not-found; B005's pair still follows at 15 and 16.
    EXPECT_EQ(Memo().LineStyle(14), StyleNotFound);
    EXPECT_EQ(Lines()[16], Pair(QStringLiteral("B005 "), "DRV", QStringLiteral("Frequency Upper Limit"),
                                QStringLiteral("50.00 Hz")));
    EXPECT_TRUE(OverviewWindow()->isVisible());
    OverviewWindow()->hide();
}

TEST_F(Differences, AModalListClosesTheModelessWindowFirst) {
    SmallTable();
    ParamList[2]->TransferValue = 50;
    // Opens the modeless differences window first.
    ShowDifferencesOverview(0, DriveType, DriveType, 0);
    ASSERT_TRUE(OverviewWindow()->isVisible());
    ScriptedMessages msgs;
    // The callback checks that the window handed to the modal run is not visible, so the modeless
    // one was hidden before the dialog ran.
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0, [](QDialog &d) { EXPECT_FALSE(d.isVisible()); });
    ShowProgramMemoryOverview();
    // The program-memory list hides the second drive labels again.
    EXPECT_TRUE(OverviewWindow()->DRVT2->isHidden());
}

} // namespace
