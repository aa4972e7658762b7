// The parameter group windows: their pages and controls, filling and committing program memory,
// the range check and key filter, Ok and Cancel, navigation, print, help, the red title, the
// launchers and the overview's jump, and records that no window can hold.
#include "model/flashfile.h"
#include "platform/memoview.h"
#include "tests/params/group_fixture.h"
#include "tests/support/fatal_catcher.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <set>

namespace {
// The question Ok asks when OptConfirmProgramChange is set; cases that must not see it clear the
// option first.
const QString kConfirmOk = QStringLiteral("Settings will now be changed in program memory!, Continue?");
} // namespace

// Group A binds 142 rows on 16 pages and group B 17 rows on 2 pages. For each number from 0 to
// 179, A has controls exactly where AdvancedNumberHasControls says so.
TEST_F(GroupWindowTest, PagesHoldEveryNumberWithControlsOnTheRecordsPage) {
    TGroupA0 &a = *GroupA0;
    TGroupB0 &b = *GroupB0;
    EXPECT_EQ(a.Params().size(), 142u);
    EXPECT_EQ(b.Params().size(), 17u);
    ASSERT_EQ(a.ParameterTabs->count(), 16);
    ASSERT_EQ(b.ParameterTabs->count(), 2);
    EXPECT_EQ(a.ParameterTabs->tabText(0), QStringLiteral("A000 - A007"));
    EXPECT_EQ(a.ParameterTabs->tabText(15), QStringLiteral("A168 - A172"));
    EXPECT_EQ(b.ParameterTabs->tabText(0), QStringLiteral("Basic Parameters I"));
    EXPECT_EQ(b.ParameterTabs->tabText(1), QStringLiteral("Basic Parameters II"));

    // Every number the binding knows has its four controls, on the page its record names, and a
    // list exactly where the record is a list.
    for (int n = 0; n <= 179; ++n)
        EXPECT_EQ(a.ControlsOf(n) != nullptr, AdvancedNumberHasControls(n)) << n;
    for (TGroupWindow *w : {static_cast<TGroupWindow *>(&a), static_cast<TGroupWindow *>(&b)}) {
        for (const GroupParamControls &c : w->Params()) {
            const ParamRec &r = Param(w->Group(), c.number);
            // The built-in set puts A091 with the next page; the window shows it on "A081 - A091".
            EXPECT_EQ(c.page, w->Group() == 'A' && c.number == 91 ? 7 : int(r.Page))
                << w->Group() << c.number;
            EXPECT_EQ(c.list, r.EditType == 1) << w->Group() << c.number;
            // Each data control is named after its code, for example group B and number 7 give
            // "B007".
            EXPECT_EQ(
                c.data->objectName(),
                QStringLiteral("%1%2").arg(QLatin1Char(w->Group())).arg(c.number, 3, 10, QLatin1Char('0')));
            EXPECT_EQ(c.transmit->toolTip(), QStringLiteral("Transmit single parameter"));
        }
    }
    // These labels are looked up by their exact names, including the different case of "Label" and
    // "label".
    EXPECT_TRUE(a.findChild<QLabel *>(QStringLiteral("A058Label")));
    EXPECT_TRUE(a.findChild<QLabel *>(QStringLiteral("A062label")));
    EXPECT_TRUE(a.findChild<QLabel *>(QStringLiteral("A130label")));
    EXPECT_TRUE(b.findChild<QLabel *>(QStringLiteral("B016Label")));

    // The page transmits' ranges come from the same table.
    const int ranges[16][2] = {{0, 7},     {10, 20},   {23, 35},   {39, 46},   {50, 58},   {59, 68},
                               {71, 78},   {81, 91},   {92, 104},  {105, 108}, {111, 122}, {123, 129},
                               {130, 137}, {140, 147}, {148, 159}, {168, 172}};
    // PageRange gives the first and last number each page transmits; the indexes 16 and -1 lie
    // outside the 16 pages and return false.
    for (int p = 0; p < 16; ++p) {
        int lo = -1, hi = -1;
        ASSERT_TRUE(a.PageRange(p, lo, hi));
        EXPECT_EQ(lo, ranges[p][0]);
        EXPECT_EQ(hi, ranges[p][1]);
    }
    int lo, hi;
    EXPECT_FALSE(a.PageRange(16, lo, hi));
    EXPECT_FALSE(a.PageRange(-1, lo, hi));
}

