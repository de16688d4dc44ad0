#pragma once
// Running stand-ins for the main program, and a process list that only sees programs
// inside one folder, so that no test can end a process it did not start.

#include "platform/ProcessTable.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QUuid>

#include <memory>

// Built beside the tests (tests/updater/CMakeLists.txt).
inline QString fakeMainProgram()
{
    return QStringLiteral(FAKE_MAIN_PROGRAM);
}

// A name no real program carries, short enough for the kernel's command name.
inline QString uniqueProgramName()
{
    return QStringLiteral("vxm-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
}

inline QByteArray fakeMainProgramBytes(const QByteArray& marker = QByteArray())
{
    QFile file(fakeMainProgram());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll() + marker;  // bytes after the program change nothing it runs
}

inline bool placeFakeMainProgram(const QString& path, const QByteArray& marker = QByteArray())
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = fakeMainProgramBytes(marker);
    return !bytes.isEmpty() && file.write(bytes) == bytes.size()
        && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                               | QFile::ReadGroup | QFile::ExeGroup);
}

class FolderProcessTable : public platform::ProcessTable
{
public:
    explicit FolderProcessTable(const QString& folder) : prefix(folder + QLatin1Char('/')) {}

    QList<platform::RunningProcess> runningProcesses() const override
    {
        QList<platform::RunningProcess> inside;
        const auto all = platform::ProcessTable::runningProcesses();
        for (const platform::RunningProcess& process : all) {
            if (process.executablePath.startsWith(prefix))
                inside.append(process);
        }
        return inside;
    }

    // Ends everything the code under test started from the folder.
    void endAll()
    {
        const auto inside = runningProcesses();
        for (const platform::RunningProcess& process : inside)
            terminate(process.pid);
    }

private:
    QString prefix;
};
