// The updater's entry point: identity, command line, window, one update.
#include "updater/InstallLocation.h"
#include "updater/UpdaterCommandLine.h"
#include "updater/UpdaterVersion.h"
#include "updater/UpdaterWindow.h"

#include <QApplication>

namespace {

void setIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Vextora Updater"));
    QCoreApplication::setApplicationVersion(QString::fromUtf8(BuildInfo::kApplicationVersion));
}

QStringList argumentsOf(int argc, char* argv[])
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments << QString::fromLocal8Bit(argv[index]);
    return arguments;
}

// Help and version are plain text: a machine without a display gets them as well.
int answerWithText(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    setIdentity();
    UpdaterCommandLine commandLine;
    // Without the GUI application object, nothing takes the window system's own options
    // out of the arguments; they are left out here as that object would take them.
    commandLine.process(UpdaterCommandLine::withoutGuiOptions(QCoreApplication::arguments()));
    return 0;  // not reached: help and version end the process
}

}  // namespace

int main(int argc, char* argv[])
{
    if (UpdaterCommandLine::asksForTextOnly(argumentsOf(argc, argv)))
        return answerWithText(argc, argv);

    QApplication application(argc, argv);
    // Every way out quits explicitly; hiding to the tray or closing a question box must not.
    QApplication::setQuitOnLastWindowClosed(false);
    setIdentity();

    UpdaterCommandLine commandLine;
    commandLine.process(QCoreApplication::arguments());

    UpdaterWindow window;
    const QString url = commandLine.url();
    if (!url.isEmpty())
        window.setDownloadUrl(url);
    if (!commandLine.path().isEmpty())
        window.setInstallPath(InstallLocation::absolutePath(commandLine.path()));
    if (!commandLine.exe().isEmpty())
        window.setMainExeName(commandLine.exe());
    window.show();
    if (!url.isEmpty())
        window.startUpdate();
    return application.exec();
}