// The frame is checked before the window is bound. The title "K7 Parameters" is checked after
// Open, as the command shows the window.
TEST_F(GroupWindowTest, WindowFrameButtonsAndHints) {
    TGroupA0 &a = *GroupA0;
    EXPECT_EQ(a.size(), QSize(1000, 644));
    EXPECT_TRUE(a.isModal());
    EXPECT_EQ(a.F3OK->text(), QStringLiteral("&Ok"));
    EXPECT_EQ(a.F3OK->toolTip(), QStringLiteral("Accept"));
    EXPECT_EQ(a.ESCCANCEL->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(a.ESCCANCEL->toolTip(), QStringLiteral("Discard changes"));
    EXPECT_EQ(a.Transmit->text(), QStringLiteral("&Transmit Group"));
    EXPECT_EQ(a.BitBtn63->text(), QStringLiteral("T&ransmit Page"));
    EXPECT_EQ(a.BitBtn63->toolTip(), QStringLiteral("Transmit parameter group to the drive"));
    EXPECT_EQ(a.Help_Button->toolTip(), QStringLiteral("Get Help !"));
    EXPECT_EQ(a.Print_Button->toolTip(), QStringLiteral("Print page contents"));
    // Only group A has Transmit Page. The per-page buttons below come once per tab, 16 Next_Page
    // buttons for A's 16 pages.
    EXPECT_FALSE(GroupB0->findChild<QPushButton *>(QStringLiteral("BitBtn63"))) << "no Transmit Page";
    // Every page has its own print, help, previous and next buttons.
    EXPECT_EQ(a.findChildren<QToolButton *>(QStringLiteral("Next_Page")).size(), 16);
    EXPECT_EQ(a.findChildren<QToolButton *>(QStringLiteral("Prev_Page")).first()->toolTip(),
              QStringLiteral("Previous page"));
    EXPECT_EQ(a.findChildren<QToolButton *>(QStringLiteral("PageHelp")).first()->toolTip(),
              QStringLiteral("View program help"));

    Open('A');
    EXPECT_EQ(a.windowTitle(), QStringLiteral("K7 Parameters"));
    a.hide();
}

TEST_F(GroupWindowTest, FillWritesEachScaleWithItsDecimals) {
    // The number of decimals follows the scale: 1 gives none, 10 one, 100 two, 1000 three, 10000
    // four. For example, 1.5 at scale 100 is shown as "1.50".
    Memory('A', 4) = 1710;    // scale 1
    Memory('A', 2) = 1.8f;    // scale 10
    Memory('A', 29) = 1.5f;   // scale 100
    Memory('A', 98) = 2.125f; // scale 1000
    Param('A', 97).Scale = 10000;
    Memory('A', 97) = 0.1234f; // scale 10000
    // A negative zero is shown as "0", without a sign.
    Memory('A', 93) = -0.0f;
    Open('A');
    EXPECT_EQ(Edit('A', 4)->text(), QStringLiteral("1710"));
    EXPECT_EQ(Edit('A', 2)->text(), QStringLiteral("1.8"));
    EXPECT_EQ(Edit('A', 29)->text(), QStringLiteral("1.50"));
    EXPECT_EQ(Edit('A', 98)->text(), QStringLiteral("2.125"));
    EXPECT_EQ(Edit('A', 97)->text(), QStringLiteral("0.1234"));
    EXPECT_EQ(Edit('A', 93)->text(), QStringLiteral("0"));
    EXPECT_TRUE(Edit('A', 2)->isEnabled());
    // A record that exists in no firmware: "-" in a disabled control.
    EXPECT_EQ(List('A', 6)->currentText(), QStringLiteral("-"));
    EXPECT_FALSE(List('A', 6)->isEnabled());
    // Titles and units come from the binding.
    EXPECT_EQ(Title('A', 2)->text(), QStringLiteral("A002 Motor Rated Current"));
    EXPECT_EQ(Window('A').ControlsOf(2)->unit->text(), QStringLiteral("A"));
    GroupA0->hide();
}

TEST_F(GroupWindowTest, RangeCheckOnLeavingAField) {
    Open('B');
    // Each case clears the field before typing, so the result depends on the typed text alone and
    // not on the case before it.
    QLineEdit *acc = Edit('B', 7);   // 0 .. 3600, scale 10
    QLineEdit *upper = Edit('B', 5); // 0.1 .. 650, scale 100
    struct Case {
        QLineEdit *field;
        const char *typed;
        const char *shown;
    } cases[] = {
        {acc, "3700", "3600.0"}, // above the maximum
        {acc, "5", "5.0"},       // written again with the decimals
        {acc, "", "0.0"},        // empty reads as 0
        {upper, "", "0.10"},     // ... and then as the minimum above 0
        {upper, "-5", "0.10"},   // below the minimum
        {acc, "1.2.3", "0.0"},   // malformed texts read as the minimum
        {upper, "5-", "0.10"},   {upper, "-", "0.10"},    {upper, ".", "0.10"},
        {upper, ".5", "0.50"},   {upper, "12.", "12.00"},
    };
    for (const Case &c : cases) {
        Enter(c.field, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.field->text(), QString::fromLatin1(c.shown)) << c.typed;
    }
    // Leaving a field only rewrites its text; program memory is touched on Ok alone.
    EXPECT_EQ(Memory('B', 7), 10.0f) << "leaving a field does not touch program memory";
    EXPECT_FALSE(ProgramModified);
    GroupB0->hide();
}

TEST_F(GroupWindowTest, KeyFilterTakesDigitsSignAndPointUpToSixCharacters) {
    Open('B');
    QLineEdit *acc = Edit('B', 7);
    acc->selectAll();
    // Letters, spaces and the comma are dropped and \b deletes, so "\b1a2 b.,5x" leaves "12.5".
    Type(acc, QStringLiteral("\b1a2 b.,5x"));
    EXPECT_EQ(acc->text(), QStringLiteral("12.5"));
    Type(acc, QStringLiteral("-678"));
    // "12.5" has four characters, so only "-6" of "-678" fits within six.
    EXPECT_EQ(acc->text(), QStringLiteral("12.5-6")) << "six typed characters at most";
    Type(acc, QStringLiteral("\b\b9"));
    EXPECT_EQ(acc->text(), QStringLiteral("12.59"));
    // KEYLOCK, called directly, returns true for an empty text and false for "e".
    EXPECT_TRUE(GroupB0->KEYLOCK(acc, QString()));
    EXPECT_FALSE(GroupB0->KEYLOCK(acc, QStringLiteral("e")));

    // A paste gets what typing gets.
    acc->selectAll();
    // A paste goes through the same filter: letters and spaces are dropped and the text is cut at
    // six characters, giving "12.345".
    QApplication::clipboard()->setText(QStringLiteral("abc1 2.34567890"));
    acc->paste();
    EXPECT_EQ(acc->text(), QStringLiteral("12.345"));
    GroupB0->hide();
}

TEST_F(GroupWindowTest, OkCommitsOnlyWhatTheUserChanged) {
    OptConfirmProgramChange = false;
    Memory('B', 7) = 10;
    // 4000 lies beyond B008's range. Since the user does not edit B008, Ok leaves the value as it
    // is instead of clamping it.
    Memory('B', 8) = 4000; // beyond its range: untouched, it stays as it is
    TGroupWindow &w = Open('B');
    // 3700 is clamped to the maximum 3600 when the field is left, and that is what Ok commits.
    Enter(Edit('B', 7), QStringLiteral("3700"));
    w.F3OK->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Memory('B', 7), 3600.0f);
    EXPECT_EQ(Memory('B', 8), 4000.0f);
    EXPECT_TRUE(ProgramModified);
    EXPECT_TRUE(GroupWindowChanged);

    // The same value typed again changes nothing.
    ProgramModified = GroupWindowChanged = false;
    Open('B');
    Enter(Edit('B', 7), QStringLiteral("3600"));
    Edit('B', 5)->selectAll();
    // The field is still focused when Ok is pressed, so Ok itself applies the range check and the
    // commit.
    Type(Edit('B', 5), QStringLiteral("\b60")); // not left yet: Ok still checks and commits it
    GroupB0->F3OK->click();
    EXPECT_EQ(Memory('B', 5), 60.0f);
    EXPECT_FALSE(ProgramModified) << "B005 held 60.00 already";
    EXPECT_FALSE(GroupWindowChanged);

    // A field with a text beyond its range that Ok meets before it was left.
    Open('B');
    Edit('B', 6)->selectAll();
    // 999 is never left before Ok, so the clamp to 650 happens in the commit.
    Type(Edit('B', 6), QStringLiteral("\b999"));
    GroupB0->F3OK->click();
    EXPECT_EQ(Memory('B', 6), 650.0f) << "the value never leaves its range";
    EXPECT_TRUE(ProgramModified);
}

