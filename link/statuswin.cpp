#include "link/statuswin.h"

#include "model/vardrive.h"
#include "platform/messages.h"
#include "platform/plaintext.h"
#include "platform/system.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

bool TransferAborted = false;
bool TransferWindowHidden = false;
Word TransferProgressMax = 0;
TStatusWin *StatusWin = nullptr;

namespace {
// Counts the program's shows and hides, so that a focus change they caused themselves is not
// taken for the user's.
unsigned g_showCount = 0;

bool TakesInputDuringTransfer(const QWidget *w) {
    // A popup of such a window (a list opened on it) counts as the window.
    for (; w; w = w->parentWidget())
        if (w->window()->property(TakesInputDuringTransferProperty).toBool())
            return true;
    return false;
}

qint64 Overlap(const QRect &r, const std::vector<QRect> &rects) {
    qint64 sum = 0;
    for (const QRect &k : rects) {
        const QRect i = r.intersected(k);
        if (!i.isEmpty())
            sum += qint64(i.width()) * i.height();
    }
    return sum;
}
} // namespace

TStatusWin::TStatusWin(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StatusWin"));
    setWindowTitle(QStringLiteral("Data Transfer"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(false);
    // The window manager places and frames it after it is shown, and the keypad's frame may be
    // known only by then: it looks again whenever it is moved.
    installEventFilter(this);

    Transfer_Label = PlainLabel(new QLabel(this));
    Transfer_Label->setObjectName(QStringLiteral("Transfer_Label"));
    Transfer_Label->setAlignment(Qt::AlignCenter);
    QFont bold = Transfer_Label->font();
    bold.setBold(true);
    Transfer_Label->setFont(bold);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false); // a plain bar; its text costs ten times the bar to draw
    Cancel = new QPushButton(QStringLiteral("&Abort"), this);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setToolTip(QStringLiteral("Abort transmission!"));
    Cancel->setAutoDefault(false);
    connect(Cancel, &QPushButton::clicked, this, &TStatusWin::CancelClick);
    PINF = PlainLabel(new QLabel(this));
    PINF->setObjectName(QStringLiteral("PINF"));
    PINF->hide();
    PV = PlainLabel(new QLabel(this));
    PV->setObjectName(QStringLiteral("PV"));
    PV->hide();
    barTimer_.setSingleShot(true);
    connect(&barTimer_, &QTimer::timeout, this, &TStatusWin::ApplyPendingBar);
    // The keyboard may also leave the keypad for another window while this one is shown.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        if (isVisible() && !isActiveWindow())
            CheckTurnedAway();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Cancel);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Transfer_Label);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);
    setFixedSize(sizeHint().expandedTo(QSize(340, 120)));
    ScaleForm(this, 96);
    StatusWin = this;
}

TStatusWin::~TStatusWin() {
    if (StatusWin == this)
        StatusWin = nullptr;
}

void TStatusWin::SetStatusMinMax(int, int Max) {
    TransferProgressMax = static_cast<Word>(qBound(0, Max, 65535));
}

void TStatusWin::SetBar(int Position, const QString &ValueText, const QString &ParameterText) {
    if (TransferProgressMax == 0)
        return;
    const int value = qBound(0, int(std::lround(Position * 100.0 / TransferProgressMax)), 100);
    PINF->setText(ParameterText);
    PV->setText(ValueText);
    if (value == ProgressBar1->value()) {
        barPending_ = -1;
        return;
    }
    barPending_ = value;
    if (!barMoved_.isValid() || barMoved_.elapsed() >= BarInterval || !isVisible())
        ApplyPendingBar();
    else if (!barTimer_.isActive())
        barTimer_.start(int(BarInterval - barMoved_.elapsed()));
}

void TStatusWin::ApplyPendingBar() {
    barTimer_.stop();
    if (barPending_ < 0)
        return;
    ProgressBar1->setValue(barPending_);
    barPending_ = -1;
    barMoved_.start();
}

void TStatusWin::SetInfo(const QString &Text) {
    Transfer_Label->setText(Text);
}

void TStatusWin::CancelClick() {
    TransferAborted = true;
}

void TStatusWin::changeEvent(QEvent *event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow())
        pressedIn_ = nullptr;
    else
        CheckTurnedAway();
}

void TStatusWin::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    pressedIn_ = nullptr;
    qApp->installEventFilter(&turnWatch_);
}

void TStatusWin::hideEvent(QHideEvent *event) {
    qApp->removeEventFilter(&turnWatch_);
    pressedIn_ = nullptr;
    QDialog::hideEvent(event);
}

bool TStatusWin::TurnWatch::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::KeyPress &&
        type != QEvent::TouchBegin)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // A press in a prompt answers it; one in the keypad works the keypad.
    if (!widget || QApplication::activeModalWidget() || TakesInputDuringTransfer(widget))
        return false;
    QWidget *window = widget->window();
    // A popup (a menu opened) belongs to the window it opened on.
    while (window->windowType() == Qt::Popup && window->parentWidget())
        window = window->parentWidget()->window();
    if (window == &win_)
        return false;
    win_.pressedIn_ = window;
    win_.CheckTurnedAway();
    return false;
}

