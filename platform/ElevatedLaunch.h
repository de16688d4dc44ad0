#pragma once
// Starting the updater. On Windows the shell's "runas" verb asks for administrator
// rights; elsewhere the program is started detached with the user's own rights.

#include <QString>
#include <QStringList>

namespace platform {

// The shell's parameter text: arguments joined by single spaces, an argument holding a
// space wrapped in double quotes (nothing inside is escaped). Only the Windows shell
// needs it; elsewhere the arguments go to the program as a list.
QString joinShellParameters(const QStringList& arguments);

// Starts `file` with `arguments` in `workingDirectory` without waiting for it; true when
// the start succeeded (on Windows also false when the user declines the elevation).
bool launchElevated(const QString& file, const QStringList& arguments,
                    const QString& workingDirectory);

}  // namespace platform
