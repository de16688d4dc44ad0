#pragma once
// Hands an update over to the updater program that lies beside the main program: builds
// its command line and starts it. The program folder and the way of starting can be
// replaced, so that a test can install into a folder of its own.

#include <QString>
#include <QStringList>

#include <functional>

class UpdaterLauncher
{
public:
    enum class Outcome {
        Started,         // the updater runs; the main program is to quit
        UpdaterMissing,  // no updater file in the program folder
        StartFailed,     // the start was refused or failed
    };
    using StartFunction = std::function<bool(const QString& file, const QStringList& arguments,
                                             const QString& workingDirectory)>;

    // The application's folder and the platform's elevated start.
    UpdaterLauncher();

    void setProgramDirectory(const QString& directory) { programDir = directory; }
    void setStartFunction(StartFunction start) { startProgram = std::move(start); }

    QString programDirectory() const { return programDir; }
    QString updaterPath() const;
    // -u the package URL, -p the program folder, -e the main program's file name.
    QStringList arguments(const QString& packageUrl) const;

    Outcome launch(const QString& packageUrl) const;

private:
    QString programDir;
    StartFunction startProgram;
};
