// The differences overview: every parameter whose drive value (just received) differs from
// program memory, as a pair of lines, the program's setting above the drive's.
#include "model/drivesize.h"
#include "params/overview.h"
#include "platform/memoview.h"
#include "platform/messages.h"

#include <QLabel>

int DifferencesDriveType = 0;
int DifferencesDriveFirmwareNo = 0;

// Stores the drive's type and firmware in globals and rewrites the shared overview window: first a
// title block, then one PRG/DRV line pair per differing parameter. If no pair is found, a message
// is shown instead and the window, already cleared, is not shown.
void ShowDifferencesOverview(int Mode, int ProgramDriveType, int DriveDriveType, int DriveFirmwareNo) {
    DifferencesDriveType = DriveDriveType;
    DifferencesDriveFirmwareNo = DriveFirmwareNo;
    TPRMVIEW1 *w = OverviewWindow();
    OverviewEmpty = false;
    OverviewKind = OverviewDifferences;
    w->ViewTable2->SetHint(QString());
    w->ClearLines();
    w->ShowDrive2Header(true);

    const QString programFirmware = FirmwareText(FirmwareNo);
    const QString driveFirmware = FirmwareText(DriveFirmwareNo);
    w->DRVT->setText(DriveTypeToText(ProgramDriveType));
    w->DRVSOFT->setText(programFirmware);
    w->DRVT2->setText(DriveTypeToText(DriveDriveType));
    w->DRVSOFT2->setText(driveFirmware);

    // A style of -1 leaves the line in its default style.
    const struct {
        QString text;
        int style;
    } titles[] = {
        {QStringLiteral("Program"), StyleTitle},
        {QString(), -1},
        {QStringLiteral("Drive Type: ") + DriveTypeToText(ProgramDriveType), -1},
        {QStringLiteral("Firmware Version: ") + programFirmware, -1},
        {QString(), -1},
        {QStringLiteral("Drive Setup"), StyleTitle},
        {QString(), -1},
        {QStringLiteral("Drive Type: ") + DriveTypeToText(DriveDriveType), -1},
        {QStringLiteral("Firmware Version: ") + driveFirmware, -1},
        {QString(), -1},
        {QStringLiteral("[PRG] = Program Parameter, [DRV] = Drive setting"), -1},
        {QStringLiteral("|"), -1},
    };
    for (const auto &t : titles) {
        const int i = w->AddLine(t.text);
        if (t.style >= 0)
            w->SetLineStyle(i, t.style);
    }

    // Only the low two bits of Mode select the entry of ModeValues.
    const size_t mode = static_cast<size_t>(Mode & 3);
    char lastLetter = 0;
    int pairs = 0;
    // Stops at ParamCount or MaxParams, whichever is smaller, and starts at 1, so index 0 of
    // ParamList is never read.
    for (int n = 1; n <= ParamCount && n <= MaxParams; ++n) {
        const ParamRec *r = ParamList[static_cast<size_t>(n)].get();
        // Records of groups S and s are never compared.
        if (!r || !OverviewListsRecord(*r, Mode) || r->Group == 'S' || r->Group == 's')
            continue;
        const float program = r->ModeValues[mode];
        // The comparison is exact, so any float difference, however small, produces a pair.
        if (r->TransferValue == program)
            continue;
        const std::optional<OverviewValue> prg =
            OverviewValueText(*r, program, Mode, ChoiceLookup::AllowedInMode);
        // A program value with no text allowed in this mode drops the whole pair. The drive's text
        // is looked up among any choice texts.
        if (!prg)
            continue;
        const std::optional<OverviewValue> drv =
            OverviewValueText(*r, r->TransferValue, Mode, ChoiceLookup::AnyText);
        const QString name = PadRight(55, r->Name);
        w->AddGroupHeading(r->Group, lastLetter);
        const int p = w->AddLine(OverviewCode(*r) + QStringLiteral(" [PRG] ") + name + prg->text);
        w->MarkParameterLine(p);
        // A value whose text was not found is styled StyleNotFound instead of the PRG or DRV line
        // style.
        w->SetLineStyle(p, prg->found ? StylePrgLine : StyleNotFound);
        const int d = w->AddLine(OverviewCode(*r) + QStringLiteral(" [DRV] ") + name + drv->text);
        w->MarkParameterLine(d);
        w->SetLineStyle(d, drv->found ? StyleDrvLine : StyleNotFound);
        ++pairs;
    }
    // The window has already been cleared and given its titles here, but it is shown only when at
    // least one pair exists.
    if (pairs == 0) {
        MessageDlg(QStringLiteral("There are no differences between Drive parameter settings and the program "
                                  "parameter settings."),
                   MsgKind::Information, MsgButtons::OK);
        return;
    }
    w->Panel2_Comments(3);
    ShowOverviewModeless();
}
