/*
 * Plays a script of expected prompts in order. Construction installs the object with SetMessages,
 * and destruction removes it. The Expect calls queue Steps in script_, and Allow keeps messages
 * that may come at any time. Each prompt method records what it showed in Shown, then consumes the
 * front step when its kind fits, reporting a test failure otherwise. WhileNextPromptUp runs once,
 * at the first prompt that consumes a step, so a test can act while that prompt is up.
 */
#include "tests/support/scripted_messages.h"

#include <utility>

#include <QDialog>
#include <QPrinter>
#include <gtest/gtest.h>

// Used in Shown and in failure texts: a Warning with text "x" appears as "warning: x".
QString KindName(MsgKind kind) {
    switch (kind) {
    case MsgKind::Warning:
        return QStringLiteral("warning");
    case MsgKind::Error:
        return QStringLiteral("error");
    case MsgKind::Information:
        return QStringLiteral("information");
    case MsgKind::Confirmation:
        return QStringLiteral("confirmation");
    case MsgKind::Plain:
        return QStringLiteral("message");
    }
    return QString();
}

ScriptedMessages::ScriptedMessages() {
    SetMessages(this);
}

ScriptedMessages::~ScriptedMessages() {
    SetMessages(nullptr);
    // Each step left over is its own failure, so a test fails when the code skipped a prompt it
    // was expected to raise.
    for (const Step &s : script_)
        ADD_FAILURE() << "expected prompt never shown: " << s.text.toStdString();
}

ScriptedMessages &ScriptedMessages::Expect(MsgKind kind, const QString &text, MsgResult answer) {
    script_.push_back({What::Message, kind, text, answer, 0});
    return *this;
}
ScriptedMessages &ScriptedMessages::ExpectOpenFile(const QString &answer) {
    script_.push_back({What::Open, MsgKind::Plain, answer, MsgResult::OK, 0});
    return *this;
}
ScriptedMessages &ScriptedMessages::ExpectSaveFile(const QString &answer) {
    script_.push_back({What::Save, MsgKind::Plain, answer, MsgResult::OK, 0});
    return *this;
}
ScriptedMessages &ScriptedMessages::ExpectPrintDialog(bool accept, const QString &pdfFile) {
    // A Step's int field holds 1 or 0 for acceptance on print steps and the dialog's result on
    // dialog steps; text holds the PDF file, the answered file name or the dialog name.
    script_.push_back({What::Print, MsgKind::Plain, pdfFile, MsgResult::OK, accept ? 1 : 0});
    return *this;
}
ScriptedMessages &ScriptedMessages::ExpectPrintDialog(bool accept, const QString &pdfFile,
                                                      const QPageSize &page) {
    script_.push_back({What::Print, MsgKind::Plain, pdfFile, MsgResult::OK, accept ? 1 : 0, {}, page});
    return *this;
}
ScriptedMessages &ScriptedMessages::ExpectDialog(const QString &name, int result) {
    script_.push_back({What::Dialog, MsgKind::Plain, name, MsgResult::OK, result});
    return *this;
}
ScriptedMessages &ScriptedMessages::ExpectDialog(const QString &name, int result,
                                                 std::function<void(QDialog &)> act) {
    script_.push_back({What::Dialog, MsgKind::Plain, name, MsgResult::OK, result, std::move(act)});
    return *this;
}
// Allowed messages are never used up and answer any number of times, but only after the script's
// front step failed to match.
ScriptedMessages &ScriptedMessages::Allow(MsgKind kind, const QString &text, MsgResult answer) {
    allowed_.push_back({What::Message, kind, text, answer, 0});
    return *this;
}

