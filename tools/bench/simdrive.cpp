/*
 * Runs the simulated drive as a child process. Start waits up to 5 s for it to start and 5 s for
 * its first output, and takes the first line as the device path. Stop closes its input and kills
 * it after 3 s.
 */
#include "tools/bench/simdrive.h"

#include <cstdio>

bool BenchDrive::Start(const QString &program, const QStringList &arguments) {
    process_.setProgram(program);
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    if (!process_.waitForStarted(5000) || !process_.waitForReadyRead(5000)) {
        std::fprintf(stderr, "k7bench: the simulated drive did not start (%s)\n", qPrintable(program));
        process_.kill();
        process_.waitForFinished();
        return false;
    }
    device_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    return true;
}

void BenchDrive::Stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000))
        process_.kill();
}
