#pragma once
// The main window's side of the shell's services: what the windows below the shell reach it by.
#include "platform/services.h"

class TMainForm;

class MainWindowServices : public ShellServices {
public:
    explicit MainWindowServices(TMainForm &form);

    QWidget *DialogParent() override;
    void AddToEventLog(const QString &text) override;
    bool HelpAvailable() override;
    void ShowHelp(const QString &topic) override;
    void SetCaption(const QString &caption) override;
    void UpdateStatusBar() override;
    bool NetworkPrelude(LineTurn *turn, const QString &question) override;
    void ScanNetwork(LineTurn &turn) override;
    bool ShowReportInformation(bool readOnly) override;
    QString ReportInformationText() override;
    bool OfferToSaveChanges() override;

private:
    TMainForm &form_;
};
