// vextora-bench: converts every image of a folder through the batch engine and reports
// the throughput. Usage:
//   vextora-bench --workers N --format F --quality Q --scale S [--watermark none|text|image]
//                 INPUT_DIR OUTPUT_DIR
#include "bench/BenchRun.h"
#include "image/ImageConverter.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <cstdio>
#include <limits>

namespace {

// The option's value as a whole number from lowest to highest; otherwise false, with a
// message naming the option. Nothing is clamped: a benchmark must run what was asked for.
bool readNumber(const QCommandLineParser& parser, const QCommandLineOption& option, int lowest,
                int highest, int& value, QString& error)
{
    const QString text = parser.value(option);
    bool isNumber = false;
    value = text.toInt(&isNumber);
    if (isNumber && value >= lowest && value <= highest)
        return true;
    const QString range = highest == std::numeric_limits<int>::max()
        ? QStringLiteral("of %1 or more").arg(lowest)
        : QStringLiteral("from %1 to %2").arg(lowest).arg(highest);
    error = QStringLiteral("vextora-bench: --%1 takes a whole number %2, not \"%3\"")
                .arg(option.names().constFirst(), range, text);
    return false;
}

bool parseOptions(const QStringList& arguments, BenchOptions& options, QString& error)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption workers("workers", "Conversion threads.", "N", "1");
    const QCommandLineOption format("format", "Output format (file suffix).", "F", "jpg");
    const QCommandLineOption quality("quality", "Output quality 0-100.", "Q", "85");
    const QCommandLineOption scale("scale", "Output scale in percent, 10-100.", "S", "100");
    const QCommandLineOption watermark("watermark", "none, text or image.", "KIND", "none");
    parser.addOptions({workers, format, quality, scale, watermark});
    parser.addPositionalArgument("INPUT_DIR", "Folder of images to convert.");
    parser.addPositionalArgument("OUTPUT_DIR", "Folder for the converted files.");
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    if (parser.isSet("help")) {
        error = parser.helpText();
        return false;
    }
    if (!readNumber(parser, workers, 1, std::numeric_limits<int>::max(), options.workers, error)
        || !readNumber(parser, quality, 0, 100, options.quality, error)
        || !readNumber(parser, scale, 10, 100, options.scalePercent, error))
        return false;
    options.format = parser.value(format).toLower();
    options.watermark = parser.value(watermark);
    const QStringList dirs = parser.positionalArguments();
    if (!QStringList({"none", "text", "image"}).contains(options.watermark)
        || !ImageConverter::supportedOutputFormats().contains(options.format) || dirs.size() != 2) {
        error = parser.helpText();
        return false;
    }
    options.inputDir = dirs.at(0);
    options.outputDir = dirs.at(1);
    return true;
}

}  // namespace

int main(int argc, char* argv[])
{
    // Headless: fonts for text watermarks without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The per-image debug lines would dominate the output and the timing.
    QLoggingCategory::setFilterRules(QStringLiteral("vextora.image.debug=false"));

    BenchOptions options;
    QString error;
    if (!parseOptions(app.arguments(), options, error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }

    ImageConverter::initializeLibrary();
    if (!ImageConverter::canWriteFormat(options.format)) {
        fprintf(stderr, "vextora-bench: this ImageMagick writes no %s files\n",
                qPrintable(options.format));
        ImageConverter::terminateLibrary();
        return 2;
    }
    int code = 0;
    {
        BenchRun run(options);
        code = run.exec();
    }
    ImageConverter::terminateLibrary();
    return code;
}
