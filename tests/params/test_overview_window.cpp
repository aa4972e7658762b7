// The overview window: highlight, edit jump, copy, quick print, the guards, the bar layout,
// the hooked entries, the collapsible headings; and the search dialog.
#include "params/search.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "tests/params/overview_fixture.h"
#include "tests/support/fake_services.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <cctype>

namespace {

// Sends a left-button press and then its release at a point in the widget's coordinates, with the
// global position mapped from that point. The release holds no buttons, as a real one would.
void Click(QWidget *w, QPoint at) {
    const QPointF local(at), global(w->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Sends a press and a release with no modifiers; sendEvent delivers both before it returns, so the
// next line can check what they did.
void Key(QWidget *w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

class OverviewWindowTest : public OverviewTest {
protected:
    // Four records: basic B005 and B007 on pages 0 and 1, advanced A005 and A006 both on page 3.
    // B005 and A005 share the number 5, so a jump must go by group as well as number. The value 60
    // at scale 100 reads "60.00 Hz".
    void SetUp() override {
        OverviewTest::SetUp();
        ClearTable();
        Add('B', 5, QStringLiteral("Frequency Upper Limit"), 60, 100, QStringLiteral("Hz")).Page = 0;
        Add('B', 7, QStringLiteral("Acceleration Time"), 10, 10, QStringLiteral("sec.")).Page = 1;
        Add('A', 5, QStringLiteral("Motor Rated Current"), 1.5f, 10, QStringLiteral("A")).Page = 3;
        Add('A', 6, QStringLiteral("Motor Rated Voltage"), 230, 10, QStringLiteral("V")).Page = 3;
    }
    void TearDown() override {
        // The printer hooks and the report flag are globals; clearing them keeps one test's
        // printer or open preview out of the next test.
        SetPrinterQuery(nullptr);
        SetDirectPrinterSetup(nullptr);
        OverviewReportOpen = false;
        OverviewTest::TearDown();
    }
    // Fills the window as the program-memory command does, without the modal show.
    TPRMVIEW1 &ProgramList() {
        // The click and edit handlers read RequestedOverviewKind when they run, so it is set
        // before the list is filled.
        RequestedOverviewKind = OverviewProgramMemory;
        TPRMVIEW1 *w = OverviewWindow();
        w->Panel2_Comments(1);
        w->VIEWPARAMETERTABLE(ParamList, ControlMode, OverviewProgramMemory, DriveType);
        return *w;
    }
    // Looked up by the lower-case name, while the style's own Name is "BreakPoint".
    static int BreakPoint() { return TMemoView::StyleIndex(QStringLiteral("breakpoint")); }
    // Lines of the list: 0 Basic heading, 1 B005, 2 B007, 3 Advanced heading, 4 A005, 5 A006.

    struct Jump {
        // The defaults (group 0, page -1, no calls) stand for a group window that was never
        // opened.
        char group = 0;
        int page = -1;
        int calls = 0;
    } jump;
    // A group window that records where it was opened and, when told, commits a change.
    void InstallGroupWindow(std::function<void()> edit = nullptr) {
        // The hook records where the group window would open and counts the calls. It runs edit
        // inside, so a change is made while the overview waits on the group window.
        OverviewGroupWindowHook = [this, edit](char group, int page) {
            jump.group = group;
            jump.page = page;
            ++jump.calls;
            if (edit)
                edit();
        };
        // Entries tied to the hook are enabled only when UpdateHookedEntries runs, so it is called
        // after the hook is set.
        OverviewWindow()->UpdateHookedEntries();
    }
    // A temporary folder for the PDF files that the quick-print tests write; it is removed with
    // the fixture.
    QTemporaryDir dir;
};

// Covers the size, the object name, the four menus, the shortcuts, the eleven export formats, the
// tool tips, and a list that is read-only, fixed-pitch and shows a pointing hand.
TEST_F(OverviewWindowTest, WindowLayoutAndEntries) {
    TPRMVIEW1 &w = ProgramList();
    EXPECT_EQ(w.size(), QSize(1016, 680));
    EXPECT_EQ(w.objectName(), QStringLiteral("PRMVIEW1"));
    QStringList menus;
    for (QAction *a : w.Bars->menuBar()->actions())
        menus << a->text();
    EXPECT_EQ(menus, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"), QStringLiteral("Export"),
                                  QStringLiteral("&Help")}));
    EXPECT_EQ(w.Print1->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_EQ(w.QuickPrint1->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_EQ(w.Printersetup1->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(w.Exit1->shortcut(), QKeySequence(QStringLiteral("Alt+X")));
    EXPECT_EQ(w.EditParameter1->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
    EXPECT_EQ(w.Copy1->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
    EXPECT_EQ(w.HelpContents1->shortcut(), QKeySequence(QStringLiteral("F1")));
    EXPECT_EQ(w.ExportMenu->actions().size(), 11);
    EXPECT_EQ(w.ExportMenu->actions().first()->text(), QStringLiteral("&Text Document (*.txt)"));
    EXPECT_EQ(w.ExportMenu->actions().last()->text(), QStringLiteral("Windows &Enhanced Metafile (*.emf)"));
    EXPECT_EQ(w.OverviewBar->windowTitle(), QStringLiteral("Overview"));
    EXPECT_EQ(w.ExportB->toolTip(), QStringLiteral("Export overview"));
    EXPECT_EQ(w.EditParameter1->toolTip(), QStringLiteral("Edit Highlighted Parameter"));
    EXPECT_EQ(w.Copy1->toolTip(), QStringLiteral("Copy contents to clipboard"));
    EXPECT_TRUE(w.ViewTable2->isReadOnly());
    EXPECT_EQ(w.ViewTable2->viewport()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(w.ViewTable2->font().fixedPitch());

    const QStringList before = w.ViewTable2->Lines();
    // The caret sits on an item line, where the keys below would change text if the list took
    // input.
    w.ViewTable2->SetCaretLine(1);
    for (int key : {Qt::Key_X, Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Return})
        Key(w.ViewTable2, key);
    EXPECT_EQ(w.ViewTable2->Lines(), before); // typed keys change nothing
}

// Print, preview, printer setup, edit, help and every export entry stay disabled until their hooks
// are set; quick print and copy work without any hook.
TEST_F(OverviewWindowTest, EntriesOfLaterWindowsAreDisabledUntilTheirHooksAreThere) {
    TPRMVIEW1 &w = ProgramList();
    for (QAction *a : {w.Print1, w.PrintPreview, w.Printersetup1, w.EditParameter1, w.HelpContents1})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction *a : w.ExportActions)
        EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(w.ExportB->isEnabled());
    EXPECT_FALSE(w.GO->isEnabled());
    EXPECT_TRUE(w.QuickPrint1->isEnabled());
    EXPECT_TRUE(w.Copy1->isEnabled());

    std::vector<int> actions, formats;
    // The print hook gets an action number: 0 for preview from both the menu and the button, 1 for
    // print and 2 for setup. The export hook gets the entry's position in ExportActions, here 0
    // and 10.
    OverviewPrintHook = [&](int a) { actions.push_back(a); };
    OverviewExportHook = [&](int f) { formats.push_back(f); };
    // With Help on, the fake services record each help topic asked for, which is checked at the
    // end.
    FakeServices services;
    services.Help = true;
    w.UpdateHookedEntries();
    w.PrintPreview->trigger();
    w.Print1->trigger();
    w.Printersetup1->trigger();
    w.PrintPreviewB->click();
    w.ExportActions[0]->trigger();
    w.ExportActions[10]->trigger();
    w.HelpContents1->trigger();
    EXPECT_EQ(actions, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(formats, (std::vector<int>{0, 10}));
    EXPECT_EQ(services.HelpTopics, QStringList{QStringLiteral("Parameter_Overview")});
}

TEST_F(OverviewWindowTest, ClickHighlightsTheCaretLineInBreakPoint) {
    TPRMVIEW1 &w = ProgramList();
    w.ViewTable2->SetCaretLine(2);
    w.ViewTable2Click();
    EXPECT_EQ(w.ViewTable2->HighlightedLine(), 2);
    w.ViewTable2->SetCaretLine(4);
    w.ViewTable2Click();
    EXPECT_EQ(w.ViewTable2->HighlightedLine(), 4); // the one before is back in its own style
    EXPECT_EQ(w.ViewTable2->LineStyle(2), 0);
    EXPECT_EQ(TMemoView::Style(BreakPoint()).Name, QStringLiteral("BreakPoint"));

    // A real click on a line does the same.
    w.show();
    const QRect r = w.ViewTable2->cursorRect(QTextCursor(w.ViewTable2->document()->findBlockByNumber(1)));
    Click(w.ViewTable2->viewport(), r.center());
    EXPECT_EQ(w.ViewTable2->CaretLine(), 1);
    EXPECT_EQ(w.ViewTable2->HighlightedLine(), 1);
    w.hide();
}

// Only RequestedOverviewKind changes between calls while the window content stays the same. The
// drive memory, differences and modified lists get no highlight; the search list does.
TEST_F(OverviewWindowTest, NoHighlightInTheOtherLists) {
    TPRMVIEW1 &w = ProgramList();
    for (int kind : {OverviewDriveMemory, OverviewDifferences, OverviewModified}) {
        RequestedOverviewKind = kind;
        w.ViewTable2->SetCaretLine(2);
        w.ViewTable2Click();
        EXPECT_EQ(w.ViewTable2->HighlightedLine(), -1) << kind;
    }
    RequestedOverviewKind = OverviewSearch;
    w.ViewTable2Click();
    EXPECT_EQ(w.ViewTable2->HighlightedLine(), 2);
}

TEST_F(OverviewWindowTest, EditJumpOpensTheGroupWindowOnThePageOfTheParameter) {
    InstallGroupWindow();
    TPRMVIEW1 &w = ProgramList();
    w.ViewTable2->SetCaretLine(4); // A005, while B005 exists as well
    w.ViewTable2DblClick();
    EXPECT_EQ(jump.calls, 1);
    EXPECT_EQ(jump.group, 'A');
    EXPECT_EQ(jump.page, 3);
    EXPECT_EQ(AdvancedHighlightNumber, 5);
    EXPECT_EQ(BasicHighlightNumber, -1);
    EXPECT_EQ(w.ViewTable2->HighlightedLine(), 4);

    // The Edit menu entry does what a double click does: for B007 it opens group B on page 1 and
    // sets the basic number to 7.
    w.ViewTable2->SetCaretLine(2); // B007 by the menu entry
    w.EditParameter1->trigger();
    EXPECT_EQ(jump.group, 'B');
    EXPECT_EQ(jump.page, 1);
    EXPECT_EQ(BasicHighlightNumber, 7);
}

TEST_F(OverviewWindowTest, EditJumpIgnoresHeadingsEmptyLinesAndTheDifferences) {
    InstallGroupWindow();
    TPRMVIEW1 &w = ProgramList();
    w.ViewTable2->SetCaretLine(0); // "Basic Parameters"
    w.ViewTable2DblClick();
    w.ViewTable2->SetCaretLine(3); // "Advanced Parameters"
    w.ViewTable2DblClick();
    EXPECT_EQ(jump.calls, 0);

    ParamList[3]->TransferValue = 2;
    ShowDifferencesOverview(0, DriveType, DriveType, 0);
    RequestedOverviewKind = OverviewDifferences;
    // In the differences list, neither a double click nor GO opens a group window, on any of these
    // lines.
    for (int line : {1, 13, 14}) { // an empty title line and the pair of A005
        w.ViewTable2->SetCaretLine(line);
        w.ViewTable2DblClick();
        w.GOClick();
    }
    EXPECT_EQ(jump.calls, 0);
    RequestedOverviewKind = OverviewProgramMemory;
    w.ViewTable2->SetCaretLine(1); // the empty title line
    w.ViewTable2DblClick();
    EXPECT_EQ(jump.calls, 0);
    w.hide();
}

// No caret line was set, so GO shows only the expected information box and opens nothing.
TEST_F(OverviewWindowTest, EditWithoutACaretLineAsksForOne) {
    InstallGroupWindow();
    TPRMVIEW1 &w = ProgramList();
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Information, QStringLiteral("Select parameter from list first!"));
    w.GOClick();
    EXPECT_EQ(jump.calls, 0);
}

TEST_F(OverviewWindowTest, AnEditRebuildsTheProgramListAndKeepsTheLineHighlighted) {
    InstallGroupWindow([] {
        ParamList[3]->ModeValues[0] = 2.5f;
        GroupWindowChanged = true;
    });
    TPRMVIEW1 &w = ProgramList();
    w.ViewTable2->SetCaretLine(4);
    w.ViewTable2DblClick();
    EXPECT_EQ(OverviewKind, OverviewRebuilt);
    EXPECT_EQ(w.ViewTable2->Line(4), LineOf(QStringLiteral("A005 "), QStringLiteral("Motor Rated Current"),
                                            QStringLiteral("2.5 A")));
    EXPECT_EQ(w.ViewTable2->CaretLine(), 4);
    EXPECT_EQ(w.ViewTable2->HighlightedLine(), 4);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Active Parameters: Program Memory")); // caption unchanged
}

TEST_F(OverviewWindowTest, AnEditFromTheDriveListDoesNotRebuild) {
    InstallGroupWindow([] {
        ParamList[3]->ModeValues[0] = 2.5f;
        GroupWindowChanged = true;
    });
    RequestedOverviewKind = OverviewDriveMemory;
    TPRMVIEW1 *w = OverviewWindow();
    w->VIEWPARAMETERTABLE(ParamList, 0, OverviewDriveMemory, DriveType);
    w->ViewTable2->SetCaretLine(4);
    w->ViewTable2DblClick();
    EXPECT_EQ(jump.calls, 1);
    EXPECT_EQ(OverviewKind, OverviewDriveMemory);
    EXPECT_EQ(w->ViewTable2->HighlightedLine(), -1);
    EXPECT_TRUE(w->ViewTable2->Line(4).endsWith(QStringLiteral("1.5 A")));
}

// "motor+1.5 a" matches only A005, since A006 shows 230 V. The callback runs while the result
// window is modal, and its edit turns 1.5 into 2.5. The rebuilt search then finds nothing: the
// expected message appears and the list ends up empty, while the search kind and text are kept.
TEST_F(OverviewWindowTest, AnEditedSearchHitThatNoLongerMatchesDropsOut) {
    InstallGroupWindow([] {
        ParamList[3]->ModeValues[0] = 2.5f;
        GroupWindowChanged = true;
    });
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("PRMVIEW1"), 0,
                      [](QDialog &) {
                          TMemoView &memo = Memo();
                          ASSERT_EQ(memo.LineCount(), 2); // the heading and A005
                          memo.SetCaretLine(1);
                          OverviewWindow()->ViewTable2DblClick();
                      })
        .Expect(MsgKind::Plain, QStringLiteral("No parameters were found that match your search criteria!"));
    ShowParameterSearchOverview(QStringLiteral("motor+1.5 a"));
    EXPECT_EQ(OverviewKind, OverviewSearch);
    EXPECT_EQ(OverviewSearchText, QStringLiteral("motor+1.5 a"));
    EXPECT_EQ(Lines(), QStringList());
    EXPECT_EQ(jump.calls, 1);
}

// A collapsed heading is copied all the same. The whole document ends up selected; characterCount
// includes the final paragraph separator, hence the minus one.
TEST_F(OverviewWindowTest, CopyPutsTheWholeListOnTheClipboard) {
    TPRMVIEW1 &w = ProgramList();
    Log.clear();
    w.ViewTable2->SetCollapsed(0, true); // collapsed lines are copied all the same
    w.Copy1->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), w.ViewTable2->Lines().join(QLatin1Char('\n')));
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("B005 Frequency Upper Limit")));
    EXPECT_EQ(Log, QStringList{QStringLiteral("Overview copied to clipboard")});
    EXPECT_EQ(w.ViewTable2->textCursor().selectedText().size(),
              w.ViewTable2->document()->characterCount() - 1);
}

TEST_F(OverviewWindowTest, HeadingsCollapseAndExpand) {
    TPRMVIEW1 &w = ProgramList();
    TMemoView &m = *w.ViewTable2;
    m.SetCollapsed(0, true);
    EXPECT_TRUE(m.IsCollapsed(0));
    EXPECT_FALSE(m.LineVisible(1));
    EXPECT_FALSE(m.LineVisible(2));
    EXPECT_TRUE(m.LineVisible(3)); // the next heading and what is under it stay
    EXPECT_TRUE(m.LineVisible(4));
    m.SetCollapsed(0, false);
    EXPECT_TRUE(m.LineVisible(1));
    m.SetCollapsed(1, true); // an item line does not collapse
    EXPECT_FALSE(m.IsCollapsed(1));
}

// A printer query that returns true takes the direct route, and the setup hook sends the output to
// a PDF file instead. The 120 added lines fill more than one page. No message is expected, so any
// dialog would fail the test.
TEST_F(OverviewWindowTest, QuickPrintWritesTheListToTheDefaultPrinter) {
    SetPrinterQuery([] { return true; });
    const QString pdf = dir.filePath(QStringLiteral("quick.pdf"));
    SetDirectPrinterSetup([pdf](QPrinter &p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
    });
    TPRMVIEW1 &w = ProgramList();
    for (int i = 0; i < 120; ++i) // more than one page
        w.AddLine(QStringLiteral("line %1").arg(i));
    ScriptedMessages msgs; // no dialog on the way
    w.QuickPrint1->trigger();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    // The page count is the number after "/Count ", read digit by digit: "/Count 12" gives 1 and
    // then 12.
    const qsizetype at = bytes.indexOf("/Count ");
    ASSERT_GE(at, 0);
    int pages = 0;
    for (qsizetype i = at + 7; i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i])); ++i)
        pages = pages * 10 + (bytes[i] - '0');
    EXPECT_GE(pages, 2) << "more than one page";
}

