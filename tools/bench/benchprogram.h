#pragma once
// The whole program as a benchmark starts it: no start-up questions, no welcome, the link set on
// the simulated drive's terminal at 38400, its folders in `dir`.
#include "shell/program.h"

#include <QString>

class QTemporaryDir;

ProgramWindows StartBenchProgram(const QTemporaryDir &dir, const QString &device);

#include "platform/messages.h"

#include <QStringList>

// The user's answers: the Communications Setup accepted, the drive taken over, every question Yes.
class BenchUser : public IMessages {
public:
    int prompts = 0;
    QStringList seen;
    MsgResult Show(MsgKind kind, const QString &text, MsgButtons buttons) override;
    QString OpenFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString SaveFileName(const QString &, const QString &, const QString &, const QString &) override {
        return {};
    }
    bool PrintDialog(QPrinter &) override { return false; }
    int RunDialog(QDialog &dialog, const QString &name, const QString &text) override;
};
