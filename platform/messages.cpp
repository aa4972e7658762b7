/*
 * Sends every message box, file dialog, print dialog and program dialog through one counting
 * front, g_counted, which Messages() returns. Each call goes on to Seam(): the IMessages installed
 * by SetMessages, or else QtMessages, which shows real Qt windows. On the way, Open raises the
 * prompt depth and serial and tells the registered PromptListeners, and Shown records which serial
 * each dialog opened at. The Qt side places each window with PromptPlacement, whose owner comes
 * from PromptOwner, so a prompt is not buried beneath a window kept on top.
 */
#include "platform/messages.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// Used whenever no other seam is installed.
QtMessages g_real;
IMessages *g_current = nullptr;
// The number of prompts open right now, nested ones included.
int g_promptDepth = 0;
// Rises with each prompt and is never reset, so a larger value means a later prompt.
quint64 g_promptSerial = 0;
// The program's windows open through RunDialog, with the prompt serial that opened each.
std::vector<std::pair<QPointer<QWidget>, quint64>> g_openDialogs;
std::vector<PromptListener *> g_watches;

// Every prompt passes here on its way to the installed seam, so the link can tell a window that
// waits for its user from one that waits for the line, whoever answers the prompt.
class CountedMessages : public IMessages {
public:
    MsgResult Show(MsgKind kind, const QString &text, MsgButtons buttons) override {
        // Open brackets the whole modal call, so the depth and listeners are restored even if the
        // seam throws.
        const Open open;
        return Seam().Show(kind, text, buttons);
    }
    QString OpenFileName(const QString &caption, const QString &dir, const QString &filter) override {
        const Open open;
        return Seam().OpenFileName(caption, dir, filter);
    }
    QString SaveFileName(const QString &caption, const QString &dir, const QString &filter,
                         const QString &defaultSuffix) override {
        const Open open;
        return Seam().SaveFileName(caption, dir, filter, defaultSuffix);
    }
    bool PrintDialog(QPrinter &printer) override {
        const Open open;
        return Seam().PrintDialog(printer);
    }
    int RunDialog(QDialog &dialog, const QString &name, const QString &text) override {
        // A window that talks to the drive from its own loop (the network scan) waits for the
        // line, not for its user.
        if (dialog.property(WorksTheLineProperty).toBool()) {
            // A dialog of this kind still takes a new serial, so everything opened before it
            // counts as older. The depth stays the same, listeners are not told, and the dialog is
            // not recorded in g_openDialogs.
            ++g_promptSerial;
            return Seam().RunDialog(dialog, name, text);
        }
        const Open open;
        // Declared after Open, so it is destroyed first: the dialog leaves g_openDialogs before
        // listeners hear the prompt close. It records the serial that Open has just raised.
        const Shown shown(dialog, g_promptSerial);
        return Seam().RunDialog(dialog, name, text);
    }

private:
    struct Open {
        // A copy of the listener list, taken at opening, so a listener added during the prompt
        // hears no close without its open.
        Open() : watches_(g_watches) {
            ++g_promptDepth;
            ++g_promptSerial;
            for (PromptListener *w : watches_)
                w->PromptOpens();
        }
        ~Open() {
            // Closings go out in reverse order of the openings, and only to listeners still
            // registered.
            for (auto w = watches_.rbegin(); w != watches_.rend(); ++w)
                if (std::find(g_watches.begin(), g_watches.end(), *w) != g_watches.end())
                    (*w)->PromptCloses();
            --g_promptDepth;
        }
        Open(const Open &) = delete;
        Open &operator=(const Open &) = delete;

    private:
        // Those told of the opening are told of the closing, unless they went meanwhile.
        const std::vector<PromptListener *> watches_;
    };
    struct Shown {
        // A stack: nested dialogs are removed in the reverse order of their opening, because each
        // Shown is scoped to its call.
        Shown(QDialog &dialog, quint64 serial) { g_openDialogs.emplace_back(&dialog, serial); }
        ~Shown() { g_openDialogs.pop_back(); }
        Shown(const Shown &) = delete;
        Shown &operator=(const Shown &) = delete;
    };
    static IMessages &Seam() { return g_current ? *g_current : g_real; }
};
CountedMessages g_counted;

QMessageBox::StandardButtons ToButtons(MsgButtons b) {
    using SB = QMessageBox;
    switch (b) {
    case MsgButtons::OK:
        return SB::Ok;
    case MsgButtons::YesNo:
        return SB::Yes | SB::No;
    case MsgButtons::OKCancel:
        return SB::Ok | SB::Cancel;
    case MsgButtons::YesCancel:
        return SB::Yes | SB::Cancel;
    case MsgButtons::YesAbort:
        return SB::Yes | SB::Abort;
    case MsgButtons::YesNoAbort:
        return SB::Yes | SB::No | SB::Abort;
    case MsgButtons::YesNoCancel:
        return SB::Yes | SB::No | SB::Cancel;
    case MsgButtons::OKAbort:
        return SB::Ok | SB::Abort;
    case MsgButtons::Yes:
        return SB::Yes;
    case MsgButtons::RetryAbort:
        return SB::Retry | SB::Abort;
    case MsgButtons::RetryAbortIgnore:
        return SB::Retry | SB::Abort | SB::Ignore;
    }
    // A value outside the listed enumerators falls back to OK alone.
    return SB::Ok;
}

