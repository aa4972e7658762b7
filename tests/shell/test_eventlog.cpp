/*
 * Exercises the main window's event log through TMainForm: lines added by the shared AddToEventLog
 * routine, clearing, copying, showing and hiding, and saving, opening and printing through
 * scripted dialogs. The EventLog fixture builds a fresh form for each test with the log option on,
 * and rebuilds the drive variables before and after so that globals such as CurrentFileName or
 * TransferBusy do not reach the next test. Each ScriptedMessages object lists, in order, the
 * dialogs and messages a call must raise and what they answer. Printed output is checked by
 * running pdftotext on the PDF file the print dialog was pointed at.
 */
#include "model/vardrive.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "shell/menu2.h"
#include "tests/support/full_disk.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/test_line.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace {
const QString Welcome = QStringLiteral("Welcome to K7 Link Software");
const QString ExtensionWarning =
    QStringLiteral("The Extension specified does not match the event file extension, the program will "
                   "automatically update the specified extension to the correct extension.");

// Text of each line, without its time stamp.
QStringList Texts(const TMainForm &form) {
    // Cuts each line after its first " > ". A line without the arrow loses only its first two
    // characters, because indexOf gives -1 and mid starts at 2.
    QStringList texts;
    for (const QString &line : form.EventLogLines())
        texts << line.mid(line.indexOf(QStringLiteral(" > ")) + 3);
    return texts;
}

QByteArray ReadAll(const QString &path) {
    QFile f(path);
    // A file that cannot be opened reads as empty bytes, so a missing file fails the comparison
    // instead of the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // A failed open here ends only this helper, not the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class EventLog : public ::testing::Test {
protected:
    void SetUp() override {
        // The drive variables are rebuilt before the form exists, and the option is set first, so
        // the panel starts out shown.
        InitDriveVariables();
        OptShowEventLog = true;
        form = std::make_unique<TMainForm>(TestLine());
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        // The form is freed before the globals are reset, so nothing the window still holds sees
        // them change under it.
        form.reset();
        SetPrinterQuery(nullptr);
        InitDriveVariables();
    }
    QString Path(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    std::unique_ptr<TMainForm> form;
};
} // namespace

TEST_F(EventLog, LineIsTimeStampArrowAndText) {
    // The stamp is month/day/year with zero-padded fields: March 7, 2024 at 9:05:03 gives
    // 03/07/2024 09:05:03, not 07/03.
    EXPECT_EQ(EventLogTimeStamp(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 3))),
              QStringLiteral("03/07/2024 09:05:03"));
    EXPECT_EQ(EventLogTimeStamp(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58))),
              QStringLiteral("12/31/1999 23:59:58"));

    AddToEventLog(QStringLiteral("Communication ONLINE")); // the shared routine reaches the window
    const QStringList lines = form->EventLogLines();
    // A new form starts with no lines at all; the welcome line comes only from Clear.
    ASSERT_EQ(lines.size(), 1);
    const QRegularExpression format(
        QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d > Communication ONLINE$"));
    EXPECT_TRUE(format.match(lines[0]).hasMatch()) << lines[0].toStdString();
}

TEST_F(EventLog, TheServicesGoWithTheWindow) {
    ShellServices *mains = &Services();
    form.reset();
    // Once the window is gone, the shared routines must reach something else. The two calls below
    // pass simply by returning without touching the freed window.
    EXPECT_NE(&Services(), mains) << "a freed window must not be reached";
    EXPECT_EQ(MainForm, nullptr);
    AddToEventLog(QStringLiteral("nobody listens"));
    SetMainCaption(QStringLiteral("nobody shows it"));
}

TEST_F(EventLog, ClearLeavesOnlyTheWelcomeLine) {
    for (int i = 0; i < 5; ++i)
        AddToEventLog(QStringLiteral("event %1").arg(i));
    form->ClearInfoClick();
    // Clearing does not leave the log empty: it drops the five events and writes the welcome line
    // back.
    EXPECT_EQ(Texts(*form), QStringList{Welcome});
}

