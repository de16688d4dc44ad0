/*
 * Starts a program without waiting for it. On Windows this goes through the shell's runas verb,
 * with the arguments joined into one parameter string. Elsewhere the program starts as a detached
 * process, with the argument list passed as it is.
 */
#include "platform/ElevatedLaunch.h"

#ifdef Q_OS_WIN
#include <windows.h>
#include <shellapi.h>
#else
#include <QProcess>
#endif

namespace platform {

QString joinShellParameters(const QStringList& arguments)
{
    QString joined;
    for (const QString& argument : arguments) {
        if (!joined.isEmpty())
            joined += QLatin1Char(' ');
        // Example: the list -q, a b becomes -q "a b".
        if (argument.contains(QLatin1Char(' ')))
            joined += QLatin1Char('"') + argument + QLatin1Char('"');
        else
            joined += argument;
    }
    return joined;
}

bool launchElevated(const QString& file, const QStringList& arguments,
                    const QString& workingDirectory)
{
#ifdef Q_OS_WIN
    // These wide strings must outlive the ShellExecuteExW call, because info points into their
    // buffers.
    const std::wstring fileText = file.toStdWString();
    const std::wstring parameters = joinShellParameters(arguments).toStdWString();
    const std::wstring directory = workingDirectory.toStdWString();
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // The new process's handle is requested only so it can be closed at once. It may be null when
    // the shell starts no new process.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"runas";
    info.lpFile = fileText.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = directory.c_str();
    info.nShow = SW_SHOWNORMAL;
    // Nothing waits on the updater: the caller quits right after a successful start.
    const bool started = ShellExecuteExW(&info) != 0;
    if (started && info.hProcess)
        CloseHandle(info.hProcess);
    return started;
#else
    return QProcess::startDetached(file, arguments, workingDirectory);
#endif
}

}  // namespace platform
