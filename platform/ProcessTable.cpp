#include "platform/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/types.h>
#endif

namespace platform {

namespace {

#ifdef Q_OS_LINUX
// The state letter follows the command name in parentheses, which may itself hold
// spaces and parentheses: take the text after the last ')'.
bool isZombie(const QString& procEntry)
{
    QFile stat(procEntry + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return true;  // gone meanwhile
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return true;
    const char state = line.at(close + 2);
    return state == 'Z' || state == 'X';
}

RunningProcess describe(qint64 pid, const QString& procEntry)
{
    RunningProcess process;
    process.pid = pid;
    const QString exe = QFile::symLinkTarget(procEntry + QStringLiteral("/exe"));
    if (!exe.isEmpty()) {
        // A replaced or deleted file keeps its old path with this suffix.
        QString path = exe;
        if (path.endsWith(QStringLiteral(" (deleted)")))
            path.chop(10);
        process.executablePath = path;
        process.executableName = QFileInfo(path).fileName();
        return process;
    }
    // Without the right to read the link (or for kernel threads) the short command name.
    QFile comm(procEntry + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly))
        process.executableName = QString::fromLocal8Bit(comm.readAll()).trimmed();
    return process;
}
#endif

}  // namespace

ProcessTable::ProcessTable(const QString& procRoot) : procRoot(procRoot)
{}

QList<RunningProcess> ProcessTable::runningProcesses() const
{
    QList<RunningProcess> processes;
#ifdef Q_OS_LINUX
    const QDir proc(procRoot);
    const QStringList entries = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        const QString procEntry = proc.filePath(entry);
        if (isZombie(procEntry))
            continue;
        RunningProcess process = describe(pid, procEntry);
        if (!process.executableName.isEmpty())
            processes.append(process);
    }
#endif
    return processes;
}

bool ProcessTable::terminate(qint64 pid)
{
#ifdef Q_OS_LINUX
    if (pid <= 0)
        return false;
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
#else
    Q_UNUSED(pid);
    return false;
#endif
}

QList<RunningProcess> ProcessTable::processesNamed(const QString& executableName) const
{
    QList<RunningProcess> matching;
    const QList<RunningProcess> all = runningProcesses();
    for (const RunningProcess& process : all) {
        if (process.executableName.compare(executableName, Qt::CaseInsensitive) == 0)
            matching.append(process);
    }
    return matching;
}

}  // namespace platform
