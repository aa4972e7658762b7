/*
 * Shows a red sign and dims the widgets registered as readings while reads of the drive fail.
 * SetLost acts on the whole window, while ReadFailed and ReadSucceeded act on one display number.
 * All three update lost_, all_ and failed_ and then call Repaint, which matches the sign's
 * visibility and each widget's opacity effect to those flags. Restore puts back a State taken by
 * Saved. LostLinkWatch connects a port's ReplyFailed signal to a sign: it calls SetLost(true) when
 * no display was given, and ReadFailed for that display when one was.
 */
#include "panels/lostlinksign.h"

#include "link/linkport.h"
#include "link/scheduler.h"

#include <QGraphicsOpacityEffect>

#include <algorithm>

namespace {
// The opacity of a dimmed reading, so that the last value stays visible but looks faded.
constexpr double StaleOpacity = 0.35;
}

LostLinkSign::LostLinkSign(QWidget *parent) : QLabel(QStringLiteral("Warning Communication Lost"), parent) {
    setObjectName(QStringLiteral("COMMLOSTLABEL"));
    setAlignment(Qt::AlignCenter);
    setStyleSheet(QStringLiteral("color: #d00000; font-weight: bold;"));
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    hide();
}

void LostLinkSign::AddReading(QWidget *widget, int display) {
    if (widget)
        readings_.emplace_back(widget, display);
}

void LostLinkSign::SetLost(bool lost) {
    // Returns early only when nothing would change. For lost, both flags must already be true; for
    // not lost, both flags false and no display listed. Example: after ReadFailed(2) and then
    // ReadSucceeded(3), lost_ and all_ are false but display 2 is still dimmed, so SetLost(false)
    // goes on and clears it.
    if (lost == lost_ && lost == all_ && (lost || failed_.empty()))
        return;
    lost_ = all_ = lost;
    failed_.clear();
    Repaint();
}

void LostLinkSign::ReadFailed(int display) {
    lost_ = true;
    // A display that fails again is not listed twice, so one good read of it is enough to remove
    // it.
    if (std::find(failed_.begin(), failed_.end(), display) == failed_.end())
        failed_.push_back(display);
    Repaint();
}

void LostLinkSign::ReadSucceeded(int display) {
    // A good read of any display hides the sign and ends the whole-window dimming. Other displays
    // still listed as failed stay dimmed.
    lost_ = false;
    all_ = false;
    failed_.erase(std::remove(failed_.begin(), failed_.end(), display), failed_.end());
    Repaint();
}

void LostLinkSign::Restore(const State &state) {
    lost_ = state.lost;
    all_ = state.all;
    failed_ = state.failed;
    Repaint();
}

void LostLinkSign::Repaint() {
    setVisible(lost_);
    for (const auto &[w, display] : readings_) {
        if (!w)
            continue;
        const bool dim = all_ || std::find(failed_.begin(), failed_.end(), display) != failed_.end();
        // The effect is replaced only when the dimmed state changes, so repeated repaints create
        // no new effect objects.
        if (dim == Dimmed(w))
            continue;
        if (dim) {
            // The object name is what Dimmed looks for. setGraphicsEffect gives ownership to the
            // widget and deletes any effect it replaces, including on the nullptr branch.
            auto *effect = new QGraphicsOpacityEffect(w);
            effect->setObjectName(QStringLiteral("StaleReading"));
            effect->setOpacity(StaleOpacity);
            w->setGraphicsEffect(effect);
        } else {
            w->setGraphicsEffect(nullptr);
        }
    }
}

bool LostLinkSign::Dimmed(const QWidget *widget) {
    const QGraphicsEffect *effect = widget ? widget->graphicsEffect() : nullptr;
    // Only an effect named StaleReading counts, so another graphics effect on the widget is not
    // taken for dimming.
    return effect && effect->objectName() == QLatin1String("StaleReading");
}

LostLinkWatch::LostLinkWatch(LostLinkSign &sign, const LinkScheduler &line, int display) {
    // The sign is the context object, so Qt also drops the connection if the sign is destroyed
    // first.
    connection_ = QObject::connect(&line.Port(), &LinkPort::ReplyFailed, &sign, [&sign, display] {
        if (display < 0)
            sign.SetLost(true);
        else
            sign.ReadFailed(display);
    });
}

LostLinkWatch::~LostLinkWatch() {
    QObject::disconnect(connection_);
}