TEST_F(GroupWindowTest, ListsShowAllowedNotAllowedAndMissingValues) {
    OptConfirmProgramChange = false;
    ParamRec &stop = Param('A', 10);  // 00-Enabled, 01-Disabled
    ParamRec &start = Param('A', 12); // its second text not allowed in the mode
    ParamRec &loss = Param('A', 13);  // a value no text stands for
    ASSERT_GE(stop.ChoiceCount, 2);
    ASSERT_GE(start.ChoiceCount, 2);
    // A010 holds 1, the value of its second text, so its list shows index 1.
    stop.ModeValues[0] = 1;
    // A012's second text is disallowed in mode 0, so that list has one item fewer and its value 1
    // has no item to show.
    start.ChoiceModes[2][0] = false;
    start.ModeValues[0] = 1;
    // A013 holds 9, which no text stands for. That brings the warning on every showing until the
    // value changes.
    loss.ModeValues[0] = 9;
    ScriptedMessages m;
    m.Expect(MsgKind::Warning, QStringLiteral("PARAMETER SETTING DISABLED : A0-13"));
    Open('A');
    EXPECT_EQ(List('A', 10)->currentIndex(), 1);
    EXPECT_EQ(List('A', 12)->count(), start.ChoiceCount - 1);
    EXPECT_EQ(List('A', 12)->currentIndex(), 0) << "its first allowed text, without a warning";
    EXPECT_EQ(List('A', 13)->currentIndex(), 0);
    EXPECT_EQ(List('A', 12)->maxVisibleItems(), 8);

    // Lists the user did not pick from keep their values; a pick is committed.
    Pick(List('A', 10), 0);
    GroupA0->F3OK->click();
    EXPECT_EQ(stop.ModeValues[0], 0.0f);
    // A012 shows its first item but was never picked, so its 1 survives the commit, as does A013's
    // 9.
    EXPECT_EQ(start.ModeValues[0], 1.0f);
    EXPECT_EQ(loss.ModeValues[0], 9.0f);

    // Once picked, the lists hold what was chosen.
    m.Expect(MsgKind::Warning, QStringLiteral("PARAMETER SETTING DISABLED : A0-13"));
    Open('A');
    Pick(List('A', 12), 0);
    Pick(List('A', 13), 1);
    GroupA0->F3OK->click();
    EXPECT_EQ(start.ModeValues[0], 0.0f);
    // A pick stores the value of the chosen text, here ChoiceValue of A013's second text.
    EXPECT_EQ(loss.ModeValues[0], float(ChoiceValue(loss, 2)));
    EXPECT_TRUE(m.AllShown());
}

