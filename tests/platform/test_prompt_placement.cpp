// Prompts opened while a window kept on top is shown come up over it, through the real seam.
#include "platform/messages.h"
#include "platform/report.h"
#include "platform/reportpreview.h"
#include "tests/support/scripted_messages.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {
// What a prompt looked like while it was up.
struct Seen {
    bool shown = false;
    bool onTop = false;
    QWindow *transientParent = nullptr;
    bool active = false;
};

// Watches for the modal prompt, notes how it is placed and closes it.
class PromptWatch {
public:
    explicit PromptWatch(Seen &seen) : seen_(seen) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || !w->isVisible())
                return;
            // Give the activation that the placement asks for a turn of the loop.
            if (++turns_ < 3)
                return;
            seen_.shown = true;
            seen_.onTop = w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            seen_.transientParent = w->windowHandle() ? w->windowHandle()->transientParent() : nullptr;
            seen_.active = QApplication::activeWindow() == w;
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            else
                w->close();
        });
        timer_.start();
    }

private:
    Seen &seen_;
    QTimer timer_;
    int turns_ = 0;
};

// A window kept on top as the program has them: a dialog (the welcome and transfer windows) or a
// tool window without a parent (the progress note of an export).
std::unique_ptr<QDialog> OnTopWindow(bool tool) {
    auto w = std::make_unique<QDialog>(nullptr, (tool ? Qt::Tool : Qt::Dialog) | Qt::WindowStaysOnTopHint);
    w->resize(200, 80);
    w->show();
    w->activateWindow();
    QApplication::processEvents();
    return w;
}
} // namespace

// Every kind of prompt, over either kind of window kept on top: kept on top itself, transient
// for that window, and the active window.
TEST(PromptPlacement, EveryPromptComesUpOverTheWindowKeptOnTop) {
    QDialog reused; // a window of the program's own, shown more than once
    const std::vector<std::pair<const char *, std::function<void()>>> prompts = {
        {"message", [] { QtMessages().Show(MsgKind::Warning, QStringLiteral("Extension"), MsgButtons::OK); }},
        {"question",
         [] { QtMessages().Show(MsgKind::Confirmation, QStringLiteral("Abort?"), MsgButtons::YesNo); }},
        {"window", [&reused] { QtMessages().RunDialog(reused, QStringLiteral("X"), QString()); }},
        {"open file", [] { QtMessages().OpenFileName(QStringLiteral("Open"), QString(), QString()); }},
        {"save file",
         [] { QtMessages().SaveFileName(QStringLiteral("Save"), QString(), QString(), QString()); }},
    };
    for (bool tool : {false, true})
        for (const auto &[name, prompt] : prompts) {
            SCOPED_TRACE(std::string(name) + (tool ? " over a tool window" : " over a dialog"));
            auto onTop = OnTopWindow(tool);
            Seen seen;
            {
                PromptWatch watch(seen);
                prompt();
            }
            ASSERT_TRUE(seen.shown);
            EXPECT_TRUE(seen.onTop);
            EXPECT_EQ(seen.transientParent, onTop->windowHandle());
            EXPECT_TRUE(seen.active);
        }
    // Once no window is kept on top, the reused window comes up as it was made.
    EXPECT_FALSE(reused.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    Seen seen;
    {
        PromptWatch watch(seen);
        QtMessages().RunDialog(reused, QStringLiteral("X"), QString());
    }
    ASSERT_TRUE(seen.shown);
    EXPECT_FALSE(seen.onTop);
}

// A prompt opened from a modal window kept on top (the welcome window) goes over that window,
// and so does a prompt opened from a prompt.
TEST(PromptPlacement, PromptOfAModalWindowKeptOnTopGoesOverIt) {
    QDialog welcome(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    QDialog selection, inner;
    Seen seenSelection, seenInner;
    QTimer::singleShot(0, &welcome, [&] {
        QTimer::singleShot(0, &selection, [&] {
            seenSelection.shown = selection.isVisible();
            seenSelection.onTop = selection.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            seenSelection.transientParent = selection.windowHandle()->transientParent();
            {
                PromptWatch watch(seenInner);
                QtMessages().RunDialog(inner, QStringLiteral("inner"), QString());
            }
            selection.reject();
        });
        QtMessages().RunDialog(selection, QStringLiteral("selection"), QString());
        welcome.reject();
    });
    QtMessages().RunDialog(welcome, QStringLiteral("welcome"), QString());
    ASSERT_TRUE(seenSelection.shown);
    EXPECT_TRUE(seenSelection.onTop);
    EXPECT_EQ(seenSelection.transientParent, welcome.windowHandle());
    ASSERT_TRUE(seenInner.shown);
    EXPECT_TRUE(seenInner.onTop);
    EXPECT_EQ(seenInner.transientParent, selection.windowHandle());
}

// A window kept on top that is shown over an open modal window (the transfer window of a group
// window's transmit) belongs to that window: its buttons take clicks; a window shown by the plain
// show routine would be blocked by the modal one.
TEST(PromptPlacement, WindowKeptOnTopOverAModalWindowTakesClicks) {
    QWidget main;
    main.show();
    QDialog progress(&main, Qt::Dialog | Qt::WindowStaysOnTopHint);
    auto *abort = new QPushButton(QStringLiteral("&Abort"), &progress);
    int clicks = 0;
    QObject::connect(abort, &QPushButton::clicked, [&] { ++clicks; });
    QDialog group(&main);
    QWindow *owner = nullptr;
    QTimer::singleShot(0, &group, [&] {
        ShowKeptOnTop(progress);
        QApplication::processEvents();
        owner = progress.windowHandle()->transientParent();
        QTest::mouseClick(progress.windowHandle(), Qt::LeftButton, {},
                          abort->mapTo(&progress, abort->rect().center()));
        progress.hide();
        group.reject();
    });
    QtMessages().RunDialog(group, QStringLiteral("group"), QString());
    EXPECT_EQ(owner, group.windowHandle());
    EXPECT_EQ(clicks, 1);
    // Without a modal window it belongs to its parent again.
    ShowKeptOnTop(progress);
    EXPECT_EQ(progress.windowHandle()->transientParent(), main.windowHandle());
    progress.hide();
}

// A report preview beside a live window (itself modal over the main window) stays its window's
// own while it is open: a window manager keeps it above that window, and the prompts it opens go
// over the preview rather than over the window, which would then cover it.
TEST(PromptPlacement, PreviewBesideAModalWindowOwnsItsPrompts) {
    QMainWindow main;
    main.show();
    QDialog live(&main);
    live.setWindowModality(Qt::WindowModal);
    live.resize(400, 300);
    live.show();
    ReportContent content;
    content.Title = QStringLiteral("Report");
    const ReportLayout layout(content);
    QPointer<TReportPreview> preview = new TReportPreview(layout, QStringLiteral("Preview"), &live);
    preview->ShowBesideOwner();
    preview->activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeModalWidget(), &live);
    ASSERT_EQ(QApplication::activeWindow(), preview.data()) << "a window beside the modal one takes input";
    EXPECT_FALSE(preview->isModal());
    EXPECT_TRUE(preview->isWindow());
    ASSERT_NE(preview->windowHandle(), nullptr);
    EXPECT_EQ(preview->windowHandle()->transientParent(), live.windowHandle());
    EXPECT_EQ(PromptOwner(), preview.data());

    for (const auto &[name, prompt] : std::vector<std::pair<const char *, std::function<void()>>>{
             {"save file",
              [] { QtMessages().SaveFileName(QStringLiteral("Save"), QString(), QString(), QString()); }},
             {"message",
              [] { QtMessages().Show(MsgKind::Warning, QStringLiteral("Failed"), MsgButtons::OK); }}}) {
        SCOPED_TRACE(name);
        preview->activateWindow();
        QApplication::processEvents();
        Seen seen;
        {
            PromptWatch watch(seen);
            prompt();
        }
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.transientParent, preview->windowHandle());
    }
    // The live window's own prompts still go over it.
    live.activateWindow();
    QApplication::processEvents();
    EXPECT_EQ(PromptOwner(), &live);
    preview->close();
    QApplication::processEvents();
    EXPECT_TRUE(preview.isNull()) << "freed when closed";
}

