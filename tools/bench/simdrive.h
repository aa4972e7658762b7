#pragma once
// The simulated drive as a process of its own, for the sections that measure the link: its CPU time
// is then not counted as the program's. It prints the path of its pseudo-terminal when it is ready
// and ends when its standard input closes.
#include <QProcess>
#include <QString>
#include <QStringList>

class BenchDrive {
public:
    BenchDrive() = default;
    BenchDrive(const BenchDrive &) = delete;
    BenchDrive &operator=(const BenchDrive &) = delete;
    ~BenchDrive() { Stop(); }

    // Starts the drivesim command `program` with `arguments` and reads the terminal path it prints;
    // false, with a line on stderr, when it did not start.
    bool Start(const QString &program, const QStringList &arguments);
    // The pseudo-terminal to open.
    const QString &Device() const { return device_; }
    // Closes the drive's standard input and waits for it to end; after 3 s it is killed.
    void Stop();

private:
    QProcess process_;
    QString device_;
};