// The lists are as wide as 36 characters and an icon, whether the window is laid out on showing or
// a list is measured before anything else asked it.
TEST_F(GroupWindowTest, ListsAreSizedForThirtySixCharactersAndAnIcon) {
    // Builds a reference list with the same items, the same size policy and 36 characters, then
    // returns its two size hints for comparison.
    auto expected = [](QComboBox *list) {
        QComboBox reference(list->parentWidget());
        reference.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        reference.setMinimumContentsLength(36);
        for (int i = 0; i < list->count(); ++i)
            reference.addItem(list->itemText(i));
        return std::make_pair(reference.sizeHint(), reference.minimumSizeHint());
    };
    // B000 is measured before its window was ever shown or laid out.
    QComboBox *unshown = List('B', 0);
    EXPECT_EQ(std::make_pair(unshown->sizeHint(), unshown->minimumSizeHint()), expected(unshown));
    Open('A');
    for (int n : {0, 6, 10, 50, 148}) { // lists on the page shown and on pages not shown yet
        QComboBox *list = List('A', n);
        ASSERT_TRUE(list) << n;
        EXPECT_EQ(std::make_pair(list->sizeHint(), list->minimumSizeHint()), expected(list)) << n;
    }
    // After the window is shown, the list's real width is at least the hint's width.
    EXPECT_GE(List('A', 0)->width(), expected(List('A', 0)).first.width());
    GroupA0->hide();
}

TEST_F(GroupWindowTest, AbsentAndAdvancedRecords) {
    OptConfirmProgramChange = false;
    // A006 exists in no firmware, so its control shows "-" and Ok must leave the 1 in memory.
    Memory('A', 6) = 1;
    ParamRec &speed = Param('A', 4);
    speed.AdvancedLevel = 1;
    ParamRec &stop = Param('A', 10);
    stop.AdvancedLevel = 1;
    // A hidden record in an edit field shows "-" and is disabled, like an absent record.
    Param('A', 5).Hidden = true; // an edit field treats a hidden record as absent
    Open('A');
    EXPECT_EQ(Edit('A', 4)->text(), QStringLiteral("1710")) << "shown, not editable";
    EXPECT_FALSE(Edit('A', 4)->isEnabled());
    EXPECT_FALSE(List('A', 10)->isEnabled());
    EXPECT_EQ(Edit('A', 5)->text(), QStringLiteral("-"));
    EXPECT_FALSE(Edit('A', 5)->isEnabled());
    // Nothing enabled was changed, so Ok commits nothing and ProgramModified stays false.
    GroupA0->F3OK->click();
    EXPECT_EQ(Memory('A', 6), 1.0f) << "A006 exists in no firmware";
    EXPECT_FALSE(List('A', 6)->isEnabled()) << "a \"-\" control stays disabled after a commit";
    EXPECT_FALSE(Edit('A', 5)->isEnabled());
    EXPECT_FALSE(ProgramModified);

    // With advanced editing allowed, the next showing enables the advanced controls again.
    OptAdvancedParameters = true;
    Open('A');
    EXPECT_TRUE(Edit('A', 4)->isEnabled());
    EXPECT_TRUE(List('A', 10)->isEnabled());
    GroupA0->hide();
}

TEST_F(GroupWindowTest, OkAsksFirstAndCancelOrEscapeCommitNothing) {
    Memory('B', 7) = 10;
    ScriptedMessages m;
    m.Expect(MsgKind::Warning, kConfirmOk, MsgResult::Cancel);
    TGroupWindow &w = Open('B');
    Enter(Edit('B', 7), QStringLiteral("20"));
    w.F3OK->click();
    // Cancel to the question keeps the window open with the typed text and leaves memory alone.
    EXPECT_TRUE(w.isVisible()) << "Cancel to the question returns to the window";
    EXPECT_EQ(Memory('B', 7), 10.0f);
    EXPECT_EQ(Edit('B', 7)->text(), QStringLiteral("20.0"));
    w.ESCCANCEL->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Memory('B', 7), 10.0f);

    Open('B');
    Enter(Edit('B', 7), QStringLiteral("30"));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape acts as the Cancel button: the window closes, memory is unchanged and the window's
    // text stays until the next showing.
    QApplication::sendEvent(&w, &esc);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Memory('B', 7), 10.0f);
    EXPECT_EQ(Edit('B', 7)->text(), QStringLiteral("30.0")) << "the window keeps its contents";

    // This time the question is answered Yes, so Ok commits the 40.
    m.Expect(MsgKind::Warning, kConfirmOk, MsgResult::Yes);
    Open('B');
    EXPECT_EQ(Edit('B', 7)->text(), QStringLiteral("10.0")) << "every showing refills from program memory";
    Enter(Edit('B', 7), QStringLiteral("40"));
    w.F3OK->click();
    EXPECT_EQ(Memory('B', 7), 40.0f);
    EXPECT_TRUE(m.AllShown());
}