TEST_F(EventLog, TypedKeysAreIgnored) {
    AddToEventLog(QStringLiteral("keep me"));
    const QString before = form->InfoCenter->toPlainText();
    form->InfoCenter->moveCursor(QTextCursor::End);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(form->InfoCenter, &press);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(form->InfoCenter, &del);
    // The panel is read-only, so neither a printable key nor Backspace at the end changes the
    // text.
    EXPECT_EQ(form->InfoCenter->toPlainText(), before);
}

TEST_F(EventLog, CopyPutsTheSelectionOnTheClipboard) {
    AddToEventLog(QStringLiteral("first"));
    AddToEventLog(QStringLiteral("second"));
    QApplication::clipboard()->clear();
    form->InfoCenter->selectAll();
    form->SpeedButton2Click();
    EXPECT_EQ(QApplication::clipboard()->text(), form->InfoCenter->toPlainText());
}

TEST_F(EventLog, ShowHideFollowsTheOptionAndStoresIt) {
    EXPECT_FALSE(form->InfoC->isHidden());
    EXPECT_EQ(form->ShowEventLog->toolTip(), QStringLiteral("Hide event log"));

    form->ShowEventLogClick();
    EXPECT_FALSE(OptShowEventLog);
    EXPECT_TRUE(form->InfoC->isHidden());
    EXPECT_EQ(form->ShowEventLog->toolTip(), QStringLiteral("Show event log"));
    // The option is stored as "0" or "1" under PRG / L11 in the SETUP settings each time the
    // button toggles it.
    EXPECT_EQ(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"))
                  .ReadString(QStringLiteral("PRG"), QStringLiteral("L11"), QString()),
              QStringLiteral("0"));

    form->ShowEventLogClick();
    EXPECT_TRUE(OptShowEventLog);
    EXPECT_FALSE(form->InfoC->isHidden());
    EXPECT_EQ(SettingsStore(QStringLiteral("SOFTWARE\\ORVI\\K7\\SETUP"))
                  .ReadString(QStringLiteral("PRG"), QStringLiteral("L11"), QString()),
              QStringLiteral("1"));

    OptShowEventLog = false; // as the Program Setup leaves it
    // ApplyEventLogVisibility reads the option again, for when some other dialog changed it
    // without going through the button.
    form->ApplyEventLogVisibility();
    EXPECT_TRUE(form->InfoC->isHidden());
}

TEST_F(EventLog, PanelIsHiddenAtCreationWhenTheOptionIsOff) {
    form.reset();
    OptShowEventLog = false;
    form = std::make_unique<TMainForm>(TestLine());
    EXPECT_TRUE(form->InfoC->isHidden());
    EXPECT_EQ(form->ShowEventLog->toolTip(), QStringLiteral("Show event log"));
}

// ---- Save

struct SaveCase {
    // The name typed into the save dialog, whether the extension warning must show, and the file
    // that must come out.
    const char *typed;
    bool warns;
    const char *written;
};

class EventLogSave : public EventLog, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(EventLogSave, ExtensionIsForcedToINF) {
    const SaveCase &c = GetParam();
    AddToEventLog(QStringLiteral("saved line"));
    ScriptedMessages msgs;
    msgs.ExpectSaveFile(Path(QString::fromLatin1(c.typed)));
    if (c.warns)
        msgs.Expect(MsgKind::Warning, ExtensionWarning);
    form->SaveEventLogClick();
    EXPECT_TRUE(msgs.AllShown());
    const QByteArray bytes = ReadAll(Path(QString::fromLatin1(c.written)));
    EXPECT_TRUE(bytes.endsWith(" > saved line\r\n")) << bytes.toStdString();
    // Exactly one CR LF line, because a fresh form holds only the one added line.
    EXPECT_EQ(bytes.count('\n'), 1);
}

