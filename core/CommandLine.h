#pragma once
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// One image to convert, as read from the command line.
struct TranscodeRequest
{
    QString inputPath;
    QString outputPath;
    int quality = 90;
    QString format;
    bool keepMetadata = true;
};

// The program's command line: help, version and the five conversion options.
// With both an input and an output path the program converts one image and exits;
// otherwise it opens the window.
class CommandLine
{
public:
    CommandLine();

    // Standard handling: help, version and parse errors print and end the process.
    void process(const QStringList& arguments);
    // Parses without ending the process; false on an unknown option or a missing value.
    bool parse(const QStringList& arguments);

    bool requestsTranscode() const;
    TranscodeRequest transcodeRequest() const;

    // Decided before the application object exists: a run that shows no window (conversion,
    // help or version) gets the offscreen platform, so it works without a display, unless
    // the user chose a platform by -platform or QT_QPA_PLATFORM.
    static bool needsOffscreenPlatform(const QStringList& arguments, bool platformSetInEnvironment);
    // Applies needsOffscreenPlatform to the process arguments and environment.
    static void selectOffscreenPlatformIfNeeded(int argc, char* argv[]);

private:
    static int qualityFromText(const QString& text);
    static bool keepMetadataFromText(const QString& text);

    QCommandLineParser m_parser;
    QCommandLineOption m_helpOption;
    QCommandLineOption m_versionOption;
    QCommandLineOption m_inputOption;
    QCommandLineOption m_outputOption;
    QCommandLineOption m_qualityOption;
    QCommandLineOption m_formatOption;
    QCommandLineOption m_metadataOption;
};