TEST_F(GroupWindowTest, PageNavigationStopsAtBothEnds) {
    TGroupA0 &a = *GroupA0;
    a.ParameterTabs->setCurrentIndex(0);
    // Previous on the first page and Next on the last page leave the index where it is. The button
    // on page 1 moves on like Next_PageClick does.
    a.Prev_PageClick();
    EXPECT_EQ(a.ParameterTabs->currentIndex(), 0);
    a.Next_PageClick();
    EXPECT_EQ(a.ParameterTabs->currentIndex(), 1);
    a.findChildren<QToolButton *>(QStringLiteral("Next_Page")).at(1)->click();
    EXPECT_EQ(a.ParameterTabs->currentIndex(), 2);
    a.ParameterTabs->setCurrentIndex(15);
    a.Next_PageClick();
    EXPECT_EQ(a.ParameterTabs->currentIndex(), 15);
    a.Prev_PageClick();
    EXPECT_EQ(a.ParameterTabs->currentIndex(), 14);
}

TEST_F(GroupWindowTest, PrintsTheWindowAndReportsAPrinterThatFails) {
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    ScriptedMessages m;
    // The print dialog is scripted to print to a PDF file. A file larger than 1000 bytes shows
    // that the page was drawn into it.
    m.ExpectPrintDialog(true, pdf);
    Open('A');
    GroupA0->Print_Button->click();
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_GT(QFile(pdf).size(), 1000);

    // A declined print dialog prints nothing and shows no message.
    m.ExpectPrintDialog(false);
    GroupA0->Print_Button->click();

    // A PDF path in a directory that does not exist makes printing fail, which brings the printer
    // message. The page's own print button follows the same path, and the window stays open
    // afterwards.
    m.ExpectPrintDialog(true, dir.filePath(QStringLiteral("missing/page.pdf")));
    m.Expect(MsgKind::Plain, QStringLiteral("The selected printer is currently unavailable."));
    GroupA0->findChildren<QToolButton *>(QStringLiteral("PagePrint")).first()->click();
    EXPECT_TRUE(GroupA0->isVisible());
    EXPECT_TRUE(m.AllShown());
    GroupA0->hide();
}

TEST_F(GroupWindowTest, HelpGoesThroughTheHook) {
    Open('B');
    // Help stays disabled until the services report help. Both help buttons then ask for the same
    // topic.
    EXPECT_FALSE(GroupB0->Help_Button->isEnabled()) << "no help installed";
    GroupB0->hide();
    QStringList &topics = services.HelpTopics;
    services.Help = true;
    Open('B');
    EXPECT_TRUE(GroupB0->Help_Button->isEnabled());
    GroupB0->Help_Button->click();
    GroupB0->findChildren<QToolButton *>(QStringLiteral("PageHelp")).last()->click();
    EXPECT_EQ(topics, (QStringList{QStringLiteral("Edit_Parameters"), QStringLiteral("Edit_Parameters")}));
    GroupB0->hide();
}

TEST_F(GroupWindowTest, TableErrorsEndTheProgram) {
    // Each part binds again first, so the Tag altered by the part before is reset.
    BindParameterGroup('A', '0');
    Edit('A', 1)->setProperty("Tag", 0);
    // Tag 0 on an edit field and on a list give different fatal texts, as captured by FatalTextOf.
    EXPECT_EQ(FatalTextOf([] { GroupA0->set_fields(0); }), QStringLiteral("LIST TAG NUMBER = 0"));
    BindParameterGroup('A', '0');
    List('A', 0)->setProperty("Tag", 0);
    EXPECT_EQ(FatalTextOf([] { GroupA0->set_fields(0); }), QStringLiteral("TAG NUMBER = 0"));
    BindParameterGroup('A', '0');
    const int speed = Param('A', 4).ListNo;
    // A list tagged with a record that is not a list names the record number in both places of the
    // message.
    List('A', 0)->setProperty("Tag", speed);
    EXPECT_EQ(FatalTextOf([] { GroupA0->set_fields(0); }),
              QStringLiteral("Parameter not of List Type! = NO : %1 TAG NO : %1").arg(speed));
}

