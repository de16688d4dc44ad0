// The updater's entry point: identity, command line, window, one update.
#include "updater/UpdaterCommandLine.h"
#include "updater/UpdaterVersion.h"
#include "updater/UpdaterWindow.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    // Every way out quits explicitly; hiding to the tray or closing a question box must not.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Vextora Updater"));
    QApplication::setApplicationVersion(QString::fromUtf8(BuildInfo::kApplicationVersion));

    UpdaterCommandLine commandLine;
    commandLine.process(QCoreApplication::arguments());

    UpdaterWindow window;
    const QString url = commandLine.url();
    if (!url.isEmpty())
        window.setDownloadUrl(url);
    if (!commandLine.path().isEmpty())
        window.setInstallPath(commandLine.path());
    if (!commandLine.exe().isEmpty())
        window.setMainExeName(commandLine.exe());
    window.show();
    if (!url.isEmpty())
        window.startUpdate();
    return application.exec();
}
