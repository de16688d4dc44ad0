/*
 * Wraps one QCommandLineParser set up with help, version and the five conversion options, of which
 * quality, format and metadata have defaults. A run either hands the arguments to process or parse
 * and then reads requestsTranscode and transcodeRequest, or, before the application object exists,
 * calls selectOffscreenPlatformIfNeeded. That decodes argv, builds a throwaway CommandLine in
 * needsOffscreenPlatform, parses quietly and sets QT_QPA_PLATFORM to offscreen for a run that
 * shows no window. The variable has to be set before the GUI application is constructed, which is
 * when the platform plugin is chosen.
 */
#include "core/CommandLine.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Any argument equal to either spelling, wherever it stands, counts as the user choosing a
// platform.
bool isPlatformArgument(const QString& argument)
{
    return argument == QLatin1String("-platform") || argument == QLatin1String("--platform");
}

}  // namespace

// The help and version options come from m_parser, which works only because m_parser is declared
// before them; the defaults are what value returns for an absent option.
CommandLine::CommandLine()
    : m_helpOption(m_parser.addHelpOption()), m_versionOption(m_parser.addVersionOption()),
      m_inputOption({QStringLiteral("i"), QStringLiteral("input")}, QStringLiteral("输入文件路径"),
                    QStringLiteral("input")),
      m_outputOption({QStringLiteral("o"), QStringLiteral("output")},
                     QStringLiteral("输出文件路径"), QStringLiteral("output")),
      m_qualityOption({QStringLiteral("q"), QStringLiteral("quality")},
                      QStringLiteral("转码质量(0-100)"), QStringLiteral("quality"),
                      QStringLiteral("90")),
      m_formatOption({QStringLiteral("f"), QStringLiteral("format")},
                     QStringLiteral("输出格式(jpeg,png,webp)"), QStringLiteral("format"),
                     QStringLiteral("jpeg")),
      m_metadataOption({QStringLiteral("m"), QStringLiteral("metadata")},
                       QStringLiteral("保留元数据(true/false)"), QStringLiteral("metadata"),
                       QStringLiteral("true"))
{
    m_parser.setApplicationDescription(QStringLiteral("图片转码工具"));
    m_parser.addOption(m_inputOption);
    m_parser.addOption(m_outputOption);
    m_parser.addOption(m_qualityOption);
    m_parser.addOption(m_formatOption);
    m_parser.addOption(m_metadataOption);
}

void CommandLine::process(const QStringList& arguments)
{
    m_parser.process(arguments);
}

bool CommandLine::parse(const QStringList& arguments)
{
    return m_parser.parse(arguments);
}

bool CommandLine::requestsTranscode() const
{
    // Either path alone is ignored and the window starts.
    return m_parser.isSet(m_inputOption) && m_parser.isSet(m_outputOption);
}

// With only -i and -o given, this yields quality 90, format "jpeg" and keepMetadata true.
TranscodeRequest CommandLine::transcodeRequest() const
{
    TranscodeRequest request;
    request.inputPath = m_parser.value(m_inputOption);
    request.outputPath = m_parser.value(m_outputOption);
    request.quality = qualityFromText(m_parser.value(m_qualityOption));
    request.format = m_parser.value(m_formatOption);
    request.keepMetadata = keepMetadataFromText(m_parser.value(m_metadataOption));
    return request;
}

int CommandLine::qualityFromText(const QString& text)
{
    // Not clamped: the image writer decides what an out-of-range quality means.
    return text.toInt(nullptr, 10);  // 0 for anything that is not a 32-bit integer
}

// Case-insensitive: "TRUE" keeps metadata, while "yes", "1" or an empty value turn it off.
bool CommandLine::keepMetadataFromText(const QString& text)
{
    return text.toLower() == QLatin1String("true");
}

bool CommandLine::needsOffscreenPlatform(const QStringList& arguments,
                                         bool platformSetInEnvironment)
{
    if (platformSetInEnvironment
        || std::any_of(arguments.begin(), arguments.end(), isPlatformArgument))
        return false;
    // Arguments meant for the framework itself may make this parse fail while the real one
    // (after the application has taken them) succeeds, so parse errors decide nothing here.
    CommandLine commandLine;
    commandLine.parse(arguments);
    const QCommandLineParser& parser = commandLine.m_parser;
    // help-all is looked up by name because no option object is kept for it.
    return commandLine.requestsTranscode() || parser.isSet(commandLine.m_helpOption)
        || parser.isSet(commandLine.m_versionOption) || parser.isSet(QStringLiteral("help-all"));
}

void CommandLine::selectOffscreenPlatformIfNeeded(int argc, char* argv[])
{
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments << QString::fromLocal8Bit(argv[index]);
    if (needsOffscreenPlatform(arguments, !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}