// However a fresh window is first reached (bound, drawn without being shown, measured, shown), its
// controls are there, with the same picture, and the tab order reads each page's rows before its
// panel, page after page, then the bottom buttons.
TEST_F(GroupWindowTest, ControlsAreThereOnEveryFirstRoadInReadingOrder) {
    // Walks the focus chain from the window back to itself, keeping only named controls that take
    // focus.
    auto tabOrder = [](QWidget &w) {
        QStringList names;
        for (QWidget *f = w.nextInFocusChain(); f != &w; f = f->nextInFocusChain())
            if (f->focusPolicy() != Qt::NoFocus && !f->objectName().isEmpty())
                names << f->objectName();
        return names;
    };
    QStringList expected;
    // Page 1 holds B000 to B012, each followed by its transmit button and then the page's panel.
    // Page 2 holds B013 to B016 and its panel, followed by the bottom buttons.
    for (const QString &row :
         {QStringLiteral("B000"), QStringLiteral("B001"), QStringLiteral("B002"), QStringLiteral("B003"),
          QStringLiteral("B004"), QStringLiteral("B005"), QStringLiteral("B006"), QStringLiteral("B007"),
          QStringLiteral("B008"), QStringLiteral("B009"), QStringLiteral("B010"), QStringLiteral("B011"),
          QStringLiteral("B012")})
        expected << row << row + QStringLiteral("TR");
    const QStringList panel = {QStringLiteral("PagePrint"), QStringLiteral("PageHelp"),
                               QStringLiteral("Prev_Page"), QStringLiteral("Next_Page")};
    expected << panel;
    for (const QString &row :
         {QStringLiteral("B013"), QStringLiteral("B014"), QStringLiteral("B015"), QStringLiteral("B016")})
        expected << row << row + QStringLiteral("TR");
    expected << panel << QStringLiteral("Print_Button") << QStringLiteral("Help_Button")
             << QStringLiteral("F3OK") << QStringLiteral("ESCCANCEL") << QStringLiteral("Transmit");

    // The picture of the window shown after its controls were reached through its own functions.
    QImage reference;
    {
        TGroupWindow &b = Window('B');
        ASSERT_EQ(b.Params().size(), 17u);
        Open('B');
        // The reference picture comes from windows reached only through Open.
        reference = b.grab().toImage();
        b.hide();
    }
    const std::vector<std::pair<const char *, std::function<void(TGroupWindow &)>>> roads = {
        {"bound", [](TGroupWindow &) { BindParameterGroup('B', '0'); }},
        {"drawn unshown", [](TGroupWindow &w) { w.grab(); }},
        {"measured", [](TGroupWindow &w) { w.sizeHint(); }},
        {"shown during start-up",
         [](TGroupWindow &w) {
             // While start-up is not complete the window is shown with nothing bound to fill from;
             // the flag goes back before the checks.
             StartupComplete = false; // nothing bound to fill from yet
             w.show();
             w.hide();
             StartupComplete = true;
         }},
    };
    for (const auto &[road, reach] : roads) {
        // Each road starts from freshly created windows under a new owner, so a road cannot profit
        // from an earlier one's setup.
        owner = std::make_unique<QWidget>();
        CreateGroupWindows(owner.get(), TestLine());
        TGroupWindow &b = Window('B');
        reach(b);
        EXPECT_TRUE(b.findChild<QComboBox *>(QStringLiteral("B000"))) << road;
        EXPECT_TRUE(b.findChild<QLabel *>(QStringLiteral("B016Label"))) << road;
        EXPECT_EQ(tabOrder(b), expected) << road;
        Open('B');
        // After the road, a normal Open must draw the same picture as the reference.
        EXPECT_EQ(b.grab().toImage(), reference) << road;
        b.hide();
    }
}

TEST_F(GroupWindowTest, LaunchersLogCheckBusyBindAndShow) {
    ScriptedMessages m;
    std::vector<QString> questions;
    int &statusBar = services.StatusBarUpdates;
    // The prelude records the question it is given and refuses. It is expected to run only in
    // network mode.
    services.Prelude = [&questions](const QString &q) {
        questions.push_back(q);
        return false;
    };

    TransferBusy = true;
    GroupBasicClick();
    EXPECT_EQ(Log, QStringList{QStringLiteral("Basic parameter group activated")}) << "logged while busy too";
    TransferBusy = false;

    // A number set before the menu command is not highlighted. The command leaves the number at
    // -1.
    AdvancedHighlightNumber = 5;
    bool shown = false;
    m.ExpectDialog(QStringLiteral("GroupA0"), 0, [&](QDialog &d) {
        d.show();
        shown = true;
        EXPECT_EQ(TitleColour('A', 5), QColor(Qt::black)) << "nothing marked from the menu";
        // The data control already carries its record's ListNo as Tag when the dialog shows, so
        // binding happens before showing.
        EXPECT_EQ(Edit('A', 2)->property("Tag").toInt(), Param('A', 2).ListNo) << "bound before it shows";
        d.hide();
    });
    GroupAdvancedClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(AdvancedHighlightNumber, -1);
    EXPECT_EQ(statusBar, 1);
    EXPECT_TRUE(questions.empty()) << "no prelude for a single drive";

    // In network mode the prelude runs with the launchers' question; a refusal stops the command.
    ConnectionType = 1;
    // The prelude refuses, so the command stops: no dialog opens and the status bar count stays 1.
    GroupBasicClick();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              QStringLiteral("Network has not been scanned !, would you like to scan the Drive Network "
                             "now ?\rNOTE: It is not possible to use this feature when the Drive Network "
                             "has not been scanned."));
    EXPECT_EQ(statusBar, 1);
    // Once the prelude accepts, the window opens and the status bar is updated a second time.
    services.Prelude = [](const QString &) { return true; };
    m.ExpectDialog(QStringLiteral("GroupB0"), 0);
    GroupBasicClick();
    EXPECT_EQ(statusBar, 2);
    EXPECT_TRUE(m.AllShown());
}

