// The terminal dialog: the terminal table, the "Programmed for" text from program memory, the
// dialog's two ways out and what the visual setup does with them.
#include "params/overview.h"
#include "platform/memoview.h"
#include "tests/params/setup_fixture.h"

// Decimals follow the power of ten in the scale: 10 gives one, 100 two, 1000 three and 10000 four,
// while a scale of 1 or 50 gives none. Negative zero prints without a sign, and 12345678 at scale
// 100 keeps one decimal so it stays within ten characters.
TEST(TerminalValue, DecimalsFollowTheScale) {
    struct Case {
        float value, scale;
        const char *text;
    } cases[] = {
        {5, 10, "5.0"},
        {5, 1, "5"},
        {5, 100, "5.00"},
        {5, 1000, "5.000"},
        {1.2345f, 10000, "1.2345"},
        {5, 50, "5"},
        {0, 10, "0.0"},
        {-0.0f, 100, "0.00"},
        {-3.25f, 100, "-3.25"},
        {12345678.0f, 100, "12345678.0"}, // at most 10 characters
    };
    // Value and scale are streamed into the message so that a failure names its case.
    for (const Case &c : cases)
        EXPECT_EQ(FormatTerminalValue(c.value, c.scale), QString::fromLatin1(c.text))
            << c.value << " " << c.scale;
}

class TerminalDialogTest : public SetupWindowTest {};

TEST_F(TerminalDialogTest, ProgrammedForTextFromProgramMemory) {
    // A050 holding 5 selects the choice text 05-Jog.
    Memory('A', 50) = 5;
    // The text is the parameter code, "= ", the value text and a carriage return.
    EXPECT_EQ(ParamProgrammedForText('A', '0', 50), QStringLiteral("A050= 05-Jog\r"));
    // A number parameter is formatted at scale 100 and followed by its unit.
    EXPECT_EQ(ParamProgrammedForText('A', '0', 59),
              QStringLiteral("A059= ") + FormatTerminalValue(Memory('A', 59), 100) + QStringLiteral(" Hz\r"));

    // The last allowed text of the value wins; a text the mode does not allow is passed over.
    ParamRec &r = Param('A', 51);
    // Index 3 becomes a second text for value 1. With mode value 1 it wins over the earlier text,
    // and once mode 0 no longer allows it, the earlier 01-Reverse/Stop command is shown again.
    r.ChoiceTexts[3] = QStringLiteral("01-Second text for 1");
    r.ModeValues[0] = 1;
    EXPECT_EQ(ParamProgrammedForText('A', '0', 51), QStringLiteral("A051= 01-Second text for 1\r"));
    r.ChoiceModes[3][0] = false;
    EXPECT_EQ(ParamProgrammedForText('A', '0', 51), QStringLiteral("A051= 01-Reverse/Stop command\r"));

    // A value no text stands for, a record absent in the mode, a parameter that does not exist.
    Memory('A', 52) = 99;
    // Each case without a text gives the code, N/A and a trailing space, with no carriage return.
    EXPECT_EQ(ParamProgrammedForText('A', '0', 52), QStringLiteral("A052 N/A "));
    Param('A', 53).ModePresent[0] = false;
    EXPECT_EQ(ParamProgrammedForText('A', '0', 53), QStringLiteral("A053 N/A "));
    EXPECT_EQ(ParamProgrammedForText('A', '0', 250), QStringLiteral("A250 N/A "));
}

TEST_F(TerminalDialogTest, TheTableHasEveryTerminalButton) {
    const QStringList buttons = {"S1",  "S2",  "S3",  "S4",  "S5",  "S6",   "R1A",  "R1B",
                                 "R1C", "R2A", "R2B", "AIN", "FMP", "P10V", "P24V", "COM"};
    ASSERT_EQ(Terminals().size(), 16u);
    for (int i = 0; i < buttons.size(); ++i) {
        const TerminalDef &t = Terminals()[i];
        EXPECT_EQ(t.Button, buttons[i]);
        EXPECT_NE(visu->TerminalButton(t.Button), nullptr) << t.Button.toStdString();
        // The first 13 terminals are tied to a parameter; the last three, the power terminals,
        // have neither a parameter nor a keyword.
        EXPECT_EQ(t.HasParameter(), i < 13);
        EXPECT_EQ(t.Keyword.isEmpty(), i >= 13);
    }
    // A caption may differ from its button name: FMP is shown as FM+.
    EXPECT_EQ(FindTerminal(QStringLiteral("FMP"))->Caption, QStringLiteral("FM+"));
    EXPECT_EQ(FindTerminal(QStringLiteral("AIN"))->Keyword, QStringLiteral("AIN(1)"));
    EXPECT_EQ(FindTerminal(QStringLiteral("S3"))->Number, 52);
    EXPECT_EQ(FindTerminal(QStringLiteral("R2B"))->Description,
              FindTerminal(QStringLiteral("R2A"))->Description);
    EXPECT_EQ(FindTerminal(QStringLiteral("X1")), nullptr);
}

