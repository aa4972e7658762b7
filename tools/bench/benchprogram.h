#pragma once
// The whole program as a benchmark starts it: no start-up questions, no welcome, the link set on
// the simulated drive's terminal at 38400, its folders in `dir`.
#include <QString>
#include <memory>

class QTemporaryDir;
class TMainForm;

std::unique_ptr<TMainForm> StartBenchProgram(const QTemporaryDir &dir, const QString &device);