// With no printer, each quick print opens the print dialog. The first is cancelled and writes
// nothing; the second is accepted with the file path. Both times the dialog offered a PDF file in
// the home folder.
TEST_F(OverviewWindowTest, QuickPrintWithoutAPrinterWritesThePdfFileChosen) {
    SetPrinterQuery([] { return false; });
    const QString pdf = dir.filePath(QStringLiteral("quick.pdf"));
    TPRMVIEW1 &w = ProgramList();
    w.AddLine(QStringLiteral("the only line"));
    ScriptedMessages msgs;
    msgs.ExpectPrintDialog(false).ExpectPrintDialog(true, pdf);
    w.QuickPrint1->trigger();
    EXPECT_FALSE(QFile::exists(pdf)) << "cancelled";
    w.QuickPrint1->trigger();
    ASSERT_EQ(msgs.PrintDialogOpenedOn.size(), 2);
    for (const QString &opened : msgs.PrintDialogOpenedOn) {
        EXPECT_TRUE(opened.startsWith(QStringLiteral("PDF ") + QDir::homePath() + QLatin1Char('/')))
            << opened.toStdString();
        EXPECT_TRUE(opened.endsWith(QStringLiteral(".pdf"))) << opened.toStdString();
    }
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("%PDF"));
}

// While the preview is open, Exit, GO and Escape each show the message and keep the window, hence
// three expected messages. Once the flag is cleared, Exit hides the window.
TEST_F(OverviewWindowTest, ExitAndEditWaitForTheReportPreview) {
    InstallGroupWindow();
    TPRMVIEW1 &w = ProgramList();
    w.show();
    OverviewReportOpen = true;
    const QString text = QStringLiteral("Close print preview window first!\r\rIf the preview window is not "
                                        "visible try moving the overview window.");
    ScriptedMessages msgs;
    msgs.Expect(MsgKind::Information, text)
        .Expect(MsgKind::Information, text)
        .Expect(MsgKind::Information, text);
    w.Exit1->trigger();
    EXPECT_TRUE(w.isVisible());
    w.ViewTable2->SetCaretLine(4);
    w.GOClick();
    EXPECT_EQ(jump.calls, 0);
    Key(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    OverviewReportOpen = false;
    w.Exit1->trigger();
    EXPECT_FALSE(w.isVisible());
}

// Showing the window copies ProjectName into the label and clears OverviewReportOpen.
TEST_F(OverviewWindowTest, ShowingTakesTheProjectNameAndClosesTheReportState) {
    ProjectName = QStringLiteral("Conveyor 3");
    OverviewReportOpen = true;
    TPRMVIEW1 &w = ProgramList();
    w.show();
    EXPECT_EQ(w.PROJECTNAMELABEL->text(), QStringLiteral("Conveyor 3"));
    EXPECT_FALSE(OverviewReportOpen);
    w.hide();
}

// Read as rich text, this name would load the 600-pixel picture and make the label over 100 pixels
// tall; as plain text it stays one line. The drive type and software labels are plain text too.
TEST_F(OverviewWindowTest, AProjectNameThatLooksLikeMarkupIsShownAsWritten) {
    // A picture the name would load as rich text: tall, so that a label showing it would grow.
    QTemporaryDir pictures;
    const QString picture = pictures.filePath(QStringLiteral("tall.png"));
    QImage tall(20, 600, QImage::Format_RGB32);
    tall.fill(Qt::black);
    ASSERT_TRUE(tall.save(picture));
    ProjectName = QStringLiteral("<img src=\"%1\"> & <b>bold</b>").arg(picture);
    TPRMVIEW1 &w = ProgramList();
    w.show();
    const QImage shot = w.grab().toImage();
    // If K7_GRAB_DIR is set, the screenshot is saved there for viewing; otherwise nothing is
    // written.
    if (const QByteArray grabs = qgetenv("K7_GRAB_DIR"); !grabs.isEmpty())
        shot.save(QString::fromLocal8Bit(grabs) + QStringLiteral("/overview-markup-name.png"));
    EXPECT_EQ(w.PROJECTNAMELABEL->textFormat(), Qt::PlainText);
    EXPECT_EQ(w.PROJECTNAMELABEL->text(), ProjectName);
    EXPECT_LT(w.PROJECTNAMELABEL->sizeHint().height(), 100) << "the picture was loaded";
    for (QLabel *l : {w.DRVT, w.DRVSOFT, w.DRVT2, w.DRVSOFT2})
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
    w.hide();
    // ProjectName is global, so it is cleared to keep the markup out of later tests.
    ProjectName.clear();
}

// Moving the bar to the left and hiding the window stores the layout under MENU/LAYOUT. A window
// made afterwards by CreateOverviewWindow opens with the bar on the left.
TEST_F(OverviewWindowTest, TheBarLayoutIsKeptInTheSettings) {
    {
        TPRMVIEW1 &w = ProgramList();
        w.show();
        w.Bars->addToolBar(Qt::LeftToolBarArea, w.OverviewBar);
        w.hide();
    }
    EXPECT_FALSE(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\OVERVIEW"))
                     .ReadString(QStringLiteral("MENU"), QStringLiteral("LAYOUT"), QString())
                     .isEmpty());
    TPRMVIEW1 *again = CreateOverviewWindow(nullptr);
    again->show();
    EXPECT_EQ(again->Bars->toolBarArea(again->OverviewBar), Qt::LeftToolBarArea);
    again->hide();
}

// ---- Search dialog

TEST_F(OverviewWindowTest, SearchDialogOffersTheKeywordsAndTheLastText) {
    // The box offers 26 keywords, from "%" to "V/f". FormShow puts LastSearchText into the box and
    // clears SearchRequested.
    TSearchIt *s = SearchItWindow();
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Search for parameter(s)"));
    EXPECT_EQ(s->Label1->text(), QStringLiteral("Enter text to search for:"));
    EXPECT_EQ(s->SearchBox->count(), 26);
    EXPECT_EQ(s->SearchBox->itemText(0), QStringLiteral("%"));
    EXPECT_EQ(s->SearchBox->itemText(25), QStringLiteral("V/f"));
    EXPECT_EQ(s->SearchBox->toolTip(), QStringLiteral("Enter text then press enter or search button"));
    EXPECT_EQ(s->SearchB->text(), QStringLiteral("&Search"));
    EXPECT_EQ(s->SearchB->toolTip(), QStringLiteral("Start search"));
    EXPECT_EQ(s->CloseB->toolTip(), QStringLiteral("Close window"));
    LastSearchText = QStringLiteral("limit");
    SearchRequested = true;
    s->FormShow();
    EXPECT_EQ(s->SearchBox->currentText(), QStringLiteral("limit"));
    EXPECT_FALSE(SearchRequested);
}

// The dialog ends with 1 when Enter is pressed in the box's line edit. The text is kept as typed,
// blank included. " current" with its blank matches only "Motor Rated Current", so the result is
// its heading and A005, after the two log lines.
TEST_F(OverviewWindowTest, SearchFromTheDialogLogsAndShowsTheResults) {
    LastSearchText = QStringLiteral("old");
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("SearchIt"), 1,
                      [](QDialog &d) {
                          auto &s = static_cast<TSearchIt &>(d);
                          EXPECT_EQ(s.SearchBox->currentText(), QStringLiteral("old"));
                          s.SearchBox->setEditText(QStringLiteral("rated+ current"));
                          Key(s.SearchBox->lineEdit(), Qt::Key_Return); // Enter in the box
                      })
        .ExpectDialog(QStringLiteral("PRMVIEW1"), 0);
    RunParameterSearch();
    EXPECT_EQ(LastSearchText, QStringLiteral("rated+ current"));
    EXPECT_EQ(Log, (QStringList{QStringLiteral("Parameter Search for \"rated+ current\""),
                                QStringLiteral("Overview activated: Search results")}));
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("Advanced Parameters"),
                                    LineOf(QStringLiteral("A005 "), QStringLiteral("Motor Rated Current"),
                                           QStringLiteral("1.5 A"))}));
}

