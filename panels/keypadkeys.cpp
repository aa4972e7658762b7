// The keypad's keyboard: the reference edit's keys and the knob's.
#include "panels/panel.h"

#include "panels/keypadparts.h"
#include "platform/knobs.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

using namespace keypadparts;

bool TOPERATOR::eventFilter(QObject *watched, QEvent *event) {
    if (watched == owner_ && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
        KeepAbove(false);
        return QDialog::eventFilter(watched, event);
    }
    if (watched == owner_ && event->type() == QEvent::Show) {
        KeepAbove(isVisible() && aboveAllowed_);
        return QDialog::eventFilter(watched, event);
    }
    if (watched == FKNOB) {
        // The knob's keys end as its release does: the reference they show is confirmed and sent,
        // or refused and the knob goes back. The wheel has no end, so it does nothing here.
        if (event->type() == QEvent::Wheel)
            return true;
        if (event->type() == QEvent::KeyPress && KnobKey(static_cast<QKeyEvent *>(event)->key()))
            knobKeyed_ = true;
        if (event->type() == QEvent::KeyRelease) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (KnobKey(key->key()) && !key->isAutoRepeat() && knobKeyed_) {
                knobKeyed_ = false;
                knobPressed_ = true;
                FKNOBRelease();
                return true;
            }
        }
        return QDialog::eventFilter(watched, event);
    }
    if (watched == REF1 && event->type() == QEvent::FocusOut) {
        // Leaving the edit after typing sends; a window that closes or goes away sends nothing,
        // and nor does the keyboard going to another window or a popup: the edit keeps the text
        // and, once the keypad is active again, the focus.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isActiveWindow() &&
            REF1->isModified() && !KeypadClosing && !destroying_ && isVisible()) {
            REF1->setModified(false);
            REF1Exit();
        }
    }
    if (watched == REF1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        const bool editing = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Left ||
                             key->key() == Qt::Key_Right || key->key() == Qt::Key_Home ||
                             key->key() == Qt::Key_End || key->key() == Qt::Key_Delete ||
                             key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
                             key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                             key->key() == Qt::Key_Escape || key->matches(QKeySequence::Paste) ||
                             key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter acts as leaving the edit, and never presses a button of the window. It sends
            // only what was typed since the keypad was activated: an Enter that lands here after
            // another window's dialog closed sends nothing.
            if (refKeyed_) {
                refKeyed_ = false;
                REF1->setModified(false);
                REF1Exit();
            }
            return true;
        }
        // Typing, or emptying the edit; a Space is neither.
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
            (!text.trimmed().isEmpty() && key->key() != Qt::Key_Escape))
            refKeyed_ = true;
        if (!editing && !text.isEmpty() && KeypadReferenceFilter(text) != text)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TOPERATOR::event(QEvent *event) {
    const bool done = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate)
        FocusReference();
    return done;
}

void TOPERATOR::FocusReference() {
    // A command key holds the keyboard only right after the user pressed it in this activation:
    // whatever activated the keypad (the window manager, another window's dialog closing, a new
    // show), Space and Enter land in the reference edit, where they send nothing.
    refKeyed_ = false;
    if (REF1->isEnabled())
        REF1->setFocus(Qt::ActiveWindowFocusReason);
    else
        focusSink_->setFocus(Qt::ActiveWindowFocusReason);
}
