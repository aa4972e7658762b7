#pragma once
// A message seam for tests: every prompt must have been expected, in order, with its answer.
#include "platform/messages.h"

#include <QPageSize>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class ScriptedMessages : public IMessages {
public:
    ScriptedMessages();           // installs itself
    ~ScriptedMessages() override; // uninstalls itself and fails on prompts expected but not shown

    // Expect a message dialog of `kind` whose text equals `text`, answered with `answer`.
    ScriptedMessages &Expect(MsgKind kind, const QString &text, MsgResult answer = MsgResult::OK);
    // Expect a file dialog; `answer` is the chosen path (empty: cancelled).
    ScriptedMessages &ExpectOpenFile(const QString &answer);
    ScriptedMessages &ExpectSaveFile(const QString &answer);
    // An accepted print dialog with `pdfFile` sends the printout to that PDF file.
    ScriptedMessages &ExpectPrintDialog(bool accept, const QString &pdfFile = QString());
    // The same, the user also choosing this page without margins, as in the dialog's page setup.
    ScriptedMessages &ExpectPrintDialog(bool accept, const QString &pdfFile, const QPageSize &page);
    // Expect the program's own modal window `name`; it returns `result`.
    ScriptedMessages &ExpectDialog(const QString &name, int result);
    // Expect window `name`; `act` works its controls (while it would be shown), then it returns `result`.
    ScriptedMessages &ExpectDialog(const QString &name, int result, std::function<void(QDialog &)> act);
    // Any prompt of this text is answered without being expected (for repeated prompts).
    ScriptedMessages &Allow(MsgKind kind, const QString &text, MsgResult answer);

    // Every text shown, in order ("kind: text" for dialogs, "dialog name: text" for windows).
    QStringList Shown;
    // The folder or proposed name handed to the last file dialog.
    QString LastDialogDir;
    // What each print dialog opened on: "PDF " and the proposed file, or "printer " and its name.
    QStringList PrintDialogOpenedOn;
    bool AllShown() const { return script_.empty(); }
    // Runs once while the next expected prompt is up (before a window's own `act`).
    std::function<void()> WhileNextPromptUp;

    MsgResult Show(MsgKind kind, const QString &text, MsgButtons buttons) override;
    QString OpenFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString SaveFileName(const QString &caption, const QString &dir, const QString &filter,
                         const QString &defaultSuffix) override;
    bool PrintDialog(QPrinter &printer) override;
    int RunDialog(QDialog &dialog, const QString &name, const QString &text) override;

private:
    enum class What { Message, Open, Save, Print, Dialog };
    struct Step {
        What what;
        MsgKind kind = MsgKind::Plain;
        QString text;
        MsgResult answer = MsgResult::OK;
        int result = 0;
        std::function<void(QDialog &)> act = {};
        QPageSize page{};
    };
    std::deque<Step> script_;
    std::deque<Step> allowed_;
    bool Next(What what, Step &step, const QString &shown);
};

QString KindName(MsgKind kind);
