/*
 * Tests the image converter in two ways: CommandLine and the scroll bar sheet are checked
 * in-process, and the built program at VEXTORA_BINARY is run as a child through runProgram,
 * without display variables, inside one temporary folder. initTestCase makes that folder's shared
 * inputs, which later rows name directly, so it must run first: a 64x48 PNG with an Author text
 * key, an undecodable broken.png and a plain file named blocker. Child runs are judged by exit
 * code, standard output and error, and the bytes of the files they write. The last two tests copy
 * the program into a fresh folder to check the log and the data migration at start-up.
 */
#include "core/CommandLine.h"
#include "core/ScrollBarStyle.h"
#include "FileSizeLimit.h"
#include "ImageFixtures.h"
#include "NamedPipe.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// exitCode stays -1 when the program times out or does not exit normally, so a crash or a hang
// never matches an expected 0 or 1.
struct Run
{
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

// Runs the program; without a display unless the caller's environment says otherwise.
Run runProgram(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment, const QString& workingDirectory)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    Run run;
    // After 60 seconds the child is killed and waited for, and the empty Run is returned.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    run.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    run.standardError = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// With the platform and display variables removed, the program has to choose its platform itself
// in order to run.
QProcessEnvironment headlessEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

// A missing or unreadable file gives an empty array, the same as an empty file.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// The opening bytes of every JPEG and every PNG file, compared against the start of each output.
const QByteArray kJpegStart("\xFF\xD8\xFF", 3);
const QByteArray kPngStart("\x89PNG", 4);

}  // namespace

class CommandLineTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_input;  // a small PNG with a text key

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Runs the program from the temporary folder, so relative names resolve there.
    Run convert(const QStringList& arguments,
                const QProcessEnvironment& environment = headlessEnvironment()) const
    {
        return runProgram(QStringLiteral(VEXTORA_BINARY), arguments, environment, m_dir.path());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QImage image(64, 48, QImage::Format_ARGB32);
        image.fill(QColor(200, 40, 90, 180));
        image.setText(QStringLiteral("Author"), QStringLiteral("Halvane tester"));
        m_input = path(QStringLiteral("in.png"));
        QVERIFY(image.save(m_input, "PNG"));
        writeFile(path(QStringLiteral("broken.png")), QByteArray(2000, 'x'));
        writeFile(path(QStringLiteral("blocker")), "a file where a folder is expected");
    }

    // --- reading the command line (in-process) ---

    void readsTheConversionRequest_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("transcode");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("keepMetadata");
        // Defaults when only input and output are given: quality 90, format jpeg, metadata kept. A
        // conversion needs both -i and -o; either one alone starts the window.
        QTest::newRow("defaults") << QStringList{"-i", "a.png", "-o", "b.png"} << true << 90
                                  << "jpeg" << true;
        QTest::newRow("long names")
            << QStringList{"--input",  "a",    "--output=b", "--quality", "75",
                           "--format", "webp", "--metadata", "false"}
            << true << 75 << "webp" << false;
        QTest::newRow("input only starts the window")
            << QStringList{"-i", "a.png"} << false << 90 << "jpeg" << true;
        QTest::newRow("output only starts the window")
            << QStringList{"-o", "b.png"} << false << 90 << "jpeg" << true;
        QTest::newRow("no options starts the window")
            << QStringList{} << false << 90 << "jpeg" << true;
        // A quality that is not a number reads as 0, and so does 4294967296, which does not fit;
        // one above 100 is kept as given, here 150.
        QTest::newRow("quality of letters")
            << QStringList{"-i", "a", "-o", "b", "-q", "abc"} << true << 0 << "jpeg" << true;
        QTest::newRow("quality not clamped")
            << QStringList{"-i", "a", "-o", "b", "-q", "150"} << true << 150 << "jpeg" << true;
        QTest::newRow("quality beyond 32 bits")
            << QStringList{"-i", "a", "-o", "b", "-q", "4294967296"} << true << 0 << "jpeg" << true;
        // Only the word true, in any letter case, keeps metadata; 1 and yes drop it.
        QTest::newRow("metadata TRUE")
            << QStringList{"-i", "a", "-o", "b", "-m", "TRUE"} << true << 90 << "jpeg" << true;
        QTest::newRow("metadata 1")
            << QStringList{"-i", "a", "-o", "b", "-m", "1"} << true << 90 << "jpeg" << false;
        QTest::newRow("metadata yes")
            << QStringList{"-i", "a", "-o", "b", "-m", "yes"} << true << 90 << "jpeg" << false;
        // The format keeps its letter case in the request.
        QTest::newRow("format as typed")
            << QStringList{"-i", "a", "-o", "b", "-f", "PNG"} << true << 90 << "PNG" << true;
    }

    void readsTheConversionRequest()
    {
        QFETCH(QStringList, arguments);
        CommandLine commandLine;
        QVERIFY(commandLine.parse(QStringList{"Vextora"} + arguments));
        QTEST(commandLine.requestsTranscode(), "transcode");
        const TranscodeRequest request = commandLine.transcodeRequest();
        QTEST(request.quality, "quality");
        QTEST(request.format, "format");
        QTEST(request.keepMetadata, "keepMetadata");
    }

    // Offscreen is chosen for a conversion, help or version, even after a framework option such as
    // -reverse, and never when a window will show or when a platform is already named by -platform
    // or by the environment.
    void choosesOffscreenOnlyWhenNoWindowIsShown_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("platformInEnvironment");
        QTest::addColumn<bool>("offscreen");
        QTest::newRow("conversion") << QStringList{"-i", "a", "-o", "b"} << false << true;
        QTest::newRow("conversion, framework option")
            << QStringList{"-reverse", "-i", "a", "-o", "b"} << false << true;
        QTest::newRow("help") << QStringList{"--help"} << false << true;
        QTest::newRow("version") << QStringList{"-v"} << false << true;
        QTest::newRow("window") << QStringList{} << false << false;
        QTest::newRow("input only") << QStringList{"-i", "a"} << false << false;
        QTest::newRow("platform argument")
            << QStringList{"-platform", "xcb", "-i", "a", "-o", "b"} << false << false;
        QTest::newRow("platform in environment")
            << QStringList{"-i", "a", "-o", "b"} << true << false;
    }

    void choosesOffscreenOnlyWhenNoWindowIsShown()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, platformInEnvironment);
        QTEST(CommandLine::needsOffscreenPlatform(QStringList{"Vextora"} + arguments,
                                                  platformInEnvironment),
              "offscreen");
    }

    // Pins the sheet by its length and its brace counts, so any change to its text shows up here.
    void scrollBarStyleIsTheFixedSheet()
    {
        const QString sheet = scrollBarStyleSheet();
        QCOMPARE(sheet.size(), 809);
        QCOMPARE(sheet.count(QLatin1Char('{')), 10);
        QCOMPARE(sheet.count(QLatin1Char('}')), 10);
    }

    // --- the program itself ---

    void convertsOneImageWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("outputName");
        QTest::addColumn<QByteArray>("expectedStart");
        // The output format comes from -f and defaults to JPEG, never from the output suffix;
        // capitals in -f still pick PNG, and WebP files start with RIFF.
        QTest::newRow("jpeg whatever the suffix") << QStringList{} << "out.webp" << kJpegStart;
        QTest::newRow("png suffix still jpeg") << QStringList{} << "out.png" << kJpegStart;
        QTest::newRow("format in capitals") << QStringList{"-f", "PNG"} << "out.jpg" << kPngStart;
        QTest::newRow("webp") << QStringList{"--format", "webp", "-q", "50"} << "out.bin"
                              << QByteArray("RIFF");
    }

    void convertsOneImageWithoutADisplay()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, outputName);
        const QString output = path(outputName);
        QFile::remove(output);
        const Run run = convert(QStringList{"-i", m_input, "-o", output} + options);
        QCOMPARE(run.exitCode, 0);
        QFETCH(QByteArray, expectedStart);
        QVERIFY(fileContent(output).startsWith(expectedStart));
        QCOMPARE(QImage(output).size(), QSize(64, 48));
        // A successful conversion prints nothing on standard output.
        QVERIFY(run.standardOutput.isEmpty());
    }

    // A photo stored 1200x800 with EXIF orientation 6 is shown upright, 800x1200, by every
    // viewer: it is written upright, with no orientation left to apply. Its stored left
    // half (red) is the top after the turn.
    void storedOrientationIsApplied()
    {
        QImage stored(1200, 800, QImage::Format_RGB32);
        stored.fill(Qt::blue);
        for (int y = 0; y < stored.height(); ++y) {
            for (int x = 0; x < stored.width() / 2; ++x)
                stored.setPixel(x, y, qRgb(255, 0, 0));
        }
        const QString input = path("portrait.jpg");
        QVERIFY(stored.save(input, "JPEG", 95));
        QVERIFY(fixtures::tagExifOrientation(input, 6));
        const QString output = path("portrait-out.jpg");
        QCOMPARE(convert({"-i", input, "-o", output}).exitCode, 0);

        QImageReader reader(output);
        // With auto transform off, the size read is the stored one, so 800x1200 shows the pixels
        // themselves were turned, and transformation() shows no orientation tag is left.
        reader.setAutoTransform(false);
        const QImage written = reader.read();
        QCOMPARE(written.size(), QSize(800, 1200));
        QCOMPARE(reader.transformation(), QImageIOHandler::TransformationNone);
        // Near the top of the upright picture the pixels are red and near the bottom blue, because
        // the stored left half becomes the top.
        QVERIFY(qRed(written.pixel(400, 100)) > 200 && qBlue(written.pixel(400, 100)) < 60);
        QVERIFY(qBlue(written.pixel(400, 1100)) > 200 && qRed(written.pixel(400, 1100)) < 60);
    }

    void failsWithoutTouchingTheOutput_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("outputExistsBefore");
        QTest::addColumn<int>("fileSizeLimit");  // bytes the program may write to a file; 0: any
        QTest::newRow("missing input") << "missing.png"
                                       << "out1.jpg" << QStringList{} << false << 0;
        QTest::newRow("undecodable input") << "broken.png"
                                           << "out2.jpg" << QStringList{} << false << 0;
        QTest::newRow("undecodable input, existing output")
            << "broken.png"
            << "out3.jpg" << QStringList{} << true << 0;
        QTest::newRow("unknown format")
            << "in.png"
            << "out4.jpg" << QStringList{"-f", "nosuchformat"} << false << 0;
        QTest::newRow("unknown format, existing output")
            << "in.png"
            << "out5.jpg" << QStringList{"-f", "nosuchformat"} << true << 0;
        // blocker is the plain file made in initTestCase, so no folder can exist at that path.
        QTest::newRow("output folder is a file")
            << "in.png"
            << "blocker/out6.jpg" << QStringList{} << false << 0;
        QTest::newRow("unknown option")
            << "in.png"
            << "out7.jpg" << QStringList{"--colour", "red"} << false << 0;
        QTest::newRow("missing value") << "in.png"
                                       << "out8.jpg" << QStringList{"-q"} << false << 0;
        // The child may write at most 200 bytes to any file, so writing the JPEG fails part way;
        // the earlier output must survive that.
        QTest::newRow("output larger than the file size limit")
            << "in.png"
            << "out9.jpg" << QStringList{} << true << 200;
    }

    void failsWithoutTouchingTheOutput()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(QStringList, options);
        QFETCH(bool, outputExistsBefore);
        const QString outputPath = path(output);
        const QByteArray earlier("an earlier result");
        if (outputExistsBefore)
            writeFile(outputPath, earlier);

        QFETCH(int, fileSizeLimit);
        FileSizeLimit limit;  // the program inherits it
        if (fileSizeLimit > 0)
            QVERIFY(limit.lower(rlim_t(fileSizeLimit)));
        const Run run = convert(QStringList{"-i", path(input), "-o", outputPath} + options);
        // Restored as soon as the child has finished, so the test process's own later writes are
        // not capped.
        limit.restore();
        QCOMPARE(run.exitCode, 1);
        if (outputExistsBefore)
            QCOMPARE(fileContent(outputPath), earlier);
        else
            QVERIFY(!QFileInfo::exists(outputPath));
        // No temporary file left beside it either.
        const QFileInfo outputInfo(outputPath);
        // Any file named after the output plus a further suffix, hidden ones included, counts as a
        // leftover temporary file.
        QCOMPARE(
            outputInfo.dir().entryList({outputInfo.fileName() + ".*"}, QDir::Files | QDir::Hidden),
            QStringList());
    }

    // A device given as the output is written as it is and stays a device: a null device
    // takes the picture, a full one refuses it and the run says so.
    void devicesAreWrittenInPlace_data()
    {
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("null device") << 3 << 0;
        QTest::newRow("full device") << 7 << 1;
    }

    void devicesAreWrittenInPlace()
    {
        QFETCH(int, minor);
        // A private node of the memory devices (major 1), so the machine's own stay untouched.
        const QString device = path(QStringLiteral("device%1").arg(minor));
        // Without the right to make device nodes the call fails and the test is skipped.
        if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666,
                    makedev(1, unsigned(minor)))
            != 0)
            QSKIP("making a device node needs root, as in CI");
        const Run run = convert({"-i", m_input, "-o", device});
        struct stat info
        {};
        // The node must still be a character device with the same numbers, so the program wrote
        // into it rather than replacing it.
        QCOMPARE(::stat(QFile::encodeName(device).constData(), &info), 0);
        QVERIFY(S_ISCHR(info.st_mode));
        QCOMPARE(info.st_rdev, makedev(1, unsigned(minor)));
        QTEST(run.exitCode, "exitCode");
        ::unlink(QFile::encodeName(device).constData());
    }

    // A FIFO as the output: its reader gets the picture and it stays a FIFO; without a reader
    // the run fails at once instead of waiting for one. A FIFO as the input is never opened.
    void fifosNeverBlock()
    {
        const QString fifo = path(QStringLiteral("pipe"));
        QVERIFY(fixtures::makeFifo(fifo));

        Run run = convert({"-i", m_input, "-o", fifo});
        QCOMPARE(run.exitCode, 1);

        // Opened non-blocking so the open returns without a writer; the program then finds a
        // reader when it opens the pipe.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        run = convert({"-i", m_input, "-o", fifo, "-f", "png"});
        QCOMPARE(run.exitCode, 0);
        // Read once after the program has exited; the bytes must start as a PNG and decode to the
        // input's size.
        QByteArray received(1 << 16, '\0');
        const ssize_t count = ::read(reader, received.data(), size_t(received.size()));
        ::close(reader);
        QVERIFY(count > 0);
        received.truncate(int(count));
        QVERIFY(received.startsWith(kPngStart));
        QCOMPARE(QImage::fromData(received).size(), QSize(64, 48));

        // Expects exit 1 and no output file; a run that hung on the pipe would end only at
        // runProgram's timeout, with -1.
        run = convert({"-i", fifo, "-o", path(QStringLiteral("from-pipe.jpg"))});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("from-pipe.jpg"))));

        // All three runs leave the path a FIFO.
        QVERIFY(fixtures::isFifo(fifo));
    }

    // An SVG input is drawn from what it holds: a local picture or a FIFO it names is not
    // loaded (the picture is green on red here, so any green would be the named file).
    void svgInputLoadsNothingItNames_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("local picture") << "green.png";
        QTest::newRow("FIFO") << "svg-pipe";
    }

    void svgInputLoadsNothingItNames()
    {
        QFETCH(QString, target);
        QImage green(40, 40, QImage::Format_RGB32);
        green.fill(Qt::green);
        QVERIFY(green.save(path("green.png")));
        // The second row reuses the FIFO made by the first.
        if (!QFileInfo::exists(path("svg-pipe")))
            QVERIFY(fixtures::makeFifo(path("svg-pipe")));
        const QString svg = path("refers.svg");
        // The SVG draws a red square and, over it, an image element that points at the row's
        // target by absolute path.
        writeFile(svg,
                  QStringLiteral(
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" height=\"40\">"
                      "<rect width=\"40\" height=\"40\" fill=\"red\"/>"
                      "<image width=\"40\" height=\"40\" xlink:href=\"%1\"/></svg>")
                      .arg(path(target))
                      .toUtf8());
        const QString output = path("from-svg.png");
        const Run run = convert({"-i", svg, "-o", output, "-f", "png"});
        QCOMPARE(run.exitCode, 0);
        const QImage result(output);
        QCOMPARE(result.size(), QSize(40, 40));
        // The centre pixel stays red, so the named picture was not drawn; for the FIFO row,
        // opening the target would also have waited on a pipe with no writer.
        QCOMPARE(result.pixel(20, 20), qRgb(255, 0, 0));
    }

    // Cut-short files of every format the program reads end the run normally: exit 1, or 0
    // where the reader makes a picture of what is there; never a crash or a hang.
    void cutShortInputsEndNormally_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("headerGone");
        // The SVG is written by hand; the other formats are made from the input PNG by the
        // external convert command, and only when the file does not exist yet.
        writeFile(path("whole.svg"),
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">"
                  "<rect width=\"64\" height=\"48\" fill=\"red\"/></svg>");
        for (const char* suffix :
             {"png", "jpg", "bmp", "tiff", "gif", "webp", "heic", "avif", "ico", "svg"}) {
            const QString whole = path(QStringLiteral("whole.") + QLatin1String(suffix));
            QProcess magick;
            if (!QFileInfo::exists(whole)) {
                magick.start(QStringLiteral("convert"), {m_input, whole});
                QVERIFY(magick.waitForFinished(60000));
            }
            const QByteArray bytes = fileContent(whole);
            // Each whole file must be longer than 32 bytes, so the half cut is always longer than
            // the 16-byte one.
            QVERIFY2(bytes.size() > 32, qPrintable(whole));
            // Two cuts per format: the first 16 bytes, and half the file, for example 16 and 600
            // bytes of a 1200-byte file.
            for (int keep : {16, int(bytes.size()) / 2}) {
                const QString cut =
                    path(QStringLiteral("cut%1.").arg(keep) + QLatin1String(suffix));
                writeFile(cut, bytes.left(keep));
                // Rows are named after the cut file, such as cut16.png.
                QTest::newRow(qPrintable(QFileInfo(cut).fileName())) << cut << (keep == 16);
            }
        }
    }

    void cutShortInputsEndNormally()
    {
        QFETCH(QString, input);
        QFETCH(bool, headerGone);
        const Run run = convert({"-i", input, "-o", path("from-cut.png"), "-f", "png"});
        // With only 16 bytes left the run must fail with 1; for half a file either 0 or 1 is
        // normal, and the error text is shown when neither comes back.
        if (headerGone)
            QCOMPARE(run.exitCode, 1);
        else
            QVERIFY2(run.exitCode == 0 || run.exitCode == 1, qPrintable(run.standardError));
    }

    void qualityOfLettersWritesQualityZero()
    {
        // Returns the bytes written for the given quality, or an empty array when the run fails,
        // so a failed run never matches another.
        const auto sizeWith = [this](const QString& quality) {
            const QString output = path("quality-" + quality + ".jpg");
            const Run run = convert({"-i", m_input, "-o", output, "-q", quality});
            return run.exitCode == 0 ? fileContent(output) : QByteArray();
        };
        const QByteArray letters = sizeWith("abc");
        QVERIFY(!letters.isEmpty());
        // Letters give exactly the bytes of quality 0 and differ from those of quality 90.
        QCOMPARE(letters, sizeWith("0"));
        QVERIFY(letters != sizeWith("90"));
    }

    void metadataKeptOnlyForTrueInAnyCase_data()
    {
        QTest::addColumn<QString>("metadata");
        QTest::addColumn<QString>("expectedAuthor");
        QTest::newRow("default") << QString() << "Halvane tester";
        QTest::newRow("TRUE") << "TRUE"
                              << "Halvane tester";
        QTest::newRow("1") << "1"
                           << "";
        QTest::newRow("false") << "false"
                               << "";
    }

    void metadataKeptOnlyForTrueInAnyCase()
    {
        QFETCH(QString, metadata);
        // Each row writes its own file, named after its data tag.
        const QString output =
            path("meta-" + QString::fromLatin1(QTest::currentDataTag()) + ".png");
        QStringList arguments{"-i", m_input, "-o", output, "-f", "png"};
        // The default row passes no -m at all.
        if (!metadata.isNull())
            arguments << "-m" << metadata;
        QCOMPARE(convert(arguments).exitCode, 0);
        QImageReader reader(output);
        // The input's Author key survives only when metadata is kept; otherwise the text reads as
        // empty.
        QTEST(reader.read().text(QStringLiteral("Author")), "expectedAuthor");
    }

    void helpAndVersionPrintAndExit_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("expectedTexts");
        QTest::newRow("help") << "--help"
                              << QStringList{"图片转码工具",
                                             "-i, --input <input>",
                                             "输入文件路径",
                                             "-o, --output <output>",
                                             "输出文件路径",
                                             "-q, --quality <quality>",
                                             "转码质量(0-100)",
                                             "-f, --format <format>",
                                             "输出格式(jpeg,png,webp)",
                                             "-m, --metadata <metadata>",
                                             "保留元数据(true/false)",
                                             "-v, --version"};
        QTest::newRow("version") << "-v" << QStringList{"Halvane 1.0.0"};
    }

    // Both options exit 0 and print their text on standard output, where each expected piece must
    // appear somewhere.
    void helpAndVersionPrintAndExit()
    {
        QFETCH(QString, option);
        QFETCH(QStringList, expectedTexts);
        const Run run = convert({option});
        QCOMPARE(run.exitCode, 0);
        for (const QString& text : expectedTexts)
            QVERIFY2(run.standardOutput.contains(text), qPrintable(run.standardOutput));
    }

    // --- start-up around the conversion ---

    // The log starts before the data-folder migration, in the conversion mode too.
    void startUpLogsTheMigrationNextToTheProgram()
    {
        // The program is copied into a fresh folder because its log file is written beside it.
        QTemporaryDir installation;
        const QString program = installation.filePath(QStringLiteral("Vextora"));
        QVERIFY(QFile::copy(QStringLiteral(VEXTORA_BINARY), program));
        const QString dataHome = installation.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(dataHome + "/Vextora"));
        writeFile(dataHome + "/Vextora/auth.db", "OLD");

        QProcessEnvironment environment = headlessEnvironment();
        // XDG_DATA_HOME puts both application data folders inside the installation folder, so the
        // old auth.db placed there is what the start-up migrates.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        const QString output = path("startup.jpg");
        const Run run =
            runProgram(program, {"-i", m_input, "-o", output}, environment, m_dir.path());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(fileContent(dataHome + "/Halvane/auth.db"), QByteArray("OLD"));
        const QString log = QString::fromUtf8(fileContent(installation.filePath("vextora.log")));
        // The log line carries the default category and the DEBUG level in brackets before the
        // message, and ends with a newline.
        QVERIFY2(log.contains(
                     QStringLiteral("] [default] [DEBUG] 数据迁移成功：从 \"%1\" 复制到 \"%2\"\n")
                         .arg(dataHome + "/Vextora/auth.db", dataHome + "/Halvane/auth.db")),
                 qPrintable(log));
    }

    void startUpGoesOnWhenTheLogCannotBeOpened()
    {
        QTemporaryDir installation;
        const QString program = installation.filePath(QStringLiteral("Vextora"));
        QVERIFY(QFile::copy(QStringLiteral(VEXTORA_BINARY), program));
        // A folder at the log file's path makes the log impossible to open.
        QVERIFY(QDir().mkpath(installation.filePath(QStringLiteral("vextora.log"))));
        const QString output = path("no-log.jpg");
        const Run run =
            runProgram(program, {"-i", m_input, "-o", output}, headlessEnvironment(), m_dir.path());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFileInfo::exists(output));
        // The program still converts and reports the log failure on standard error.
        QVERIFY2(run.standardError.contains(QStringLiteral("无法打开日志文件:")),
                 qPrintable(run.standardError));
    }
};

VEXTORA_CORE_TEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"
