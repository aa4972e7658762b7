// The keypad's update pass: the status word, at most one waiting command, then the refresh.
#include "panels/panel.h"

#include "link/registers.h"
#include "link/serial.h"
#include "model/vardrive.h"
#include "panels/keypadparts.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QTimer>

using namespace keypadparts;

void TOPERATOR::InitKeypadRegisters() {
    CommandRegister = SmallInt(RegCommand);
    ReferenceRegister = SmallInt(RegReference);
    KeypadRefScale = 100;
}

void TOPERATOR::Update_status(LineTurn &turn) {
    CommandRegister = SmallInt(RegCommand);
    ReferenceRegister = SmallInt(RegReference);
    UpdateCaption();
    // Commands pressed for a station that another window or a scan has taken away since.
    if (AnyRequest() && !CommandTargetHolds())
        ShowNotSent(commandStation_);
    SyncNodeList();
    if (ConnectionType != 0 && NODE1->isEnabled() && NetworkScanned && commandStation_ == 0) {
        // The network holds no station: there is nobody to read from or to command.
        SetStale(true);
        return;
    }
    // The pass is on the station the list shows once it has followed the network table.
    LineTurn pass = turn.ForNode(StationAddress);
    if (lightsStation_ != pass.Station()) {
        // Another drive: nothing of the last one is shown or judged on until its own are read.
        ForgetLights();
        lightsStation_ = pass.Station();
    }
    Word status = 0;
    if (!pass.ReadDriveStatusQuiet(status)) {
        // The drive does not answer: what the user pressed does not go out later by surprise. A
        // pass cut short by the close leaves it to the closing send, which tells what did not go.
        if (CommandWaiting() && !KeypadClosing)
            ShowNotSent(commandStation_, true);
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
    // Another node was picked while the read waited: nothing of this station's pass is shown under
    // its name; the next pass reads it.
    if (pass.Station() != StationAddress)
        return;
    CommLostTimer->stop();
    COMMLOSTLABEL->hide();
    SetStale(false);
    if (!RunPendingCommand(pass, status))
        return;
    if (KeypadClosing)
        return;
    Refresh(pass, status);
}

void TOPERATOR::UpdateCaption() {
    // The caption follows the port: a link lost under the keypad says so.
    setWindowTitle(CommOnline && !openedOffline_ ? QStringLiteral("K7 Keypad : ONLINE")
                                                 : QStringLiteral("K7 Keypad : OFFLINE"));
}
