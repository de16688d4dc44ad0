#pragma once
// The installation half of an update: end every running main program, keep ending it
// while the package is unpacked, put the package over the installation, start the
// main program again from there and wait until it runs. Widget-free; it reports its
// steps by signals to whatever shows them.

#include "platform/PackageUnpacker.h"
#include "platform/ProcessTable.h"
#include "updater/PackageExtractor.h"
#include "updater/UpdateState.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <memory>

class UpdateInstaller : public QObject
{
    Q_OBJECT
public:
    static constexpr int watchIntervalMs = 500;
    static constexpr int pauseAfterEndingMs = 1000;
    static constexpr int defaultRestartWaitMs = 60000;

    explicit UpdateInstaller(QObject* parent = nullptr);

    void setInstallPath(const QString& path) { installPath = path; }
    void setMainExeName(const QString& name) { mainExeName = name; }
    void setPackagePath(const QString& path) { packagePath = path; }
    void setProcessTable(std::shared_ptr<platform::ProcessTable> table);
    void setUnpackers(const PackageExtractor::Unpackers& unpackers);
    void setRestartWaitLimit(int milliseconds) { restartWaitMs = milliseconds; }

    QString destination() const;
    QString mainProgramName() const;

    bool isMainProgramRunning() const;
    void killMainProgram();

    // The whole sequence; returns when the main program was started again or the
    // update failed. mainProgramSeen follows later from the event loop.
    void installUpdate();

signals:
    void stateEntered(UpdateState state, const QString& status);
    void statusChanged(const QString& status);
    void progressRangeChanged(int minimum, int maximum);
    void progressChanged(int value);
    void failed(const QString& message);
    void completed();
    // The restarted program runs, or it was not seen within the wait limit.
    void mainProgramSeen();

private slots:
    void onMonitorMainProgram();
    void onCheckMainProgram();

private:
    QList<platform::RunningProcess> mainProgramProcesses() const;
    void restartMainProgram(const QString& directory);

    std::shared_ptr<platform::ProcessTable> processTable;
    PackageExtractor* extractor;
    QTimer* monitorTimer;
    QTimer* checkMainTimer;
    QElapsedTimer restartClock;
    QString installPath;
    QString mainExeName;
    QString packagePath;
    int restartWaitMs = defaultRestartWaitMs;
    bool extracting = false;
};
