/*
 * Shows a stay-on-top tool window with a bold action line and a plain comment line. WinV2 hands
 * out one instance: the window registered at start-up for as long as it lives, else one it makes
 * itself on the first call.
 */
#include "platform/winv2.h"

#include "platform/plaintext.h"

#include "platform/messages.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

TWinV2::TWinV2(QWidget *parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("WinV2"));
    setModal(false);
    resize(340, 90);
    setMinimumSize(340, 90);
    Label1 = new QLabel(QStringLiteral("Action:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Comment = PlainLabel(new QLabel(QStringLiteral("-"), this));
    Comment->setObjectName(QStringLiteral("Comment"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(16, 12, 16, 12);
    box->addWidget(Label1);
    box->addWidget(Comment);
    box->addStretch();
}

void TWinV2::showEvent(QShowEvent *event) {
    setWindowTitle(QStringLiteral("ORVI, K7 Link Software"));
    QDialog::showEvent(event);
}

void TWinV2::ShowProgress(const QString &action) {
    Label1->setText(action);
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    ShowKeptOnTop(*this);
    repaint(); // the export that follows keeps the event loop busy
}

namespace {
// The window made at start-up, or one made at the first use when there is none.
QPointer<TWinV2> g_winV2;
std::unique_ptr<TWinV2> g_ownWinV2;
} // namespace

void SetStartupWinV2(TWinV2 *window) {
    g_winV2 = window;
}

TWinV2 &WinV2() {
    // The QPointer turns null when the start-up window is deleted, so the next call falls back to
    // the owned window.
    if (!g_winV2) {
        if (!g_ownWinV2) {
            g_ownWinV2 = std::make_unique<TWinV2>();
            // Destroys the owned window while the application object is torn down, before Qt's own
            // shutdown ends.
            qAddPostRoutine([] { g_ownWinV2.reset(); });
        }
        g_winV2 = g_ownWinV2.get();
    }
    return *g_winV2;
}