// Only the part after the last dot is replaced, so "two.dots.txt" becomes "two.dots.INF". The
// check is case-sensitive: "lower.inf" still warns and is rewritten to ".INF". A name with no
// extension gets ".INF" added without a warning.
INSTANTIATE_TEST_SUITE_P(Names, EventLogSave,
                         ::testing::Values(SaveCase{"project.K7T", true, "project.INF"},
                                           SaveCase{"lower.inf", true, "lower.INF"},
                                           SaveCase{"plain", false, "plain.INF"},
                                           SaveCase{"exact.INF", false, "exact.INF"},
                                           SaveCase{"two.dots.txt", true, "two.dots.INF"}),
                         [](const ::testing::TestParamInfo<SaveCase> &info) {
                             // gtest allows only letters, digits and underscores in parameter
                             // names, so dots become underscores.
                             std::string name = info.param.typed;
                             for (char &ch : name)
                                 if (ch == '.')
                                     ch = '_';
                             return name;
                         });

TEST_F(EventLog, SaveProposesFileNameThenProjectThenDefault) {
    struct {
        QString file, project, proposed;
    } cases[] = {
        {QStringLiteral("/data/pump.K7T"), QStringLiteral("Pump"), QStringLiteral("/data/pump.K7T")},
        {QString(), QStringLiteral("Pump"), QStringLiteral("Pump")},
        {QString(), QString(), QStringLiteral("K7PROJECT.INF")},
    };
    // The proposed name is the current file if there is one, then the project name, then
    // K7PROJECT.INF. Cancelling the save dialog ends the call before any question is asked.
    for (const auto &c : cases) {
        CurrentFileName = c.file;
        ProjectName = c.project;
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(QString()); // cancelled: nothing written, nothing asked
        form->SaveEventLogClick();
        EXPECT_EQ(msgs.LastDialogDir, c.proposed);
    }
}

TEST_F(EventLog, SaveOverAnExistingFileAsksFirst) {
    AddToEventLog(QStringLiteral("new contents"));
    const QString target = Path(QStringLiteral("log.INF"));
    WriteFile(target, "old contents\r\n");
    // The question uses a bare CR between its two sentences, and the expected text must match it
    // exactly.
    const QString question = target + QStringLiteral(" already exists!\rDo you want to replace it?");
    {
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(target).Expect(MsgKind::Warning, question, MsgResult::No);
        form->SaveEventLogClick();
    }
    // Answering No leaves the old bytes; answering Yes below replaces them.
    EXPECT_EQ(ReadAll(target), QByteArray("old contents\r\n"));
    {
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(target).Expect(MsgKind::Warning, question, MsgResult::Yes);
        form->SaveEventLogClick();
    }
    EXPECT_TRUE(ReadAll(target).endsWith(" > new contents\r\n"));
}