void TStatusWin::CheckTurnedAway() {
    if (checkQueued_)
        return;
    checkQueued_ = true;
    // Decided once the new window has come to the front: the program's own message boxes and
    // error window take the focus too, and they are no reason to ask; nor is the keypad, which
    // the user works while the transfer runs, nor another program.
    QTimer::singleShot(0, this, [this, shown = g_showCount] {
        checkQueued_ = false;
        if (shown != g_showCount || !isVisible() || TransferWindowHidden || isActiveWindow() ||
            QApplication::activeModalWidget() != nullptr)
            return;
        QWidget *active = QApplication::activeWindow();
        if (!active || TakesInputDuringTransfer(active))
            return;
        if (active == pressedIn_) {
            FormDeactivate();
        } else {
            // Handed the keyboard without the user's press in it: it comes back here.
            raise();
            activateWindow();
        }
    });
}

bool TStatusWin::eventFilter(QObject *watched, QEvent *event) {
    // A window that takes input during the transfer moved or came up under this one, or this one
    // was moved.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show) && isVisible())
        QTimer::singleShot(0, this, [this] {
            if (isVisible())
                Place(false);
        });
    return QDialog::eventFilter(watched, event);
}

void TStatusWin::Place(bool centre) {
    std::vector<QRect> keep;
    QSize frame = frameGeometry().size();
    const bool framed = frame != size(); // mapped once: the window system's frame is known
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w == this || !w->property(TakesInputDuringTransferProperty).toBool())
            continue;
        w->installEventFilter(this);
        if (!w->isVisible())
            continue;
        keep.push_back(w->frameGeometry());
        if (!framed && w->frameGeometry().size() != w->size()) {
            // Before the window system has told its frame, allow for one like the other window's.
            const QRect f = w->frameGeometry(), g = w->geometry();
            frame = size() + QSize(f.width() - g.width(), f.height() - g.height());
        }
    }
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (owner && !owner->isVisible())
        owner = nullptr;
    QScreen *screen = owner ? owner->screen() : this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect here(frameGeometry().topLeft(), frame);
    if (centre) {
        const QPoint middle = owner ? owner->frameGeometry().center() : area.center();
        here.moveCenter(middle);
    }
    const int xMax = std::max(area.left(), area.right() + 1 - frame.width());
    const int yMax = std::max(area.top(), area.bottom() + 1 - frame.height());
    const auto clamped = [&](QPoint p) {
        return QPoint(std::clamp(p.x(), area.left(), xMax), std::clamp(p.y(), area.top(), yMax));
    };
    here.moveTopLeft(clamped(here.topLeft()));
    // A gap, so that a click beside the other window's frame does not land on this one either.
    constexpr int Gap = 8;
    std::vector<QRect> guarded;
    for (const QRect &k : keep)
        guarded.push_back(k.adjusted(-Gap, -Gap, Gap, Gap));
    std::optional<QPoint> best;
    if (Overlap(here, guarded) == 0) {
        best = here.topLeft();
    } else {
        // Against a side of one of them, as near to where it would be as there is room.
        const QPoint from = here.topLeft();
        qint64 bestOverlap = 0;
        int bestDistance = 0;
        std::vector<QPoint> spots;
        for (const QRect &k : guarded) {
            spots.push_back({k.left() - frame.width(), from.y()});
            spots.push_back({k.right() + 1, from.y()});
            spots.push_back({from.x(), k.top() - frame.height()});
            spots.push_back({from.x(), k.bottom() + 1});
        }
        for (const QPoint &s : spots) {
            const QPoint at = clamped(s);
            const qint64 overlap = Overlap(QRect(at, frame), guarded);
            const int distance = (at - from).manhattanLength();
            if (!best || overlap < bestOverlap || (overlap == bestOverlap && distance < bestDistance)) {
                best = at;
                bestOverlap = overlap;
                bestDistance = distance;
            }
        }
    }
    if (best && (centre || *best != frameGeometry().topLeft()))
        move(*best); // the place of the frame
}

void TStatusWin::FormDeactivate() {
    if (asking_ || !isVisible() || TransferWindowHidden)
        return;
    asking_ = true;
    raise();
    activateWindow();
    if (MessageDlg(QStringLiteral("Abort Data Transfer?"), MsgKind::Confirmation, MsgButtons::YesNo) ==
        MsgResult::Yes) {
        TransferAborted = true;
        hide();
        TransferWindowHidden = false;
    }
    asking_ = false;
}

void TStatusWin::reject() {
    // Closed by other means than the program: the transfer stops before its next register. It is
    // told once it has: told from here, inside the wait for a reply, the box would hold the line
    // (and the keypad's commands) until it is answered.
    TransferAborted = true;
    abortedByClose_ = true;
    Beep();
    hide();
}

void TStatusWin::TellAbortedByClose() {
    if (!std::exchange(abortedByClose_, false))
        return;
    MessageDlg(QStringLiteral("Data Transfer Aborted"), MsgKind::Confirmation, MsgButtons::OK);
}

void ShowTransferStatus() {
    ++g_showCount;
    TransferWindowHidden = false;
    if (!StatusWin)
        return;
    StatusWin->TellAbortedByClose(); // of a transfer that ended without hiding this window
    StatusWin->Place(true);
    ShowKeptOnTop(*StatusWin);
    StatusWin->activateWindow();
}

void HideTransferStatus() {
    ++g_showCount;
    TransferWindowHidden = true;
    if (StatusWin) {
        StatusWin->hide();
        StatusWin->ApplyPendingBar();
        StatusWin->TellAbortedByClose();
    }
}

void AnswerClickDuringTransfer() {
    if (StatusWin && StatusWin->isVisible() && !TransferWindowHidden)
        StatusWin->FormDeactivate();
    else
        Beep();
}
