#pragma once
// File names of the two programs of an installation. The updater looks for the main
// program by this name in the process list and starts it again from the installation
// folder; the main program starts the updater by its name from its own folder.

#include <QString>

namespace platform {

inline QString mainProgramFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Vextora.exe");
#else
    return QStringLiteral("Vextora");
#endif
}

inline QString updaterFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Updater.exe");
#else
    return QStringLiteral("Updater");
#endif
}

}  // namespace platform
