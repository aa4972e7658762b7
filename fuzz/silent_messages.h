#pragma once
// A fuzz target must never wait on a dialog: every prompt is answered at once, going on where the
// prompt offers it. Also gives the target its tables and a private folder for the file under test.
#include "platform/messages.h"

#include <QString>
#include <cstddef>
#include <cstdint>

class SilentMessages : public IMessages {
public:
    MsgResult Show(MsgKind kind, const QString &text, MsgButtons buttons) override;
    QString OpenFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString SaveFileName(const QString &, const QString &, const QString &, const QString &) override {
        return {};
    }
    bool PrintDialog(QPrinter &) override { return false; }
    int RunDialog(QDialog &, const QString &, const QString &) override { return 0; }
};

// Built-in tables, silent messages, and the program folder pointed at a private folder. Once.
void InitFuzzTarget();
// Writes the input as the file `name` in the program folder and returns its path.
QString WriteFuzzInput(const QString &name, const std::uint8_t *data, std::size_t size);
