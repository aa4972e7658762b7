#include "panels/liveframe.h"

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