TEST_F(GroupWindowTest, OverviewJumpOpensThePageWithTheTitleRed) {
    TPRMVIEW1 *view = OverviewWindow();
    RequestedOverviewKind = OverviewProgramMemory;
    // Fills the overview from program memory, then puts the caret on the line of A130 before the
    // double click.
    view->Panel2_Comments(1);
    view->VIEWPARAMETERTABLE(ParamList, ControlMode, OverviewProgramMemory, DriveType);
    const QStringList lines = view->ViewTable2->Lines();
    int line = -1;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QStringLiteral("A130 ")))
            line = i;
    ASSERT_GE(line, 0);
    view->ViewTable2->SetCaretLine(line);
    GroupA0->ParameterTabs->setCurrentIndex(0);

    ScriptedMessages m;
    bool checked = false;
    m.ExpectDialog(QStringLiteral("GroupA0"), 0, [&](QDialog &d) {
        d.show();
        // A130 lies on page 13, tab index 12. Only its title turns red, and closing the window
        // turns it black again.
        EXPECT_EQ(GroupA0->ParameterTabs->currentIndex(), 12) << "page 13";
        EXPECT_EQ(TitleColour('A', 130), QColor(Qt::red));
        EXPECT_EQ(GroupA0->findChild<QLabel *>(QStringLiteral("A130label")), Title('A', 130));
        EXPECT_EQ(TitleColour('A', 131), QColor(Qt::black));
        GroupA0->ESCCANCEL->click();
        EXPECT_EQ(TitleColour('A', 130), QColor(Qt::black)) << "until the window closes";
        checked = true;
    });
    view->ViewTable2DblClick();
    EXPECT_TRUE(checked);
    // The jump leaves the highlighted number at 130 after the window has closed.
    EXPECT_EQ(AdvancedHighlightNumber, 130);

    // The window opens on the page that shows the parameter, whatever page its record names.
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QStringLiteral("A091 ")))
            line = i;
    // A091's record names page 8, yet the window shows it on tab index 7, where its controls are.
    ASSERT_EQ(Param('A', 91).Page, 8);
    view->ViewTable2->SetCaretLine(line);
    m.ExpectDialog(QStringLiteral("GroupA0"), 0, [&](QDialog &d) {
        d.show();
        EXPECT_EQ(GroupA0->ParameterTabs->currentIndex(), 7);
        EXPECT_EQ(TitleColour('A', 91), QColor(Qt::red));
        d.hide();
    });
    view->ViewTable2DblClick();

    // A basic parameter opens the basic window on its own page.
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QStringLiteral("B014 ")))
            line = i;
    view->ViewTable2->SetCaretLine(line);
    m.ExpectDialog(QStringLiteral("GroupB0"), 0, [&](QDialog &d) {
        d.show();
        // B014 opens the basic window on its second page, tab index 1.
        EXPECT_EQ(GroupB0->ParameterTabs->currentIndex(), 1);
        EXPECT_EQ(TitleColour('B', 14), QColor(Qt::red));
        d.hide();
    });
    view->ViewTable2DblClick();
    EXPECT_TRUE(m.AllShown());
}

TEST_F(GroupWindowTest, OverviewEditThroughTheWindowRebuildsTheList) {
    OptConfirmProgramChange = false;
    TPRMVIEW1 *view = OverviewWindow();
    RequestedOverviewKind = OverviewProgramMemory;
    view->VIEWPARAMETERTABLE(ParamList, ControlMode, OverviewProgramMemory, DriveType);
    int line = -1;
    const QStringList lines = view->ViewTable2->Lines();
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith(QStringLiteral("B007 ")))
            line = i;
    ASSERT_GE(line, 0);
    view->ViewTable2->SetCaretLine(line);
    ScriptedMessages m;
    // The dialog is scripted with result 1 and commits 25 through Ok. After the window returns,
    // the overview line of B007 is rebuilt from memory as "25.0 sec.".
    m.ExpectDialog(QStringLiteral("GroupB0"), 1, [&](QDialog &d) {
        d.show();
        Enter(Edit('B', 7), QStringLiteral("25"));
        GroupB0->F3OK->click();
    });
    view->ViewTable2DblClick();
    EXPECT_EQ(Memory('B', 7), 25.0f);
    EXPECT_TRUE(view->ViewTable2->Line(line).endsWith(QStringLiteral("25.0 sec.")))
        << view->ViewTable2->Line(line).toStdString();
}

// ---- Records that no window can hold

TEST_F(GroupWindowTest, ARecordBeyondTheWindowsIsSkippedAndNamedInTheLog) {
    // Reserved slots without controls turned into records beyond either window.
    Param('A', 177).Number = 185;
    // A176 becomes B040 and A177 becomes A185; neither number has a control in its window.
    ParamRec &basic = Param('A', 176);
    basic.Group = 'B';
    basic.Number = 40;
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("GroupA0"), 0, [](QDialog &d) {
        d.show();
        d.hide();
    });
    m.ExpectDialog(QStringLiteral("GroupB0"), 0, [](QDialog &d) {
        d.show();
        d.hide();
    });
    const QString fatal = FatalTextOf([] {
        GroupAdvancedClick();
        GroupBasicClick();
    });
    // Neither window treats these records as fatal. Each record is skipped and named once in the
    // event log.
    EXPECT_TRUE(fatal.isEmpty()) << fatal.toStdString();
    EXPECT_TRUE(
        Log.contains(QStringLiteral("Parameter A185 %1 has no place in the parameter window, not shown")
                         .arg(Param('A', 185).Name)));
    EXPECT_TRUE(
        Log.contains(QStringLiteral("Parameter B040 %1 has no place in the parameter window, not shown")
                         .arg(Param('B', 40).Name)));
    EXPECT_TRUE(m.AllShown());
}

