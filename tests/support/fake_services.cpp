/*
 * Recording test doubles for the shell's services: each FakeServices override appends a call
 * record to Calls, keeps its argument in the matching list and returns the answer field the test
 * set. Both classes install themselves on construction, keeping what SetServices returned in
 * before_, and hand that back to SetServices on destruction.
 */
#include "tests/support/fake_services.h"

FakeServices::FakeServices() : before_(SetServices(this)) {}

FakeServices::~FakeServices() {
    // Restores only while this object is still the installed one, so a double installed after it
    // and still alive is left in place.
    if (&Services() == this)
        SetServices(before_);
}

int FakeServices::Count(const QString &prefix) const {
    int n = 0;
    // Matches by prefix: after ShowHelp("a") and ShowHelp("b"), Count("ShowHelp") is 2.
    for (const QString &call : Calls)
        n += call.startsWith(prefix) ? 1 : 0;
    return n;
}

QWidget *FakeServices::DialogParent() {
    Calls << QStringLiteral("DialogParent");
    return Parent;
}

void FakeServices::AddToEventLog(const QString &text) {
    Calls << QStringLiteral("AddToEventLog: ") + text;
    EventLog << text;
}

bool FakeServices::HelpAvailable() {
    Calls << QStringLiteral("HelpAvailable");
    return Help;
}

void FakeServices::ShowHelp(const QString &topic) {
    Calls << QStringLiteral("ShowHelp: ") + topic;
    HelpTopics << topic;
}

void FakeServices::SetCaption(const QString &caption) {
    Calls << QStringLiteral("SetCaption: ") + caption;
    Captions << caption;
}

void FakeServices::UpdateStatusBar() {
    Calls << QStringLiteral("UpdateStatusBar");
    ++StatusBarUpdates;
}

bool FakeServices::NetworkPrelude(LineTurn *, const QString &question) {
    Calls << QStringLiteral("NetworkPrelude: ") + question;
    PreludeQuestions << question;
    return Prelude ? Prelude(question) : true;
}

void FakeServices::ScanNetwork(LineTurn &turn) {
    Calls << QStringLiteral("ScanNetwork");
    if (Scan)
        Scan(turn);
}

bool FakeServices::ShowReportInformation(bool readOnly) {
    Calls << QStringLiteral("ShowReportInformation: ") +
                 (readOnly ? QStringLiteral("read-only") : QStringLiteral("editable"));
    return ReportInformationAccepted;
}

QString FakeServices::ReportInformationText() {
    Calls << QStringLiteral("ReportInformationText");
    return ReportText;
}

bool FakeServices::OfferToSaveChanges() {
    Calls << QStringLiteral("OfferToSaveChanges");
    return SaveAnswer;
}

LogServices::LogServices() : before_(SetServices(this)) {}

LogServices::~LogServices() {
    if (&Services() == this)
        SetServices(before_);
}
