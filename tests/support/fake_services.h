#pragma once
// The shell's services for tests without a main window: every call is recorded, the answers are set
// by the test.
#include "platform/services.h"

#include <QString>
#include <QStringList>
#include <functional>

class FakeServices : public ShellServices {
public:
    FakeServices();           // installs itself
    ~FakeServices() override; // puts back the services installed before

    // Every call in order: "DialogParent", "AddToEventLog: <text>", "HelpAvailable", "ShowHelp: <topic>",
    // "SetCaption: <caption>", "UpdateStatusBar", "NetworkPrelude: <question>", "ScanNetwork",
    // "ShowReportInformation: read-only|editable", "ReportInformationText", "OfferToSaveChanges".
    QStringList Calls;
    // The calls whose record starts with `prefix`.
    int Count(const QString &prefix) const;

    // What the calls see and record; like no shell at all until the test says otherwise (no parent, no
    // help, the prelude and the save question go on).
    QWidget *Parent = nullptr;
    bool Help = false;
    QStringList EventLog, HelpTopics, Captions, PreludeQuestions;
    int StatusBarUpdates = 0;
    // The prelude's answer; empty: go on.
    std::function<bool(const QString &question)> Prelude;
    bool ReportInformationAccepted = true;
    QString ReportText;
    bool SaveAnswer = true;
    // What the scan does; empty: nothing.
    std::function<void(LineTurn &)> Scan;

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
    ShellServices *before_;
};

// No shell at all, as without a main window, except that the event log's lines and the captions
// are kept for the test to read.
class LogServices : public NoShellServices {
public:
    LogServices();           // installs itself
    ~LogServices() override; // puts back the services installed before
    QStringList EventLog, Captions;
    void AddToEventLog(const QString &text) override { EventLog << text; }
    void SetCaption(const QString &caption) override { Captions << caption; }

private:
    ShellServices *before_;
};
