/*
 * Finds the updater in the program folder and starts it through the replaceable start function,
 * then reports one of three outcomes.
 */
#include "account/UpdaterLauncher.h"

#include "platform/ElevatedLaunch.h"
#include "platform/ProgramNames.h"

#include <QCoreApplication>
#include <QFileInfo>

UpdaterLauncher::UpdaterLauncher()
    : programDir(QCoreApplication::applicationDirPath()), startProgram(&platform::launchElevated)
{}

QString UpdaterLauncher::updaterPath() const
{
    return programDir + QLatin1Char('/') + platform::updaterFileName();
}

QStringList UpdaterLauncher::arguments(const QString& packageUrl) const
{
    // Example: with programDir "/opt/app" and URL u the list is -u u -p /opt/app -e followed by
    // the main program's file name.
    return {QStringLiteral("-u"), packageUrl,           QStringLiteral("-p"),
            programDir,           QStringLiteral("-e"), platform::mainProgramFileName()};
}

UpdaterLauncher::Outcome UpdaterLauncher::launch(const QString& packageUrl) const
{
    const QString updater = updaterPath();
    // The file is checked first, so the start function is never called for a missing updater.
    if (!QFileInfo(updater).isFile())
        return Outcome::UpdaterMissing;
    return startProgram(updater, arguments(packageUrl), programDir) ? Outcome::Started
                                                                    : Outcome::StartFailed;
}