bool ScriptedMessages::Next(What what, Step &step, const QString &shown) {
    // Only the kind of prompt is checked, not its text; on a mismatch the script stays as it was,
    // so the expected step can still be met by a later prompt.
    if (script_.empty() || script_.front().what != what) {
        ADD_FAILURE() << "unexpected prompt: " << shown.toStdString()
                      << (script_.empty() ? std::string(" (none expected)")
                                          : " (expected: " + script_.front().text.toStdString() + ")");
        return false;
    }
    step = script_.front();
    script_.pop_front();
    // std::exchange clears the hook before calling it, so a prompt the hook itself raises does not
    // run it again.
    if (auto meanwhile = std::exchange(WhileNextPromptUp, nullptr))
        meanwhile();
    return true;
}

MsgResult ScriptedMessages::Show(MsgKind kind, const QString &text, MsgButtons) {
    const QString shown = KindName(kind) + QStringLiteral(": ") + text;
    Shown << shown;
    // An exact match with the front step in kind and text is consumed and answered without any
    // failure.
    if (!script_.empty() && script_.front().what == What::Message && script_.front().kind == kind &&
        script_.front().text == text) {
        const MsgResult a = script_.front().answer;
        script_.pop_front();
        if (auto meanwhile = std::exchange(WhileNextPromptUp, nullptr))
            meanwhile();
        return a;
    }
    for (const Step &s : allowed_)
        if (s.kind == kind && s.text == text)
            return s.answer;
    // Neither matched: a message step at the front is still consumed and its answer returned, with
    // a failure showing both texts; e.g. "warning: B" shown while "error: A" is expected. With no
    // message step at the front, the answer is None.
    Step step;
    if (!Next(What::Message, step, shown))
        return MsgResult::None;
    ADD_FAILURE() << "prompt differs:\n  shown:    " << shown.toStdString() << "\n  expected: "
                  << (KindName(step.kind) + QStringLiteral(": ") + step.text).toStdString();
    return step.answer;
}

QString ScriptedMessages::OpenFileName(const QString &caption, const QString &dir, const QString &) {
    Shown << QStringLiteral("open file: ") + caption;
    LastDialogDir = dir;
    Step step;
    // An unexpected prompt answers with an empty name, as a cancelled dialog would.
    return Next(What::Open, step, QStringLiteral("open file dialog ") + caption) ? step.text : QString();
}

QString ScriptedMessages::SaveFileName(const QString &caption, const QString &dir, const QString &,
                                       const QString &) {
    Shown << QStringLiteral("save file: ") + caption;
    LastDialogDir = dir;
    Step step;
    return Next(What::Save, step, QStringLiteral("save file dialog ") + caption) ? step.text : QString();
}

bool ScriptedMessages::PrintDialog(QPrinter &printer) {
    Shown << QStringLiteral("print dialog");
    PrintDialogOpenedOn << (printer.outputFormat() == QPrinter::PdfFormat
                                ? QStringLiteral("PDF ") + printer.outputFileName()
                                : QStringLiteral("printer ") + printer.printerName());
    Step step;
    // On an unexpected or declined print, the printer is left as it was.
    if (!Next(What::Print, step, QStringLiteral("print dialog")) || step.result == 0)
        return false;
    // A non-empty file name turns printing into PDF output to that file; an empty one keeps the
    // printer's own output.
    if (!step.text.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(step.text);
    }
    if (step.page.isValid()) {
        printer.setPageSize(step.page);
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    }
    return true;
}

int ScriptedMessages::RunDialog(QDialog &dialog, const QString &name, const QString &text) {
    Shown << name + QStringLiteral(": ") + text;
    // Unlike Next, this also checks the dialog's name; on any mismatch the script stays as it was
    // and the result is 0.
    if (script_.empty() || script_.front().what != What::Dialog || script_.front().text != name) {
        ADD_FAILURE() << "unexpected window: " << name.toStdString() << ": " << text.toStdString();
        return 0;
    }
    const Step step = script_.front();
    script_.pop_front();
    // Placed as the real seam places it, so that a test can see where it would come up.
    PromptPlacement place(dialog);
    if (auto meanwhile = std::exchange(WhileNextPromptUp, nullptr))
        meanwhile();
    // act sees the dialog after the hook has run, and the scripted result is what the caller
    // receives.
    if (step.act)
        step.act(dialog);
    return step.result;
}