// Closing ends the dialog with 0: the typed text is dropped, LastSearchText stays, and nothing is
// logged.
TEST_F(OverviewWindowTest, SearchDialogClosedKeepsTheLastText) {
    LastSearchText = QStringLiteral("old");
    ScriptedMessages msgs;
    msgs.ExpectDialog(QStringLiteral("SearchIt"), 0, [](QDialog &d) {
        auto &s = static_cast<TSearchIt &>(d);
        s.SearchBox->setEditText(QStringLiteral("typed"));
        s.CloseB->click();
    });
    RunParameterSearch();
    EXPECT_EQ(LastSearchText, QStringLiteral("old"));
    EXPECT_TRUE(Log.isEmpty());
}

// The text is written to FHIS/SF under the SETUP key and read back from there.
TEST_F(OverviewWindowTest, LastSearchTextIsKeptInTheSettings) {
    LastSearchText = QStringLiteral("hz+limit");
    StoreLastSearchText();
    LastSearchText.clear();
    LoadLastSearchText();
    EXPECT_EQ(LastSearchText, QStringLiteral("hz+limit"));
    EXPECT_EQ(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"))
                  .ReadString(QStringLiteral("FHIS"), QStringLiteral("SF"), QString()),
              QStringLiteral("hz+limit"));
}

// /dev/null is a file, so no folder under it can be made and both stores fail. Each failure shows
// its error and beeps, which gives two beeps. The layout is stored on hide, so its message is
// expected around w.hide(). The settings file and beep hook are restored afterwards.
TEST_F(OverviewWindowTest, TheSearchTextAndTheBarLayoutSayWhenTheyCouldNotBeStored) {
    const QString previous = SettingsStore::File();
    SettingsStore::SetFile(QStringLiteral("/dev/null/settings.ini")); // a folder that can never exist
    int beeps = 0;
    SetBeepHook([&] { ++beeps; });
    {
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error, QStringLiteral("Not possible to save search history to disk!"));
        LastSearchText = QStringLiteral("hz+limit");
        StoreLastSearchText();
    }
    {
        TPRMVIEW1 &w = ProgramList();
        w.show();
        ScriptedMessages msgs;
        msgs.Expect(MsgKind::Error, QStringLiteral("Not possible to save window layout to disk!"));
        w.hide();
    }
    EXPECT_EQ(beeps, 2);
    SetBeepHook(nullptr);
    SettingsStore::SetFile(previous);
}

} // namespace
