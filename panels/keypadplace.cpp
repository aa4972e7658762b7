// Where the keypad shows itself beside the live window that opened it.
#include "panels/panel.h"

#include "panels/keypadparts.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

using namespace keypadparts;

void TOPERATOR::ShowBeside() {
    show();
    raise();
    activateWindow();
}

void TOPERATOR::ShowBeside(QWidget *owner, bool offline) {
    if (!isVisible()) {
        openOffline_ = offline;
        SetOwner(owner);
    }
    ShowBeside();
}

void TOPERATOR::SetOwner(QWidget *owner) {
    if (owner_ == owner)
        return;
    if (owner_)
        owner_->removeEventFilter(this);
    owner_ = owner && owner != this ? owner->window() : nullptr;
    if (owner_)
        owner_->installEventFilter(this);
}

void TOPERATOR::KeepAbove(bool above) {
    // A live window and the dialogs it opens take the main window above every other window of
    // the program; the keypad beside it stays above them while it runs. The prompts opened then
    // go above the keypad: they are placed over any window kept on top.
    if (KeptAbove() == above)
        return;
    // Qt would hide a shown window and show it again to change its flags (and a new show clears
    // the requests): the window system takes the hint on the window as it is.
    overrideWindowFlags(windowFlags().setFlag(Qt::WindowStaysOnTopHint, above));
    if (QWindow *h = windowHandle())
        h->setFlags(windowFlags());
}

void TOPERATOR::PlaceBesideOwner() {
    if (!owner_ || !owner_->isVisible())
        return;
    const QRect live = owner_->frameGeometry();
    const QRect area = owner_->screen() ? owner_->screen()->availableGeometry() : QRect();
    const QSize size = frameGeometry().size();
    QPoint at(live.right() + 1, live.top());
    if (area.isValid() && at.x() + size.width() > area.right() + 1)
        at.setX(live.left() - size.width());
    if (area.isValid()) {
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
    }
    move(at);
}