// A click on the live window under a preview, even while that window is active, puts the
// preview back over it once the window manager has raised the window; so does its activation.
// And a preview is never made larger than the screen, nor put partly off it.
TEST(PromptPlacement, PreviewGoesBackOverItsWindowAfterEveryClickOnItAndFitsTheScreen) {
    QMainWindow main;
    main.show();
    QDialog live(&main);
    live.setWindowModality(Qt::WindowModal);
    live.resize(400, 300);
    auto *button = new QPushButton(QStringLiteral("Start"), &live);
    button->move(10, 10);
    live.show();
    ReportContent content;
    content.Title = QStringLiteral("Report");
    const ReportLayout layout(content);
    QPointer<TReportPreview> preview = new TReportPreview(layout, QStringLiteral("Preview"), &live);
    preview->ShowBesideOwner();
    const QRect room = preview->screen()->availableGeometry();
    EXPECT_TRUE(room.contains(preview->geometry()))
        << "on a screen of " << room.width() << " x " << room.height();
    {
        TReportPreview report(layout, QStringLiteral("Parameter report")); // shown modal on its own
        EXPECT_LE(report.height(), room.height());
        EXPECT_LE(report.width(), room.width());
    }

    int raised = 0;
    struct RaiseCount : QObject {
        int &count;
        explicit RaiseCount(int &c) : count(c) {}
        bool eventFilter(QObject *, QEvent *e) override {
            count += e->type() == QEvent::ZOrderChange;
            return false;
        }
    } counter(raised);
    preview->installEventFilter(&counter);
    live.activateWindow();
    QApplication::processEvents();
    for (QWidget *target : {static_cast<QWidget *>(button), static_cast<QWidget *>(&live)}) {
        ASSERT_EQ(QApplication::activeWindow(), &live);
        raised = 0;
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(300);
        EXPECT_GE(raised, 1) << "after a click on " << target->metaObject()->className();
    }
    preview->close();
}
