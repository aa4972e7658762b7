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
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

bool TransferAborted = false;
bool TransferWindowHidden = false;
Word TransferProgressMax = 0;
TStatusWin *StatusWin = nullptr;

namespace {
// Counts the program's shows and hides, so that a focus change they caused themselves is not
// taken for the user's.
unsigned g_showCount = 0;
} // namespace

TStatusWin::TStatusWin(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("StatusWin"));
    setWindowTitle(QStringLiteral("Data Transfer"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(false);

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
    if (event->type() != QEvent::ActivationChange || isActiveWindow())
        return;
    // Decided once the new window has come to the front: the program's own message boxes and
    // error window take the focus too, and they are no reason to ask.
    QTimer::singleShot(0, this, [this, shown = g_showCount] {
        if (shown == g_showCount && !isActiveWindow() && QApplication::activeModalWidget() == nullptr)
            FormDeactivate();
    });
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
    // Closed by other means than the program: the transfer stops.
    TransferAborted = true;
    Beep();
    MessageDlg(QStringLiteral("Data Transfer Aborted"), MsgKind::Confirmation, MsgButtons::OK);
    hide();
}

void ShowTransferStatus() {
    ++g_showCount;
    TransferWindowHidden = false;
    if (!StatusWin)
        return;
    StatusWin->show();
    StatusWin->raise();
    StatusWin->activateWindow();
}

void HideTransferStatus() {
    ++g_showCount;
    TransferWindowHidden = true;
    if (StatusWin) {
        StatusWin->hide();
        StatusWin->ApplyPendingBar();
    }
}