MsgResult FromButton(int b) {
    switch (b) {
    case QMessageBox::Ok:
        return MsgResult::OK;
    case QMessageBox::Cancel:
        return MsgResult::Cancel;
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    case QMessageBox::Abort:
        return MsgResult::Abort;
    case QMessageBox::Retry:
        return MsgResult::Retry;
    case QMessageBox::Ignore:
        return MsgResult::Ignore;
    default:
        // Any other value that exec returns maps to None.
        return MsgResult::None;
    }
}

// What closing the box by its title bar or Esc means for each button set.
QMessageBox::StandardButton EscapeButton(MsgButtons b) {
    switch (b) {
    case MsgButtons::YesNo:
        return QMessageBox::No;
    case MsgButtons::OKCancel:
    case MsgButtons::YesCancel:
    case MsgButtons::YesNoCancel:
        return QMessageBox::Cancel;
    case MsgButtons::YesAbort:
    case MsgButtons::YesNoAbort:
    case MsgButtons::OKAbort:
    case MsgButtons::RetryAbort:
    case MsgButtons::RetryAbortIgnore:
        return QMessageBox::Abort;
    case MsgButtons::Yes:
        return QMessageBox::Yes;
    case MsgButtons::OK:
        return QMessageBox::Ok;
    }
    return QMessageBox::Ok;
}
// Null, `except` itself, hidden windows, child widgets, popups, tooltips, splash screens and the
// desktop never count as shown.
bool Shown(const QWidget *w, const QWidget *except) {
    if (!w || w == except || !w->isWindow() || !w->isVisible())
        return false;
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

bool KeptOnTop(const QWidget *w) {
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Returns the last match in topLevelWidgets order, or null when there is none.
QWidget *ShownKeptOnTop(const QWidget *except) {
    QWidget *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (Shown(w, except) && KeptOnTop(w))
            found = w;
    return found;
}

// A window of `owner`'s own (a preview beside a modal window) takes input while `owner` is up.
bool OwnedBy(const QWidget *w, const QWidget *owner) {
    // Starts at w's parent, so a window is never counted as owned by itself.
    for (const QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (p->window() == owner)
            return true;
    return false;
}

void SetTransientParent(QWidget &w, QWidget *owner) {
    w.winId(); // the window exists from here on, so that it can be told its owner
    // A null owner clears the transient parent.
    if (QWindow *h = w.windowHandle())
        h->setTransientParent(owner ? owner->window()->windowHandle() : nullptr);
}
} // namespace

// In order of preference: a shown kept-on-top window (the active one, then the modal one, then any
// other); then the active window when the modal one owns it; then the modal window; then the
// active window. If a modal dialog's own preview is active, the prompt goes over the preview.
QWidget *PromptOwner(const QWidget *except) {
    QWidget *active = QApplication::activeWindow();
    QWidget *modal = QApplication::activeModalWidget();
    if (Shown(active, except) && KeptOnTop(active))
        return active;
    if (Shown(modal, except) && KeptOnTop(modal))
        return modal;
    if (QWidget *onTop = ShownKeptOnTop(except))
        return onTop;
    // The prompt belongs over the window it came from, when that one takes input beside the modal.
    if (Shown(modal, except) && Shown(active, except) && OwnedBy(active, modal))
        return active;
    if (Shown(modal, except))
        return modal;
    if (Shown(active, except))
        return active;
    return nullptr;
}

PromptPlacement::PromptPlacement(QWidget &prompt) : prompt_(&prompt) {
    if (prompt.isVisible())
        return; // already placed when it was shown
    // When another shown window stays on top, the prompt is kept on top as well so it is not
    // buried. addedOnTop_ notes this so that the destructor can undo it.
    if (!KeptOnTop(&prompt) && ShownKeptOnTop(&prompt)) {
        prompt.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        addedOnTop_ = true;
    }
    if (QWidget *owner = PromptOwner(&prompt))
        SetTransientParent(prompt, owner);
    // A window manager may leave the keyboard with the window that was active.
    QTimer::singleShot(0, &prompt, [p = prompt_] {
        // The timer is tied to the prompt, so it fires once the event loop runs inside exec and
        // never after the prompt is destroyed.
        if (p && p->isVisible()) {
            p->raise();
            p->activateWindow();
        }
    });
}

PromptPlacement::~PromptPlacement() {
    // A prompt that is still visible is left as it is. Otherwise the added on-top flag is removed
    // and the transient owner goes back to the parent's window, or to none.
    if (!prompt_ || prompt_->isVisible())
        return;
    if (addedOnTop_)
        prompt_->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    SetTransientParent(*prompt_, prompt_->parentWidget());
}

void ShowKeptOnTop(QWidget &window) {
    // The window goes over the current modal window when another modal is shown, and otherwise
    // over its own parent's window.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal == &window || !Shown(modal, &window))
        modal = nullptr;
    SetTransientParent(window, modal ? modal : window.parentWidget());
    window.show();
    window.raise();
}

IMessages &Messages() {
    return g_counted;
}
int PromptDepth() {
    return g_promptDepth;
}
void AddPromptListener(PromptListener *watch) {
    // Null and duplicate listeners are ignored, so each listener hears each event once.
    if (watch && std::find(g_watches.begin(), g_watches.end(), watch) == g_watches.end())
        g_watches.push_back(watch);
}
void RemovePromptListener(PromptListener *watch) {
    // Removing a listener that is not registered does nothing.
    g_watches.erase(std::remove(g_watches.begin(), g_watches.end(), watch), g_watches.end());
}
quint64 PromptSerial() {
    return g_promptSerial;
}
// Checks the window of w and of every ancestor, and returns the highest serial among the recorded
// dialogs it meets, or 0. A child of a dialog opened at 7, which sits inside one opened at 3,
// gives 7.
quint64 PromptOpenedAt(const QWidget *w) {
    quint64 opened = 0;
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        p = p->window();
        for (const auto &[dialog, serial] : g_openDialogs)
            if (dialog == p)
                opened = std::max(opened, serial);
    }
    return opened;
}
void SetMessages(IMessages *m) {
    // What Messages() handed out is this counting front, never a seam of its own.
    g_current = m == &g_counted ? nullptr : m;
}

MsgResult MessageDlg(const QString &text, MsgKind kind, MsgButtons buttons) {
    return Messages().Show(kind, text, buttons);
}
void ShowMessage(const QString &text) {
    // A plain box with a single OK button; the answer is not needed.
    Messages().Show(MsgKind::Plain, text, MsgButtons::OK);
}
void ShowWarning(const QString &text) {
    Messages().Show(MsgKind::Warning, text, MsgButtons::OK);
}
void ShowError(const QString &text) {
    Messages().Show(MsgKind::Error, text, MsgButtons::OK);
}

MsgResult QtMessages::Show(MsgKind kind, const QString &text, MsgButtons buttons) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // For the Plain kind, the title is the application name and there is no icon.
    QString title = QApplication::applicationName();
    switch (kind) {
    case MsgKind::Warning:
        icon = QMessageBox::Warning;
        title = QStringLiteral("Warning");
        break;
    case MsgKind::Error:
        icon = QMessageBox::Critical;
        title = QStringLiteral("Error");
        break;
    case MsgKind::Information:
        icon = QMessageBox::Information;
        title = QStringLiteral("Information");
        break;
    case MsgKind::Confirmation:
        icon = QMessageBox::Question;
        title = QStringLiteral("Confirm");
        break;
    case MsgKind::Plain:
        break;
    }
    // The program's texts break lines with a carriage return, which a label does not.
    QString shown = text;
    // "\r\n" is replaced first, so the pair becomes one break and not two.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(icon, title, shown, ToButtons(buttons), QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText); // texts name files, drives and parameters from outside
    // Pressing Esc or closing from the title bar gives the button that EscapeButton picks.
    box.setEscapeButton(EscapeButton(buttons));
    // The placement is undone when place goes out of scope after exec returns and the box is
    // hidden.
    PromptPlacement place(box);
    // exec returns the pressed StandardButton, which FromButton maps to MsgResult.
    return FromButton(box.exec());
}

