#pragma once
// The running processes by bare executable name, and ending one at once.
// Virtual so that a caller can narrow what it may see and end (tests restrict it to
// programs inside their own temporary folder). On Linux the list is read from a proc
// folder, "/proc" unless another one is given (tests build one of their own).

#include <QList>
#include <QString>

namespace platform {

struct RunningProcess
{
    qint64 pid = 0;
    QString executableName;  // bare file name, no folder
    QString executablePath;  // full path when the system tells it, else empty
};

class ProcessTable
{
public:
    explicit ProcessTable(const QString& procRoot = QStringLiteral("/proc"));
    virtual ~ProcessTable() = default;

    // Live processes only: ended ones that wait to be reaped are left out.
    virtual QList<RunningProcess> runningProcesses() const;
    // Ends the process at once; false when it cannot be ended.
    virtual bool terminate(qint64 pid);

    // The processes whose executable name equals the name, ignoring letter case.
    QList<RunningProcess> processesNamed(const QString& executableName) const;

private:
    QString procRoot;
};

}  // namespace platform
