#pragma once
// The updater's command line: help, version and the three values the main program
// passes (package URL, installation folder, main program's file name).

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

class UpdaterCommandLine
{
public:
    UpdaterCommandLine();

    // The process's arguments, program name first. Help, version, unknown options and
    // missing values end the process here.
    void process(const QStringList& arguments);

    // Whether the arguments (program name first) ask for the help or the version text.
    // Those need no display, so they are answered before any window system is loaded.
    static bool asksForTextOnly(const QStringList& arguments);
    // The arguments without the options the GUI application object takes for itself
    // (-platform, -style and the like, with their values).
    static QStringList withoutGuiOptions(const QStringList& arguments);

    QString url() const { return parser.value(urlOption); }
    QString path() const { return parser.value(pathOption); }
    QString exe() const { return parser.value(exeOption); }

private:
    QCommandLineParser parser;
    QCommandLineOption urlOption;
    QCommandLineOption pathOption;
    QCommandLineOption exeOption;
};