QString QtMessages::OpenFileName(const QString &caption, const QString &dir, const QString &filter) {
    QFileDialog dlg(QApplication::activeWindow(), caption, dir, filter);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    // Only an existing file can be picked.
    dlg.setFileMode(QFileDialog::ExistingFile);
    PromptPlacement place(dlg);
    // Cancelling, or accepting with no file selected, gives an empty string.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

QString QtMessages::SaveFileName(const QString &caption, const QString &dir, const QString &filter,
                                 const QString &defaultSuffix) {
    QFileDialog dlg(QApplication::activeWindow(), caption, dir, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Every caller asks its own "already exists" question, after it has settled the extension.
    dlg.setOption(QFileDialog::DontConfirmOverwrite);
    // The suffix is added when the typed name has none.
    dlg.setDefaultSuffix(defaultSuffix);
    PromptPlacement place(dlg);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().first();
}

bool QtMessages::PrintDialog(QPrinter &printer) {
    QPrintDialog dlg(&printer, QApplication::activeWindow());
    PromptPlacement place(dlg);
    // True only when the user accepts; the chosen settings are then in printer.
    return dlg.exec() == QDialog::Accepted;
}

// The Qt side ignores the name and text and just runs the dialog modally.
int QtMessages::RunDialog(QDialog &dialog, const QString &, const QString &) {
    PromptPlacement place(dialog);
    return dialog.exec();
}
