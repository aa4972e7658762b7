// Showing the keypad: its requests cleared, its caption, node list and monitor lists.
#include "panels/panel.h"

#include "link/linkhooks.h"
#include "link/netscan.h"
#include "panels/keypadparts.h"
#include "platform/digital.h"
#include "platform/knobs.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "platform/system.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

using namespace keypadparts;

void TOPERATOR::showEvent(QShowEvent *event) {
    if (!event->spontaneous()) {
        // Shown beside a live window that runs, not as the main window's modal keypad: the
        // window that runs is its owner. Set before the window maps, so nothing jumps.
        QWidget *modal = QApplication::activeModalWidget();
        if (!owner_ && !testAttribute(Qt::WA_ShowModal) && modal && modal != this)
            SetOwner(modal);
        PlaceBesideOwner();
        KeepAbove(owner_ && owner_->isVisible() && aboveAllowed_);
    }
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TOPERATOR::ForgetLights() {
    FAULTDISPLAY->hide();
    FLT0L->clear();
    FLT0F->clear();
    FLT0X->clear();
    for (const int led : {2, 3, 4, 6, 7, 8})
        KeypadLedOff(led);
    KeypadMotorRunning = false;
    KeypadReverse = false;
}

void TOPERATOR::FormShow() {
    CommLostTimer->stop();
    COMMLOSTLABEL->hide();
    SetStale(false);
    CommandDone();
    AddToEventLog(QStringLiteral("Keypad: ACTIVATED"));
    ReqSerialOn = ReqSerialOff = ReqStop = ReqRun = ReqReset = ReqDirection = ReqReference = false;
    stopWait_.invalidate();
    closeSending_ = false;
    NODE1->clear();
    NODE1->addItem(QStringLiteral("No Network"));
    KeypadClosing = false;
    // Nothing of the last opening: the lights and the motor state wait for the first pass, so a
    // key pressed meanwhile is not judged on what the drive did then.
    ForgetLights();
    lightsStation_ = 0;
    // The maximum too: the drive shown now may have another, and the knob turns within it.
    KeypadMaxFrequency = 0;
    maxStation_ = 0;
    MaxFreqLabel->setText(QStringLiteral("-"));
    commandStation_ = StationAddress;
    ClearDisplays();
    // The window that opened the keypad says whether it has a link; a stale flag of another
    // window never decides it.
    const bool offline = openOffline_.value_or(PanelOffline);
    openOffline_.reset();
    if (!scheduler_ || !scheduler_->KeypadIsOpen()) {
        openedOffline_ = offline;
        if (scheduler_)
            scheduler_->OpenKeypad();
        UpdateCaption();
        if (ConnectionType != 0 && CommOnline && !offline) {
            ScanNetwork1->setEnabled(true);
            ShowNetwork1->setEnabled(true);
            NODE1->setEnabled(true);
            if (NetworkScanned) {
                FillNodeList();
            } else if (MessageDlg(
                           QStringLiteral("Network has not been scanned !, would you like to scan it now ?"),
                           MsgKind::Confirmation, MsgButtons::YesNo) == MsgResult::Yes) {
                if (scheduler_)
                    scheduler_->RunWhenFree(this, StationAddress, [this](LineTurn &turn) {
                        Services().ScanNetwork(turn);
                        if (NetworkScanned)
                            FillNodeList();
                    });
            }
        } else {
            NODE1->setEnabled(false);
            ScanNetwork1->setEnabled(false);
            ShowNetwork1->setEnabled(false);
        }
        REFUNIT->setText(SerialRefUnit);
        DISPLAY1->SetPrecision(0);
        DISPLAY1->SetValue(0);
        for (int i = 1; i <= 5; ++i)
            Monitor[size_t(i)]->setEnabled(false);
        if (offline) {
            KeypadMaxFrequency = 60.0;
            KeypadRefScale = 100;
            if (scheduler_)
                scheduler_->CloseKeypad();
            for (int i = 1; i <= 5; ++i)
                Monitor[size_t(i)]->setEnabled(true);
            MaxFreqLabel->setText(QStringLiteral("60.0"));
            ON1->setEnabled(false);
            OFF1->setEnabled(false);
        } else {
            InitKeypadRegisters();
            DISPLAY1->SetPrecision(1);
            for (QWidget *w : {static_cast<QWidget *>(STOP1), static_cast<QWidget *>(REV1),
                               static_cast<QWidget *>(RESET1), static_cast<QWidget *>(REF1)})
                w->setEnabled(true);
            for (int i = 1; i <= 5; ++i)
                Monitor[size_t(i)]->setEnabled(true);
            if (scheduler_)
                scheduler_->StartKeypadTimer();
            ON1->setEnabled(true);
            OFF1->setEnabled(true);
        }
        if (!SignalRowsCurrent()) {
            if (BuildKeypadMonitorLists('U', QStringLiteral("1"))) {
                for (int i = 1; i <= 5; ++i)
                    Monitor[size_t(i)]->setCurrentIndex(std::min(i, Signals.Count - 1));
                KeypadListMode = ControlMode;
            } else {
                Beep();
                MessageDlg(QStringLiteral("No Monitor signals available !"), MsgKind::Warning,
                           MsgButtons::OK);
                for (int i = 1; i <= 5; ++i)
                    Monitor[size_t(i)]->setEnabled(false);
            }
        }
    }
    Help1->setEnabled(HelpAvailable());
    REF1->setText(QStringLiteral("0.00"));
    // The knob shows the reference the edit shows.
    const QSignalBlocker block(FKNOB);
    FKNOB->SetPosition(0);
    FocusReference();
}
