// The keypad's update pass: the status word, at most one waiting command, then the refresh.
#include "panels/panel.h"

#include "link/registers.h"
#include "link/serial.h"
#include "model/vardrive.h"
#include "panels/keypadparts.h"

#include <QFrame>
#include <QLabel>
#include <QTimer>

using namespace keypadparts;

void TOPERATOR::InitKeypadRegisters() {
    CommandRegister = SmallInt(RegCommand);
    ReferenceRegister = SmallInt(RegReference);
    KeypadRefScale = 100;
}

void TOPERATOR::Update_status() {
    CommandRegister = SmallInt(RegCommand);
    ReferenceRegister = SmallInt(RegReference);
    SyncNodeList();
    Word status = 0;
    if (!ReadDriveStatusQuiet(status)) {
        if (!CommLostTimer->isActive()) {
            COMMLOSTLABEL->show();
            CommLostTimer->start();
        }
        KeypadLedOff(4);
        FAULTDISPLAY->hide();
        FLT0L->clear();
        FLT0F->clear();
        FLT0X->clear();
        SetStale(true);
        return;
    }
    CommLostTimer->stop();
    COMMLOSTLABEL->hide();
    SetStale(false);
    if (!RunPendingCommand(status))
        return;
    if (KeypadClosing)
        return;
    Refresh(status);
}
