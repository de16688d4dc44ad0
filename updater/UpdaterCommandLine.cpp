/*
 * Wraps a QCommandLineParser that has three value options, -u/--url, -p/--path and -e/--exe, plus
 * Qt's standard help and version options. process passes the arguments to Qt's processing, which
 * ends the process on help, version or errors; the getters read the values afterwards.
 * asksForTextOnly builds a throwaway instance and parses without reporting to detect help or
 * version before any GUI application object exists. It first strips the options that object would
 * take for itself, using withoutGuiOptions.
 */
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

bool UpdaterCommandLine::asksForTextOnly(const QStringList& arguments)
{
    UpdaterCommandLine commandLine;
    // An error is reported by the real processing.
    commandLine.parser.parse(withoutGuiOptions(arguments));
    const QCommandLineParser& parser = commandLine.parser;
    // "help-all" is the long form that Qt's help option also registers, so it counts as a help
    // request too.
    return parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))
        || parser.isSet(QStringLiteral("version"));
}

QStringList UpdaterCommandLine::withoutGuiOptions(const QStringList& arguments)
{
    // The options Qt's GUI and widget application objects take out of the arguments
    // (either with one dash or two), and the form "-style=NAME".
    static const QStringList withValue = {
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowtitle"),
        QStringLiteral("qwindowicon"),     QStringLiteral("session"),
        QStringLiteral("display"),         QStringLiteral("geometry"),
        QStringLiteral("title"),           QStringLiteral("icon"),
        QStringLiteral("style"),           QStringLiteral("stylesheet")};
    static const QStringList flags = {QStringLiteral("reverse"), QStringLiteral("testability"),
                                      QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                                      QStringLiteral("dograb")};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // The option name without its dashes, for example "--platform" gives "platform" and
        // "-style=fusion" gives "style=fusion"; a plain argument gives an empty name.
        QString name = argument.startsWith(QLatin1String("--")) ? argument.mid(2)
            : argument.startsWith(QLatin1Char('-'))             ? argument.mid(1)
                                                                : QString();
        // Kept unchanged: the program name, plain arguments, a lone "-" or "--" (empty name), and
        // names starting with a third dash such as "---x".
        if (i == 0 || name.isEmpty() || name.startsWith(QLatin1Char('-'))) {
            kept << argument;
        } else if (flags.contains(name) || name.startsWith(QLatin1String("style="))
                   || name.startsWith(QLatin1String("stylesheet="))) {
            continue;
        } else if (withValue.contains(name) && i + 1 < arguments.size()) {
            // Skips the value here; the loop's own increment then skips the option name.
            ++i;  // its value
        } else {
            kept << argument;
        }
    }
    return kept;
}