TEST_F(GroupWindowTest, AFlashListWithNoTextForTheModeShowsADisabledDash) {
    // A flash firmware whose list for A010 offers its texts only in the other control modes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("0140.K7F"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[FLASH FILE INFORMATION]\r\n"
            "[FLASH NAME]\r\n"
            "Test\r\n"
            "[FLASH NO.]\r\n"
            "140\r\n"
            "[FLASH PARAMETERS]\r\n"
            "A0-10,Keypad Stop Button,,12,0,0,0,0,0,1,1,V,V,V,V,1,-,0;\r\n"
            "[LIST START]\r\n"
            "00-Enabled,-,V,V,V;\r\n"
            "01-Disabled,-,V,V,V;\r\n"
            "[LIST END]\r\n");
    f.close();
    ScriptedMessages m;
    // ProgramDir is restored before the assertion, so a failed load does not leave it pointing at
    // the temporary directory.
    const QString savedDir = ProgramDir;
    ProgramDir = dir.path();
    const bool loaded = LoadFlashFile(QStringLiteral("0140.K7F"), ParamList, 1);
    ProgramDir = savedDir;
    ASSERT_TRUE(loaded);
    FirmwareIndex = 7; // the flash firmware's own redefinitions exist from position 7 on
    m.ExpectDialog(QStringLiteral("GroupA0"), 0, [](QDialog &d) {
        d.show();
        d.hide();
    });
    EXPECT_TRUE(FatalTextOf([] { GroupAdvancedClick(); }).isEmpty());
    // A010 has no text for the control mode, so its list shows a disabled "-". The log carries
    // exactly one line naming A010.
    EXPECT_EQ(List('A', 10)->currentText(), QStringLiteral("-"));
    EXPECT_FALSE(List('A', 10)->isEnabled());
    EXPECT_TRUE(List('A', 11)->isEnabled()) << "the other lists fill as ever";
    EXPECT_EQ(
        Log.filter(QStringLiteral("A010")),
        QStringList{QStringLiteral("Parameter A010 Keypad Stop Button has no list item for the control mode, "
                                   "not shown")});
    EXPECT_TRUE(m.AllShown());
}

// The keyboard goes to the parameter the user picked in the overview, never to the control that
// had it when the window was last shown; a window opened from its command starts at the first
// control of the page shown, and the page keys move between the pages from any control.
TEST_F(GroupWindowTest, KeyboardStartsOnThePickedParameterOrTheFirstControl) {
    TPRMVIEW1 *view = OverviewWindow();
    RequestedOverviewKind = OverviewProgramMemory;
    view->VIEWPARAMETERTABLE(ParamList, ControlMode, OverviewProgramMemory, DriveType);
    // Puts the caret on the line of `code` and double-clicks, as the user jumps from the overview.
    auto jump = [view](const QString &code) {
        const QStringList lines = view->ViewTable2->Lines();
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(code + QLatin1Char(' ')))
                view->ViewTable2->SetCaretLine(i);
        view->ViewTable2DblClick();
    };
    ScriptedMessages m;
    // A033 and A034 are jumped to one after the other, so focus must follow the pick and not stay
    // on the control that had it before.
    for (int number : {33, 34, 130}) {
        m.ExpectDialog(QStringLiteral("GroupA0"), 0, [number](QDialog &d) {
            d.show();
            EXPECT_EQ(d.focusWidget(), Window('A').ControlsOf(number)->data) << number;
            d.hide();
        });
        jump(QStringLiteral("A%1").arg(number, 3, 10, QLatin1Char('0')));
    }

    // From the menu: the first control of the page shown.
    GroupA0->ParameterTabs->setCurrentIndex(2);
    int lo = 0, hi = 0;
    // From the menu, focus starts on the first number of the page shown, here the lowest number of
    // tab index 2.
    ASSERT_TRUE(GroupA0->PageRange(2, lo, hi));
    m.ExpectDialog(QStringLiteral("GroupA0"), 0, [lo](QDialog &d) {
        d.show();
        ASSERT_NE(Window('A').ControlsOf(lo), nullptr);
        EXPECT_EQ(d.focusWidget(), Window('A').ControlsOf(lo)->data);
        d.hide();
    });
    GroupAdvancedClick();
    EXPECT_TRUE(m.AllShown());

    // The page keys, from a field and from a list, through the window's shortcuts.
    TGroupWindow &w = Open('A');
    w.activateWindow();
    // The page keys work as window shortcuts, so the window must be active before keys are sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.ParameterTabs->setCurrentIndex(0);
    const int pages = w.ParameterTabs->count();
    // Ctrl+PageDown and Ctrl+Tab go forward, and Ctrl+Shift+Backtab and Ctrl+PageUp go back.
    // Ctrl+PageUp on page 0 wraps to the last page, unlike the Previous button. Each move puts
    // focus on the new page's first control.
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int page;
    } keys[] = {
        {Qt::Key_PageDown, Qt::ControlModifier, 1},
        {Qt::Key_Tab, Qt::ControlModifier, 2},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier, 0},
        {Qt::Key_PageUp, Qt::ControlModifier, pages - 1},
    };
    for (const Key &k : keys) {
        QWidget *from = QApplication::focusWidget();
        ASSERT_NE(from, nullptr);
        QTest::keyClick(from, k.key, k.mods);
        EXPECT_EQ(w.ParameterTabs->currentIndex(), k.page) << k.key;
        EXPECT_EQ(QApplication::focusWidget(), w.FirstControlOfPage(k.page)) << k.key;
    }
    w.hide();
}
