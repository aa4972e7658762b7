#include "panels/liveframe.h"

#include "link/linkport.h"
#include "link/scheduler.h"
#include "model/vardrive.h"

#include <QVBoxLayout>

QMainWindow *MakeLiveWindowBars(QDialog &window) {
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    // A main window as a plain widget: the dialog keeps its modality, the bars their layout store.
    auto *bars = new QMainWindow(&window);
    bars->setWindowFlags(Qt::Widget);
    bars->setObjectName(QStringLiteral("MenuBars"));
    outer->addWidget(bars);
    return bars;
}

LiveCaption::LiveCaption(QWidget &window, QString name) : window_(window), name_(std::move(name)) {}

LiveCaption::~LiveCaption() {
    QObject::disconnect(closing_);
}

void LiveCaption::Update() {
    window_.setWindowTitle(
        QStringLiteral("K7 %1 : %2")
            .arg(name_, CommOnline ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE")));
}

void LiveCaption::Follow(const LinkScheduler *line) {
    QObject::disconnect(closing_);
    closing_ = {};
    if (!line)
        return;
    // The port's own flags change around its close (a lost device is closed on the next turn of
    // the event loop, after OFFLINE was set): the caption looks once they are settled.
    closing_ = QObject::connect(
        &line->Port().Device(), &QIODevice::aboutToClose, &window_, [this] { Update(); },
        Qt::QueuedConnection);
}

QString LiveCaption::OfflineStartText() const {
    return QStringLiteral("%1 Start Command is only available ONLINE!\r\rConnect the drive and go ONLINE "
                          "from the main window.")
        .arg(name_);
}
