// Where the keypad shows itself beside the live window that opened it.
#include "panels/panel.h"

#include "panels/keypadparts.h"
#include "panels/keypadplace.h"
#include "platform/knobs.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QTabBar>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <tuple>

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
    const bool beside = owner_ && owner_->isVisible();
    QScreen *screen = beside ? owner_->screen() : this->screen();
    if (!screen)
        return;
    // Before its first map the keypad's frame is not known, and the window system takes a move as
    // the place of its inside: the owner's frame tells the margins to allow for.
    QSize size = frameGeometry().size();
    QPoint inset;
    if (size == this->size() && beside) {
        const QRect f = owner_->frameGeometry(), g = owner_->geometry();
        size += QSize(f.width() - g.width(), f.height() - g.height());
        inset = g.topLeft() - f.topLeft();
    }
    const QPoint pointer = QCursor::pos();
    const QRect area = screen->availableGeometry();
    if (!beside) {
        // The main window's keypad stays where Qt put it, unless that is under the pointer: then
        // it moves the least that clears it.
        const QRect here(pos(), size);
        if (!here.adjusted(-8, -8, 8, 8).contains(pointer))
            return;
        const int xMax = std::max(area.left(), area.right() + 1 - size.width());
        const int yMax = std::max(area.top(), area.bottom() + 1 - size.height());
        std::optional<QPoint> best;
        for (const QPoint p :
             {QPoint(pointer.x() + 16, here.y()), QPoint(pointer.x() - 16 - size.width(), here.y()),
              QPoint(here.x(), pointer.y() + 16), QPoint(here.x(), pointer.y() - 16 - size.height())}) {
            const QPoint at(std::clamp(p.x(), area.left(), xMax), std::clamp(p.y(), area.top(), yMax));
            if (QRect(at, size).adjusted(-8, -8, 8, 8).contains(pointer))
                continue;
            if (!best || (at - here.topLeft()).manhattanLength() < (*best - here.topLeft()).manhattanLength())
                best = at;
        }
        if (best)
            move(*best);
        return;
    }
    std::vector<QRect> controls, inputs;
    KeypadObstacles(*owner_, controls, inputs);
    const KeypadSpot spot = PlaceKeypad(area, size, owner_->frameGeometry(), controls, inputs, pointer);
    aboveAllowed_ = spot.keepAbove;
    move(spot.topLeft + inset);
}

namespace {

qint64 Covered(const QRect &r, const std::vector<QRect> &rects) {
    qint64 sum = 0;
    for (const QRect &c : rects) {
        const QRect i = r.intersected(c);
        if (!i.isEmpty())
            sum += qint64(i.width()) * i.height();
    }
    return sum;
}

} // namespace

KeypadSpot PlaceKeypad(const QRect &area, const QSize &size, const QRect &owner,
                       const std::vector<QRect> &controls, const std::vector<QRect> &inputs,
                       std::optional<QPoint> pointer) {
    const int w = size.width(), h = size.height();
    const int xMax = std::max(area.left(), area.right() + 1 - w);
    const int yMax = std::max(area.top(), area.bottom() + 1 - h);
    // Beside the owner where it fits, right first; otherwise as near to that as can be.
    QPoint preferred(owner.isEmpty() ? area.left() : owner.right() + 1,
                     owner.isEmpty() ? area.top() : owner.top());
    if (!owner.isEmpty() && preferred.x() > xMax && owner.left() - w >= area.left())
        preferred.setX(owner.left() - w);
    preferred =
        QPoint(std::clamp(preferred.x(), area.left(), xMax), std::clamp(preferred.y(), area.top(), yMax));

    // Edges that a best spot lies against: the screen's, the owner's and each control's.
    std::vector<int> xs{area.left(), xMax, preferred.x()}, ys{area.top(), yMax, preferred.y()};
    auto edges = [&](const QRect &r) {
        xs.push_back(r.right() + 1);
        xs.push_back(r.left() - w);
        ys.push_back(r.bottom() + 1);
        ys.push_back(r.top() - h);
    };
    if (!owner.isEmpty())
        edges(owner);
    for (const QRect &r : controls)
        edges(r);
    for (const QRect &r : inputs)
        edges(r);
    if (pointer) {
        edges(QRect(*pointer - QPoint(8, 8), QSize(17, 17)));
    }
    for (int x = area.left(); x < xMax; x += 16)
        xs.push_back(x);
    for (int y = area.top(); y < yMax; y += 16)
        ys.push_back(y);
    auto tidy = [](std::vector<int> &v, int lo, int hi) {
        for (int &c : v)
            c = std::clamp(c, lo, hi);
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
    };
    tidy(xs, area.left(), xMax);
    tidy(ys, area.top(), yMax);

    struct Score {
        bool pointer;
        qint64 controls, inputs, owner;
        int distance;
        auto Key() const { return std::tuple(pointer, controls, inputs, owner, distance); }
    };
    std::optional<Score> best;
    QPoint bestAt = preferred;
    for (int y : ys) {
        for (int x : xs) {
            const QRect r(x, y, w, h);
            Score s{pointer && r.adjusted(-8, -8, 8, 8).contains(*pointer), Covered(r, controls), 0, 0,
                    std::abs(x - preferred.x()) + std::abs(y - preferred.y())};
            if (best && s.pointer > best->pointer)
                continue;
            if (best && !s.pointer && !best->pointer && s.controls > best->controls)
                continue;
            s.inputs = Covered(r, inputs);
            s.owner = owner.isEmpty() ? 0 : Covered(r, {owner});
            if (!best || s.Key() < best->Key()) {
                best = s;
                bestAt = r.topLeft();
            }
        }
    }
    const bool clear = best && best->controls == 0 && best->inputs == 0;
    return {bestAt, clear, best && (best->controls > 0 || best->inputs > 0)};
}

void KeypadObstacles(const QWidget &window, std::vector<QRect> &controls, std::vector<QRect> &inputs) {
    const QRect frame = window.frameGeometry(), inner = window.geometry();
    if (inner.top() > frame.top())
        controls.push_back(QRect(frame.left(), frame.top(), frame.width(), inner.top() - frame.top()));
    const auto rectOf = [](const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    for (const QWidget *w : window.findChildren<QWidget *>()) {
        if (w->isWindow() || w->window() != &window || !w->isVisibleTo(&window))
            continue;
        if (qobject_cast<const QMenuBar *>(w) || qobject_cast<const QToolBar *>(w))
            controls.push_back(rectOf(w));
        else if (qobject_cast<const QToolBar *>(w->parentWidget()))
            continue; // within its bar
        else if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w) ||
                 qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QLineEdit *>(w) ||
                 qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QTabBar *>(w) ||
                 qobject_cast<const Knob *>(w) || qobject_cast<const QAbstractItemView *>(w))
            inputs.push_back(rectOf(w));
    }
}
