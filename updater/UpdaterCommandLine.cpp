#include "updater/UpdaterCommandLine.h"

#include <algorithm>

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

bool UpdaterCommandLine::asksForTextOnly(const QStringList& arguments)
{
    const auto choosesPlatform = [](const QString& argument) {
        return argument == QLatin1String("-platform") || argument == QLatin1String("--platform");
    };
    if (std::any_of(arguments.begin(), arguments.end(), choosesPlatform))
        return false;
    UpdaterCommandLine commandLine;
    commandLine.parser.parse(arguments);  // an error is reported by the real processing
    const QCommandLineParser& parser = commandLine.parser;
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))
        || parser.isSet(QStringLiteral("version"));
}
