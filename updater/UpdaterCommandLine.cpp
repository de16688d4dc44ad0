#include "updater/UpdaterCommandLine.h"

UpdaterCommandLine::UpdaterCommandLine()
    : urlOption({QStringLiteral("u"), QStringLiteral("url")},
                QCoreApplication::translate("main", "Download URL for the update package"),
                QCoreApplication::translate("main", "url")),
      pathOption({QStringLiteral("p"), QStringLiteral("path")},
                 QCoreApplication::translate("main", "Target installation path"),
                 QCoreApplication::translate("main", "path")),
      exeOption({QStringLiteral("e"), QStringLiteral("exe")},
                QCoreApplication::translate("main", "Main executable name"),
                QCoreApplication::translate("main", "exe"))
{
    parser.setApplicationDescription(QStringLiteral("Vextora Updater"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(urlOption);
    parser.addOption(pathOption);
    parser.addOption(exeOption);
}

void UpdaterCommandLine::process(const QStringList& arguments)
{
    parser.process(arguments);
}