TEST_F(EventLog, SaveFailureIsReportedAndLeavesNoFile) {
    AddToEventLog(QStringLiteral("x"));
    const QString target = Path(QStringLiteral("missing/folder/log.INF"));
    ScriptedMessages msgs;
    msgs.ExpectSaveFile(target).Expect(MsgKind::Error, QStringLiteral("Error while saving event log!"));
    form->SaveEventLogClick();
    // A folder that does not exist makes the write fail. The error is shown and no file is
    // created.
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(EventLog, SaveOnAFullDiskIsReportedAndKeepsTheOldLog) {
    FullDisk disk;
    SKIP_WITHOUT_FULL_DISK(disk);
    AddToEventLog(QStringLiteral("new line"));
    const QString target = disk.Path(QStringLiteral("log.INF"));
    ASSERT_TRUE(disk.Place(QStringLiteral("log.INF"), "old log\r\n"));
    ASSERT_TRUE(disk.Fill());
    ScriptedMessages msgs;
    msgs.ExpectSaveFile(target)
        .Expect(MsgKind::Warning, target + QStringLiteral(" already exists!\rDo you want to replace it?"),
                MsgResult::Yes)
        .Expect(MsgKind::Error, QStringLiteral("Error while saving event log!"));
    form->SaveEventLogClick();
    EXPECT_TRUE(msgs.AllShown());
    // After a failed write on a full disk, the old log must still be whole and no other file may
    // be left next to it.
    EXPECT_EQ(ReadAll(target), "old log\r\n");
    EXPECT_EQ(disk.Entries(), QStringList{QStringLiteral("log.INF")});
}

TEST_F(EventLog, SaveAndOpenDoNothingWhileATransferRuns) {
    TransferBusy = true;
    ScriptedMessages msgs; // no dialog may open
    form->SaveEventLogClick();
    form->OpenEventLogClick();
    // While a transfer runs, neither click opens a dialog or a message.
    EXPECT_TRUE(msgs.Shown.isEmpty());
}

// ---- Open

TEST_F(EventLog, OpenReplacesTheLinesAndNewEventsFollowThem) {
    AddToEventLog(QStringLiteral("will be replaced"));
    const QString file = Path(QStringLiteral("old.INF"));
    // CR LF and LF line ends alike; a Windows-1252 byte comes back as its character.
    WriteFile(file, "01/02/2023 10:00:00 > first\r\n01/02/2023 10:00:01 > caf\xe9 \x80\n");
    {
        ScriptedMessages msgs;
        msgs.ExpectOpenFile(file);
        form->OpenEventLogClick();
        // For the open dialog, LastDialogDir records the "*.INF" filter.
        EXPECT_EQ(msgs.LastDialogDir, QStringLiteral("*.INF"));
    }
    AddToEventLog(QStringLiteral("after"));
    EXPECT_EQ(Texts(*form), (QStringList{QStringLiteral("first"), QStringLiteral("caf\u00e9 \u20ac"),
                                         QStringLiteral("after")}));
    // Loaded lines keep the time stamps from the file, and new events are added after them.
    EXPECT_TRUE(form->EventLogLines()[0].startsWith(QStringLiteral("01/02/2023 10:00:00")));
}

TEST_F(EventLog, SavedLogReopensUnchanged) {
    AddToEventLog(QStringLiteral("Communication Error: Received CRC does not match!"));
    AddToEventLog(QStringLiteral("caf\u00e9"));
    const QStringList before = form->EventLogLines();
    const QString file = Path(QStringLiteral("round.INF"));
    {
        ScriptedMessages msgs;
        msgs.ExpectSaveFile(file);
        form->SaveEventLogClick();
    }
    form->ClearInfoClick();
    {
        ScriptedMessages msgs;
        msgs.ExpectOpenFile(file);
        form->OpenEventLogClick();
    }
    // Saving, clearing and opening gives back the same lines, stamps and non-ASCII text included.
    EXPECT_EQ(form->EventLogLines(), before);
}

TEST_F(EventLog, OpenRefusesAFifoWithoutBlocking) {
    AddToEventLog(QStringLiteral("kept"));
    const QString fifo = Path(QStringLiteral("fifo.INF"));
    // Opening a FIFO that has no writer would block a plain read for ever. The test finishes only
    // if the open is refused with the error and the log is kept.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ScriptedMessages msgs;
    msgs.ExpectOpenFile(fifo).Expect(MsgKind::Error, QStringLiteral("Error while opening event log!"));
    form->OpenEventLogClick();
    EXPECT_EQ(Texts(*form), QStringList{QStringLiteral("kept")});
}

TEST_F(EventLog, OpenFailureLeavesTheLogAsItWas) {
    AddToEventLog(QStringLiteral("still here"));
    ScriptedMessages msgs;
    msgs.ExpectOpenFile(Path(QStringLiteral("none.INF")))
        .Expect(MsgKind::Error, QStringLiteral("Error while opening event log!"));
    form->OpenEventLogClick();
    EXPECT_EQ(Texts(*form), QStringList{QStringLiteral("still here")});
}

// ---- Print

TEST_F(EventLog, PrintWritesTheLogToThePrinter) {
    SetPrinterQuery([] { return true; });
    AddToEventLog(QStringLiteral("printed line"));
    const QString pdf = Path(QStringLiteral("log.pdf"));
    ScriptedMessages msgs;
    msgs.ExpectPrintDialog(true, pdf);
    form->PrinterSetup1Click();
    // Checks only the file header; the tests below check page content.
    EXPECT_TRUE(ReadAll(pdf).startsWith("%PDF"));
}

// What pdftotext finds on each page of a PDF: the words of each line, and where the lowest
// glyph of the page ends, in points from the top.
struct PdfPage {
    QStringList lines;
    // Bottom of the lowest word on the page, and the page height, both in points from the top.
    double lowest = 0;
    double height = 0;
};

std::vector<PdfPage> PdfPages(const QString &pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // Not starting, running longer than 30 s or exiting non-zero all give no pages, which the
    // callers' size checks then report.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    std::vector<PdfPage> pages;
    const QRegularExpression pageTag(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    const QRegularExpression word(QStringLiteral(
        "<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    double lastTop = -1;
    // In -bbox output, each page tag and each word sits on a line of its own.
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (const auto m = pageTag.match(line); m.hasMatch()) {
            pages.push_back({{}, 0, m.captured(2).toDouble()});
            lastTop = -1;
        } else if (const auto w = word.match(line); w.hasMatch() && !pages.empty()) {
            const double top = w.captured(1).toDouble();
            QString text = w.captured(3);
            // "&amp;" is decoded last so that an escaped "&amp;gt;" becomes "&gt;" and is not
            // decoded twice into ">".
            text.replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            // A word whose top is more than one point below the previous word's top starts a new
            // line. Otherwise it is joined to the current line with a space.
            if (pages.back().lines.isEmpty() || top > lastTop + 1)
                pages.back().lines << text;
            else
                pages.back().lines.last() += QLatin1Char(' ') + text;
            lastTop = top;
            pages.back().lowest = std::max(pages.back().lowest, w.captured(2).toDouble());
        }
    }
    return pages;
}

// A page height (in points, no margins) at which the last line that fits by its baseline has
// descenders reaching past the bottom: where a break that looked at the baseline alone cuts a line.
int HeightThatCutsALine() {
    QPrinter probe;
    probe.setOutputFormat(QPrinter::PdfFormat);
    QFont font(QStringLiteral("Courier"), 10);
    font.setStyleHint(QFont::Courier);
    font.setFixedPitch(true);
    // Tries heights from 300 to 799 points and returns the first one where the glyphs overshoot by
    // at least 3 points; 0 means none did. With ascent 10, line spacing 12 and descent 3 px on a
    // 95 px page: (95-10)/12 = 7, so the last baseline is 10+84 = 94, and 94+3-95 = 2 px over.
    for (int h = 300; h < 800; ++h) {
        probe.setPageSize(QPageSize(QSizeF(420, h), QPageSize::Point));
        probe.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        const QFontMetrics fm(font, &probe);
        const int page = probe.pageLayout().paintRectPixels(probe.resolution()).height();
        // Integer division counts how many whole line spacings fit below the first baseline.
        const int lastBaseline = fm.ascent() + (page - fm.ascent()) / fm.lineSpacing() * fm.lineSpacing();
        const double overPoints = (lastBaseline + fm.descent() - page) * 72.0 / probe.resolution();
        if (overPoints >= 3)
            return h;
    }
    return 0;
}

// Many pages, each ending where a line would be cut: every line printed once, in order, and the
// lowest descender of every page within it.
TEST_F(EventLog, PrintoutBreaksPagesBeforeALineThatWouldNotFit) {
    const int height = HeightThatCutsALine();
    ASSERT_GT(height, 0);
    SetPrinterQuery([] { return true; });
    form->ClearInfoClick();
    QStringList expected{Welcome};
    for (int i = 1; i <= 150; ++i) {
        // Every line has descenders, and the zero-padded number (001…150) keeps the lines distinct
        // and in order.
        const QString text = QStringLiteral("gjpqy line %1").arg(i, 3, 10, QLatin1Char('0'));
        AddToEventLog(text);
        expected << text;
    }
    // The printout ends with an empty line and the footer.
    expected << QString() << QStringLiteral("K7 Link Software - ORVI");
    const QString pdf = Path(QStringLiteral("pages.pdf"));
    ScriptedMessages msgs;
    msgs.ExpectPrintDialog(true, pdf, QPageSize(QSizeF(420, height), QPageSize::Point));
    form->PrinterSetup1Click();

    const std::vector<PdfPage> pages = PdfPages(pdf);
    ASSERT_GE(pages.size(), 3u) << "pdftotext found no pages";
    QStringList printed;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const PdfPage &page = pages[i];
        EXPECT_NEAR(page.height, height, 0.5);
        // Half a point of slack allows for rounding in the pdftotext coordinates.
        EXPECT_LE(page.lowest, height + 0.5) << "page " << i + 1 << ": a line is cut off at the bottom";
        for (const QString &line : page.lines) {
            const qsizetype arrow = line.indexOf(QStringLiteral(" > "));
            // The footer has no arrow and is kept whole.
            printed << (arrow < 0 ? line : line.mid(arrow + 3));
        }
    }
    expected.removeAll(QString()); // an empty line leaves no word
    // The lists are compared as joined strings so that a failure prints a readable diff.
    EXPECT_EQ(printed.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

TEST_F(EventLog, PrintWithoutPrinterGoesToThePdfFileOfTheDialog) {
    SetPrinterQuery([] { return false; });
    form->show();
    AddToEventLog(QStringLiteral("printed without a printer"));
    const QString proposed = QDir::homePath() + QStringLiteral("/Event Log.pdf");
    ScriptedMessages msgs;
    // With no printer, the dialog opens on a PDF file named "Event Log.pdf" in the home folder.
    // This first dialog is cancelled.
    msgs.ExpectPrintDialog(false);
    QTest::mouseClick(form->SpeedButton3, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(proposed)) << "cancelled";
    const QString pdf = Path(QStringLiteral("log.pdf"));
    msgs.ExpectPrintDialog(true, pdf);
    QTest::mouseClick(form->SpeedButton3, Qt::LeftButton);
    // Both openings propose the same file, so the cancelled first run left no state behind.
    EXPECT_EQ(msgs.PrintDialogOpenedOn,
              QStringList({QStringLiteral("PDF ") + proposed, QStringLiteral("PDF ") + proposed}));
    QStringList printed;
    for (const PdfPage &page : PdfPages(pdf))
        printed << page.lines;
    ASSERT_FALSE(printed.isEmpty()) << "pdftotext (poppler-utils) missing, or nothing printed";
    EXPECT_TRUE(printed.join(QLatin1Char('\n')).contains(QStringLiteral("printed without a printer")))
        << printed.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(printed.last(), QStringLiteral("K7 Link Software - ORVI"));
    // Only the two print dialogs appear; no message says there is no printer.
    EXPECT_EQ(msgs.Shown, QStringList({QStringLiteral("print dialog"), QStringLiteral("print dialog")}))
        << "no printer message";
}

TEST_F(EventLog, PrintCancelledOrEmptyPrintsNothing) {
    SetPrinterQuery([] { return true; });
    const QString pdf = Path(QStringLiteral("none.pdf"));
    AddToEventLog(QStringLiteral("x"));
    {
        ScriptedMessages msgs;
        msgs.ExpectPrintDialog(false, pdf);
        form->PrinterSetup1Click();
    }
    // Only a log loaded from an empty file has no lines at all.
    const QString empty = Path(QStringLiteral("empty.INF"));
    WriteFile(empty, QByteArray());
    {
        ScriptedMessages msgs;
        msgs.ExpectOpenFile(empty);
        form->OpenEventLogClick();
    }
    EXPECT_TRUE(form->EventLogLines().isEmpty());
    {
        ScriptedMessages msgs;
        // An empty log gets through the accepted print dialog, then stops at the warning, so no
        // PDF is written.
        msgs.ExpectPrintDialog(true, pdf).Expect(MsgKind::Warning, QStringLiteral("No information Present!"));
        form->PrinterSetup1Click();
    }
    EXPECT_FALSE(QFile::exists(pdf));
}
