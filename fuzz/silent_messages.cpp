/*
 * Answers every prompt at once without showing anything: No to yes/no questions, Abort to retry
 * prompts, Yes where Yes is the way on, and OK otherwise. InitFuzzTarget installs this answerer
 * and the control tables only once, and points both the program and user data folders at one
 * temporary folder. WriteFuzzInput puts each input file into that folder.
 */
#include "fuzz/silent_messages.h"

#include "model/ctltable.h"
#include "model/vardrive.h"

#include <QFile>
#include <QTemporaryDir>

MsgResult SilentMessages::Show(MsgKind, const QString &, MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoAbort:
    case MsgButtons::YesNoCancel:
        return MsgResult::No;
    case MsgButtons::RetryAbort:
    case MsgButtons::RetryAbortIgnore:
        return MsgResult::Abort;
    case MsgButtons::Yes:
    case MsgButtons::YesAbort:
    case MsgButtons::YesCancel:
        return MsgResult::Yes;
    default:
        return MsgResult::OK;
    }
}

namespace {
QTemporaryDir *Folder() {
    static QTemporaryDir dir;
    return &dir;
}
} // namespace

void InitFuzzTarget() {
    static SilentMessages silent;
    // The lambda runs only on the first call, because a function-local static is initialised once;
    // later calls just read `done`.
    static const bool done = [] {
        SetMessages(&silent);
        InitControlTables();
        ProgramDir = Folder()->path();
        UserDataDir = Folder()->path();
        return true;
    }();
    (void)done;
}

QString WriteFuzzInput(const QString &name, const std::uint8_t *data, std::size_t size) {
    const QString path = Folder()->filePath(name);
    QFile f(path);
    // When the file cannot be opened, nothing is written but the path is still returned, so the
    // reader under test meets a missing or stale file.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    return path;
}
