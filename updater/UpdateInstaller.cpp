/*
 * Runs the installation half of an update on the calling thread, driven by installUpdate. It ends
 * every process with the main program's name except this one, then pauses. It then hands the
 * package to the PackageExtractor while a timer ends any main program that appears, and forwards
 * the extractor's progress as this object's own signals. After a successful unpack it deletes the
 * package and starts the main program detached from the installation folder. It then polls until
 * that program is found or the wait limit passes, and emits mainProgramSeen.
 */
#include "updater/UpdateInstaller.h"

#include "updater/InstallLocation.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

// Both timers are made idle here; installUpdate starts monitorTimer and restartMainProgram starts
// checkMainTimer.
UpdateInstaller::UpdateInstaller(QObject* parent)
    : QObject(parent), processTable(std::make_shared<platform::ProcessTable>()),
      extractor(new PackageExtractor(this)), monitorTimer(new QTimer(this)),
      checkMainTimer(new QTimer(this))
{
    connect(monitorTimer, &QTimer::timeout, this, &UpdateInstaller::onMonitorMainProgram);
    connect(checkMainTimer, &QTimer::timeout, this, &UpdateInstaller::onCheckMainProgram);
    connect(extractor, &PackageExtractor::progressRangeChanged, this,
            &UpdateInstaller::progressRangeChanged);
    connect(extractor, &PackageExtractor::progressChanged, this, &UpdateInstaller::progressChanged);
}

void UpdateInstaller::setProcessTable(std::shared_ptr<platform::ProcessTable> table)
{
    processTable = std::move(table);
}

void UpdateInstaller::setUnpackers(const PackageExtractor::Unpackers& unpackers)
{
    extractor->setUnpackers(unpackers);
}

QString UpdateInstaller::destination() const
{
    return InstallLocation::installationDirectory(installPath,
                                                  QCoreApplication::applicationDirPath());
}

QString UpdateInstaller::mainProgramName() const
{
    return InstallLocation::mainProgramName(mainExeName);
}

QList<platform::RunningProcess> UpdateInstaller::mainProgramProcesses() const
{
    // Never this process, whatever name it was given: it would end itself, and it would
    // take itself for the restarted main program.
    QList<platform::RunningProcess> others = processTable->processesNamed(mainProgramName());
    // The comparison is by process id, so a process of the same name as the updater is still
    // removed.
    others.removeIf([](const platform::RunningProcess& process) {
        return process.pid == QCoreApplication::applicationPid();
    });
    return others;
}

bool UpdateInstaller::isMainProgramRunning() const
{
    return !mainProgramProcesses().isEmpty();
}

void UpdateInstaller::killMainProgram()
{
    const auto running = mainProgramProcesses();
    // Each matching process is asked to end; nothing here waits for it, which is what the pause in
    // installUpdate is for.
    for (const platform::RunningProcess& process : running)
        processTable->terminate(process.pid);
}

void UpdateInstaller::installUpdate()
{
    killMainProgram();
    // Blocks this thread for a second, so the ended processes have a moment to exit before their
    // files are overwritten.
    QThread::msleep(pauseAfterEndingMs);
    monitorTimer->start(watchIntervalMs);
    // The flag is true only around extractZip, so onMonitorMainProgram does nothing before or
    // after extraction, even for a timeout already queued when the timer stops.
    extracting = true;
    emit stateEntered(UpdateState::Extracting, QStringLiteral("正在解压更新包..."));
    // Once: the rule looks at the disk, and the package may replace what it looked at.
    const QString directory = destination();
    extractor->setMainProgramName(mainProgramName());
    const bool extracted = extractor->extractZip(packagePath, directory);
    extracting = false;
    monitorTimer->stop();
    if (!extracted) {
        const QString reason = extractor->failureReason();
        // The extractor's own reason is preferred; the generic text is used only when it gave
        // none.
        emit failed(reason.isEmpty() ? QStringLiteral("解压更新包失败") : reason);
        return;
    }
    emit stateEntered(UpdateState::Restarting, QStringLiteral("正在重启主程序..."));
    // The package is deleted only after a successful unpack; on failure it stays where it was
    // downloaded.
    QFile::remove(packagePath);
    restartMainProgram(directory);
}

void UpdateInstaller::onMonitorMainProgram()
{
    if (!extracting || !isMainProgramRunning())
        return;
    qDebug() << "Main process detected during extraction, force closing...";
    killMainProgram();
    emit statusChanged(QStringLiteral("检测到主程序运行，正在关闭..."));
}

void UpdateInstaller::restartMainProgram(const QString& directory)
{
    const QString program = directory + QLatin1Char('/') + mainProgramName();
    if (!QFileInfo(program).isFile()) {
        qDebug() << "Main program not found:" << program;
        emit failed(QStringLiteral("无法启动主程序"));
        return;
    }
    // The working directory is the installation folder, and a detached process is not tied to the
    // updater's lifetime.
    if (!QProcess::startDetached(program, {}, directory)) {
        qDebug() << "Main program did not start:" << program;
        emit failed(QStringLiteral("无法启动主程序"));
        return;
    }
    emit completed();
    // The clock starts at launch, so with the default limit of 60000 ms and checks every 500 ms,
    // about 120 checks are made before the program counts as seen anyway.
    restartClock.start();
    checkMainTimer->start(watchIntervalMs);
}

void UpdateInstaller::onCheckMainProgram()
{
    // A program that never shows (it ended at once, or runs under another name) must not
    // keep the updater open for ever: after the limit it counts as seen.
    if (!isMainProgramRunning() && !restartClock.hasExpired(restartWaitMs))
        return;
    // The timer is stopped before the signal, so mainProgramSeen is emitted once.
    checkMainTimer->stop();
    emit mainProgramSeen();
}
