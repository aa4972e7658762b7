#pragma once
// Nothing may ask anything while a figure is taken: a prompt is counted, remembered and answered.
#include "platform/messages.h"

class CountingMessages : public IMessages {
public:
    int prompts = 0;
    QString last; // text or window name of the last prompt
    MsgResult Show(MsgKind, const QString &text, MsgButtons buttons) override {
        ++prompts;
        last = text;
        return buttons == MsgButtons::OK ? MsgResult::OK : MsgResult::Yes;
    }
    QString OpenFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString SaveFileName(const QString &, const QString &, const QString &, const QString &) override {
        return {};
    }
    bool PrintDialog(QPrinter &) override { return false; }
    int RunDialog(QDialog &, const QString &name, const QString &) override {
        ++prompts;
        last = name;
        return 0;
    }
};
