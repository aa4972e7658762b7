#include "panels/lostlinksign.h"

#include "link/linkport.h"
#include "link/scheduler.h"

#include <QGraphicsOpacityEffect>

namespace {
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

void LostLinkSign::AddReading(QWidget *widget) {
    if (widget)
        readings_.emplace_back(widget);
}

void LostLinkSign::SetLost(bool lost) {
    if (lost == lost_)
        return;
    lost_ = lost;
    setVisible(lost);
    for (const QPointer<QWidget> &w : readings_) {
        if (!w)
            continue;
        if (lost) {
            auto *effect = new QGraphicsOpacityEffect(w);
            effect->setObjectName(QStringLiteral("StaleReading"));
            effect->setOpacity(StaleOpacity);
            w->setGraphicsEffect(effect);
        } else if (w->graphicsEffect() &&
                   w->graphicsEffect()->objectName() == QLatin1String("StaleReading")) {
            w->setGraphicsEffect(nullptr);
        }
    }
}

bool LostLinkSign::Dimmed(const QWidget *widget) {
    const QGraphicsEffect *effect = widget ? widget->graphicsEffect() : nullptr;
    return effect && effect->objectName() == QLatin1String("StaleReading");
}

LostLinkWatch::LostLinkWatch(LostLinkSign &sign, const LinkScheduler &line) {
    connection_ =
        QObject::connect(&line.Port(), &LinkPort::ReplyFailed, &sign, [&sign] { sign.SetLost(true); });
}

LostLinkWatch::~LostLinkWatch() {
    QObject::disconnect(connection_);
}
