/*
 * Builds and drives the single non-modal progress dialog, kept in the global LoadTrendWindow, that
 * is shown while a trend file loads. ShowTrendLoadWindow creates it on demand and reparents it to
 * the caller's top window, and SetProgress moves its bar. HideTrendLoadWindow clears the override
 * cursors and closes it.
 */
#include "trend/trendload.h"

#include "model/filedrive.h"

#include <QApplication>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>

// Null until start-up or the first ShowTrendLoadWindow creates the dialog; the destructor sets it
// back to null.
TLoadTrendWindow *LoadTrendWindow = nullptr;

TLoadTrendWindow::TLoadTrendWindow(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LoadTrendWindow"));
    setWindowTitle(QStringLiteral("Trend Recorder"));
    setModal(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please wait loading Trend Recorder file..."), this));
    layout->addWidget(new QLabel(QStringLiteral("Progress"), this));
    LoadBar = new QProgressBar(this);
    LoadBar->setObjectName(QStringLiteral("LoadBar"));
    LoadBar->setRange(0, 100);
    LoadBar->setMinimumWidth(260);
    LoadBar->setStyleSheet(
        QStringLiteral("QProgressBar { background: black; color: white; border: 1px solid gray;"
                       " text-align: center; } QProgressBar::chunk { background: red; }"));
    layout->addWidget(LoadBar);
    Abort = new QPushButton(QStringLiteral("&Abort"), this);
    Abort->setObjectName(QStringLiteral("Abort"));
    Abort->setToolTip(QStringLiteral("Abort transmission!"));
    layout->addWidget(Abort, 0, Qt::AlignHCenter);
    // Abort only sets FileLoadAborted and closes the dialog; nothing here stops the load itself.
    connect(Abort, &QPushButton::clicked, this, [this] {
        FileLoadAborted = true;
        close();
    });
}

TLoadTrendWindow::~TLoadTrendWindow() {
    if (LoadTrendWindow == this)
        LoadTrendWindow = nullptr;
}

void TLoadTrendWindow::SetProgress(int percent) {
    // Out-of-range input is pinned: 150 shows 100 and -5 shows 0.
    LoadBar->setValue(std::clamp(percent, 0, 100));
}

void TLoadTrendWindow::showEvent(QShowEvent *event) {
    // Each showing restarts the bar at 0, so a second load does not begin at the last load's
    // percent.
    LoadBar->setValue(0);
    QDialog::showEvent(event);
}

void ShowTrendLoadWindow(QWidget *owner) {
    if (!LoadTrendWindow)
        LoadTrendWindow = new TLoadTrendWindow;
    if (!owner)
        owner = QApplication::activeModalWidget();
    // A window below a modal one takes neither clicks nor keys: Abort must stay in reach of the
    // window the load was started from.
    QWidget *top = owner ? owner->window() : nullptr;
    if (top && top != LoadTrendWindow && LoadTrendWindow->parentWidget() != top)
        LoadTrendWindow->setParent(top, LoadTrendWindow->windowFlags());
    LoadTrendWindow->show();
}

void HideTrendLoadWindow() {
    // Override cursors stack and each restore undoes one, so this loops until none is left.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (LoadTrendWindow)
        LoadTrendWindow->close();
}
