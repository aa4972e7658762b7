/*
 * Forwards each shell service to the main window it was made with, except help, the report
 * information dialog and the save question, which go to the shell's own functions.
 */
#include "shell/mainservices.h"

#include "platform/messages.h"
#include "shell/filecmds.h"
#include "shell/help.h"
#include "shell/menu2.h"
#include "shell/userinfo2.h"

#include <QPlainTextEdit>

MainWindowServices::MainWindowServices(TMainForm &form) : form_(form) {}

QWidget *MainWindowServices::DialogParent() {
    return &form_;
}

void MainWindowServices::AddToEventLog(const QString &text) {
    form_.AddToEventLog(text);
}

bool MainWindowServices::HelpAvailable() {
    return true;
}

void MainWindowServices::ShowHelp(const QString &topic) {
    ShowHelpTopic(topic);
}

void MainWindowServices::SetCaption(const QString &caption) {
    form_.setWindowTitle(caption);
}

void MainWindowServices::UpdateStatusBar() {
    form_.UpdateStatusBar();
}

// An empty question picks the prelude without one, so callers pass an empty string for no
// question.
bool MainWindowServices::NetworkPrelude(LineTurn *turn, const QString &question) {
    return question.isEmpty() ? form_.NetworkPrelude(turn) : form_.NetworkPrelude(turn, question);
}

void MainWindowServices::ScanNetwork(LineTurn &turn) {
    form_.ScanNetworkClick(turn);
}

bool MainWindowServices::ShowReportInformation(bool readOnly) {
    // Set before the dialog runs; the result then reads the cancel flag and is true unless that
    // flag is set.
    ReportInfoReadOnly = readOnly;
    TUserInformation2 &dialog = UserInformation2();
    Messages().RunDialog(dialog, QStringLiteral("UserInformation2"), dialog.windowTitle());
    return !ReportInfoCancelled;
}

QString MainWindowServices::ReportInformationText() {
    return UserInformation2().USERBLOCK->toPlainText();
}

bool MainWindowServices::OfferToSaveChanges() {
    // The global qualifier reaches the shell function, not this member of the same name.
    return ::OfferToSaveChanges();
}