TEST_F(TerminalDialogTest, CloseEscapeAndTheCloseBoxAreClose) {
    TDlg1 &d = *Dlg1;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Visual Setup"));
    EXPECT_EQ(d.F3OK->text(), QStringLiteral("C&lose"));
    EXPECT_EQ(d.F3OK->toolTip(), QStringLiteral("Close dialog window and return to visual setup screen"));
    EXPECT_EQ(d.PRGBUTTON->text(), QStringLiteral("&Change setting "));
    EXPECT_EQ(d.PRGBUTTON->toolTip(), QStringLiteral("Go to parameter table"));
    EXPECT_EQ(d.TERMINALTEXT->text(), QStringLiteral("-"));

    d.show();
    // Change setting marks a change request and hides the dialog.
    d.PRGBUTTON->click();
    EXPECT_TRUE(TerminalChangeRequested);
    EXPECT_FALSE(d.isVisible());

    d.show();
    // Showing the dialog clears the request, so each opening starts with none.
    EXPECT_FALSE(TerminalChangeRequested) << "set back at every show";
    TerminalChangeRequested = true;
    // Escape hides the dialog and clears a request that was set while it was open, as close does
    // below.
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&d, &esc);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(TerminalChangeRequested);

    d.show();
    TerminalChangeRequested = true;
    d.close();
    EXPECT_FALSE(TerminalChangeRequested);
}

TEST_F(TerminalDialogTest, PowerTerminalsReadNotApplicableAndOfferNoChange) {
    for (const char *name : {"P10V", "P24V", "COM"}) {
        const TerminalDef *t = FindTerminal(QString::fromLatin1(name));
        ScriptedMessages m;
        m.ExpectDialog(QStringLiteral("Dlg1"), 1, [t](QDialog &d) {
            auto &dlg = static_cast<TDlg1 &>(d);
            EXPECT_EQ(dlg.TERMINALTEXT->text(), t->Text);
            EXPECT_EQ(dlg.TERMINALPROGRAMMEDFOR->text(), QStringLiteral("N/A"));
            EXPECT_TRUE(dlg.PRGBUTTON->isHidden());
            EXPECT_FALSE(TerminalChangeRequested);
            // Even a request set from inside the dialog must not bring an overview, since none is
            // expected here.
            TerminalChangeRequested = true; // even so, no overview follows
        });
        visu->TerminalButton(t->Button)->click(); // an overview would be an unexpected window
        EXPECT_TRUE(m.AllShown());
    }
}

TEST_F(TerminalDialogTest, ChangeSettingOpensTheOverviewOnTheKeyword) {
    Memory('A', 50) = 5;
    ScriptedMessages m;
    m.ExpectDialog(QStringLiteral("Dlg1"), 1, [](QDialog &d) {
        auto &dlg = static_cast<TDlg1 &>(d);
        EXPECT_EQ(dlg.TERMINALTEXT->text(), QStringLiteral("Digital Input S1"));
        EXPECT_EQ(dlg.TERMINALDESCRIPTION->text(),
                  QStringLiteral("Multi-functional input\n"
                                 "Use SW1 to switch select NPN/PNP\n"
                                 "NPN - use COM. and for PNP use +24V Terminal"));
        // The label holds the same text as ParamProgrammedForText, without the carriage return.
        EXPECT_EQ(dlg.TERMINALPROGRAMMEDFOR->text(), QStringLiteral("A050= 05-Jog"));
        EXPECT_FALSE(dlg.PRGBUTTON->isHidden());
        dlg.PRGBUTTON->click();
    });
    m.ExpectDialog(QStringLiteral("PRMVIEW1"), 0);
    visu->S1Click();
    EXPECT_TRUE(m.AllShown());
    // The overview is asked to search for the terminal's button name, and its table then lists
    // A050.
    EXPECT_EQ(OverviewSearchText, QStringLiteral("S1"));
    EXPECT_EQ(RequestedOverviewKind, OverviewSearch);
    EXPECT_TRUE(
        OverviewWindow()->ViewTable2->Lines().join(QLatin1Char('\n')).contains(QStringLiteral("A050")));

    // Close opens nothing.
    m.ExpectDialog(QStringLiteral("Dlg1"), 0, [](QDialog &d) { static_cast<TDlg1 &>(d).F3OK->click(); });
    // Only Dlg1 is expected, so an overview opened by Close would be an unexpected window.
    visu->FMPClick();
    EXPECT_TRUE(m.AllShown());
}
