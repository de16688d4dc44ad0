// Batch runs end to end: the real window, real ImageMagick conversions of generated
// pictures, a real FTP server and the object-store / web-service fake on loopback.
#include <QApplication>

#include "FtpServerFixture.h"
#include "HttpFakeFixture.h"
#include "ImageFixtures.h"
#include "MainWindowTestAccess.h"
#include "NamedPipe.h"
#include "TestMain.h"

#include "core/UploadConfigManager.h"
#include "image/CompressionOutputNamer.h"
#include "image/ImageConverter.h"
#include "image/MagickCompat.h"
#include "ui/MainWindow.h"
#include "upload/FtpUploaderCurl.h"
#include "upload/OssUploaderQt.h"
#include "upload/ProgressTracker.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <sys/stat.h>

namespace {

// The public address prefix given to the FTP uploader. verifyUploadedToFtp strips it from a row's
// URL to find the stored file, e.g. kFtpBaseUrl + "/a.jpg" maps to rootPath() + "/a.jpg".
const QString kFtpBaseUrl = QStringLiteral("http://files.vextora.test/pics");
// The endpoint's domain is the one the tests pass to the fake when counting object-store requests
// and when holding or stalling them.
const QString kOssEndpoint = QStringLiteral("oss-cn-hangzhou.aliyuncs.com");
const QString kOssBucket = QStringLiteral("vextora-bucket");

using fixtures::magick;
using fixtures::readBytes;
using fixtures::writeBytes;

// Warnings of the run, kept to check the log lines the run writes. Conversion workers log
// from their own threads, so the list is only touched under its lock.
QStringList capturedWarningList;
// Guards capturedWarningList: conversion workers log from pool threads while the test thread reads
// and clears it.
QMutex capturedWarningsMutex;
// Set in initTestCase and put back in cleanupTestCase; captureWarnings forwards to it.
QtMessageHandler previousHandler = nullptr;

// Returns a copy taken under the lock, so callers can filter it while workers go on logging.
QStringList capturedWarnings()
{
    QMutexLocker locker(&capturedWarningsMutex);
    return capturedWarningList;
}

void clearCapturedWarnings()
{
    QMutexLocker locker(&capturedWarningsMutex);
    capturedWarningList.clear();
}

// Only warnings are recorded. Debug and info messages are dropped entirely; every other type,
// warnings included, still goes on to the handler that was in place before, so Qt Test keeps
// reporting them.
void captureWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg) {
        QMutexLocker locker(&capturedWarningsMutex);
        capturedWarningList << message;
    }
    if (type != QtDebugMsg && type != QtInfoMsg)
        previousHandler(type, context, message);
}

// Answers every message box as it appears and keeps what each said.
class BoxAnswerer : public QObject
{
public:
    struct Seen
    {
        QString title;
        QString text;
    };

    // Polls every 10 ms. A modal box runs its own event loop in which the timer still fires, so a
    // box opened inside a call of the code under test is answered before that call returns.
    BoxAnswerer()
    {
        connect(&timer, &QTimer::timeout, this, [this] { answerOpenBoxes(); });
        timer.start(10);
    }

    // Yes by default. A box without that button gets Ok, and one with neither gets its last
    // button.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QList<Seen> seen;

    // Counts boxes whose title matches exactly; tests compare it with the number of completion
    // boxes they expect.
    int count(const QString& title) const
    {
        int n = 0;
        for (const Seen& box : seen)
            n += box.title == title ? 1 : 0;
        return n;
    }
    // Searches from the newest box back, so a repeated title gives the latest text; empty when no
    // box had that title.
    QString lastText(const QString& title) const
    {
        for (auto it = seen.crbegin(); it != seen.crend(); ++it) {
            if (it->title == title)
                return it->text;
        }
        return QString();
    }

private:
    void answerOpenBoxes()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            // Every visible box is recorded before it is answered, so title and text are kept even
            // if the click closes and deletes it.
            seen << Seen{box->windowTitle(), box->text()};
            QAbstractButton* button = box->button(answer);
            if (!button)
                button = box->button(QMessageBox::Ok);
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().constLast();
            if (button)
                button->click();
        }
    }

    QTimer timer;
};

// A number of the completion summary, e.g. "压缩失败" -> 1.
int summaryCount(const QString& summary, const QString& label)
{
    // The label goes into the pattern unescaped and must hold no regex metacharacters. The first
    // "label：</b>N 个" in the summary's markup wins, and -1 tells a missing line apart from a count
    // of zero.
    const QRegularExpression pattern(label + QStringLiteral("：</b>(\\d+) 个"));
    const QRegularExpressionMatch match = pattern.match(summary);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Points the window's own FTP uploader at the fixture server with "/" as remote folder and
// kFtpBaseUrl as the public prefix; the other arguments stay the same for every test.
void configureFtp(const MainWindowTestAccess& access, const FtpServerFixture& server)
{
    access.ftpUploader()->setConfig(server.host(), QString::number(server.port()), server.user(),
                                    server.password(), QStringLiteral("/"), kFtpBaseUrl, true,
                                    server.protocol(), QStringLiteral("UTF-8"), false,
                                    QStringLiteral("none"), QString(), QString());
}

// Gives the window's object-store uploader the fake's key pair, the test bucket and the "uploads"
// prefix.
void configureOss(const MainWindowTestAccess& access)
{
    access.ossUploader()->setConfig(kOssEndpoint, HttpFakeFixture::ossKeyId(),
                                    HttpFakeFixture::ossKeySecret(), kOssBucket,
                                    QStringLiteral("uploads"), QString());
}

}  // namespace

// Every state a row's conversion (column 5) and upload (column 6) cell took, in order.
class RowStateLog : public QObject
{
public:
    // The clock starts here, so every moment is milliseconds since the rig was built.
    explicit RowStateLog(QTableWidget* table) : table(table)
    {
        clock.start();
        // Listens to the table model itself, so every change to a cell is seen in the order the
        // model reports it, whichever slot of the window made it.
        connect(table->model(), &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) {
                    // dataChanged reports a rectangle of cells; each one in it is checked.
                    for (int row = from.row(); row <= to.row(); ++row) {
                        for (int column = from.column(); column <= to.column(); ++column)
                            note(row, column);
                    }
                });
    }

    // Consecutive repeats are collapsed in note(), so the count is how often the cell entered the
    // state: Uploaded rewritten as Uploaded counts once, Uploaded, Failed, Uploaded counts twice.
    int times(int row, int column, const QString& state) const
    {
        return int(history.value({row, column}).count(state));
    }
    // Moments of every entry into this state, across all rows, in the order they happened; empty
    // for a state never seen.
    QList<qint64> timesOf(const QString& state) const { return moments.value(state); }
    void clear()
    {
        history.clear();
        moments.clear();
    }

private:
    // Only the two state columns count; other columns and cells without an item are ignored.
    void note(int row, int column)
    {
        if (column != ConversionStateColumn && column != UploadStateColumn)
            return;
        const QTableWidgetItem* item = table->item(row, column);
        if (!item)
            return;
        const QString state = item->text().remove(QStringLiteral("● "));
        QStringList& states = history[{row, column}];
        // dataChanged also fires for changes of tooltip, colour or other roles; an unchanged word
        // is not a new state.
        if (!states.isEmpty() && states.constLast() == state)
            return;
        states << state;
        // Keyed by state only, so the list mixes rows; retryRounds relies on that to see a whole
        // pass in time order.
        moments[state] << clock.elapsed();
    }

    QTableWidget* table;
    // Per cell, keyed by row and column: the words it took, without direct repeats.
    QMap<QPair<int, int>, QStringList> history;
    QMap<QString, QList<qint64>> moments;
    QElapsedTimer clock;
};

// One window with everything a test needs around it.
struct Rig
{
    // The stored method is set before the window is built, so the window starts out with that
    // method; the dispatch tests pass texts such as "dropbox" or "FTP上传" here.
    explicit Rig(const QString& method)
    {
        UploadConfigManager::instance()->setDefaultUploadMethod(method);
        window.reset(new MainWindow);
        access.reset(new MainWindowTestAccess(*window));
        // The log hooks the new window's table, so it sees every state from the first row on.
        log.reset(new RowStateLog(access->table()));
    }
    // Adds the files and presses start with these options.
    void startRun(const QStringList& sources, const QString& format, const QString& outputFolder,
                  bool cloud, int conversionTasks, int uploadTasks)
    {
        // Rows first, then format, folder and cloud, then task counts, then the click, so the run
        // starts with all of these in place.
        access->addFiles(sources);
        access->setOptions(format, outputFolder, cloud);
        access->setTaskCounts(conversionTasks, uploadTasks);
        access->pressStart();
    }

    // Declared first, so it is destroyed last, after the log, the accessor and the window; a box
    // shown while the window is destroyed still gets answered.
    BoxAnswerer boxes;
    QScopedPointer<MainWindow> window;
    QScopedPointer<MainWindowTestAccess> access;
    QScopedPointer<RowStateLog> log;
};

// Each test builds its own rig and fixtures. Between tests only m_dir, m_caseNumber, the captured
// warnings and the shared upload config and progress tracker carry over.
class BatchRunTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_photo;     // a generated picture, copied under the names a case needs
    QString m_bigPhoto;  // one whose upload outlasts the socket buffers, to be caught under way
    // Raised by each makeSources call, so every case gets a new folder; tests also use the current
    // number for their own names such as out%1 and blocker%1.
    int m_caseNumber = 0;

    // A fresh folder holding the named files: copies of the picture, or junk for "broken".
    QStringList makeSources(const QStringList& names, QString* folder = nullptr,
                            const QString& picture = QString())
    {
        // A new number every call, so one case's files never meet another's even when the names
        // repeat.
        const QString dir = m_dir.filePath(QStringLiteral("case%1").arg(++m_caseNumber));
        QDir().mkpath(dir);
        if (folder)
            *folder = dir;
        QStringList paths;
        for (const QString& name : names) {
            const QString path = dir + QLatin1Char('/') + name;
            // Names starting with "broken" get fixed bytes that are no picture; every other name
            // gets a copy of picture, or of m_photo when none is given.
            const bool ok = name.startsWith(QLatin1String("broken"))
                ? writeBytes(path, QByteArray("this is no picture at all"))
                : QFile::copy(picture.isEmpty() ? m_photo : picture, path);
            // A failed copy is only logged; the path is still returned, and the test then fails on
            // the missing file.
            if (!ok)
                qWarning() << "cannot make" << path;
            paths << path;
        }
        return paths;
    }

    static QStringList numbered(int count, const QString& pattern)
    {
        QStringList names;
        // Zero-padded to three digits: numbered(2, "img%1.png") gives img000.png and img001.png.
        for (int i = 0; i < count; ++i)
            names << pattern.arg(i, 3, 10, QLatin1Char('0'));
        return names;
    }

    // Upload attempts the window saw fail, from its warning log lines.
    static int failedAttempts()
    {
        // Callers clear the capture right before the run, so only that run's failure lines are
        // counted.
        return int(
            capturedWarnings().filter(QRegularExpression(QStringLiteral("^上传失败 - "))).size());
    }

    static void verifyUploadedToFtp(const MainWindowTestAccess& access,
                                    const FtpServerFixture& server)
    {
        // Only for runs where every row uploaded; a row without a URL fails the prefix check.
        for (int row = 0; row < access.table()->rowCount(); ++row) {
            const QString url = access.url(row);
            QVERIFY2(url.startsWith(kFtpBaseUrl + QLatin1Char('/')), qPrintable(url));
            // The URL's rest after the prefix is taken as the path under the server's root, e.g.
            // ".../pics/x.jpg" becomes rootPath() + "/x.jpg".
            const QString stored = server.rootPath() + url.mid(kFtpBaseUrl.size());
            QCOMPARE(readBytes(stored), readBytes(access.outputOf(access.source(row))));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        ImageConverter::initializeLibrary();
        m_photo = m_dir.filePath(QStringLiteral("photo.png"));
        // A fixed seed makes the plasma picture the same on every run; 160x120 keeps conversions
        // fast.
        QVERIFY(magick({"-seed", "3", "-size", "160x120", "plasma:fractal", m_photo}));
        m_bigPhoto = m_dir.filePath(QStringLiteral("big.png"));
        // A second fixed-seed picture at 1600x1200 gives files large enough that a throttled
        // upload lasts seconds.
        QVERIFY(magick({"-seed", "5", "-size", "1600x1200", "plasma:fractal", m_bigPhoto}));
        // Installed after the pictures exist and kept for the whole test case; the previous
        // handler is saved for captureWarnings and for cleanupTestCase.
        previousHandler = qInstallMessageHandler(captureWarnings);
    }

    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void cleanup()
    {
        // After each test, waits up to 10 s for all global thread-pool tasks to end, so a
        // conversion or upload still running cannot touch the next test's window or fixtures.
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
    }

    // ---- output names ----

    void outputNames_data()
    {
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("reserved");
        QTest::addColumn<QStringList>("expected");

        // Only the part after the last dot is dropped, so "a.1" and "a.2" stay distinct and need
        // no numbers.
        QTest::newRow("name up to the last dot")
            << QStringList{"/p/a.1.jpg", "/p/a.2.jpg"} << QString() << QStringList()
            << QStringList{"/p/a.1_quorvel_cn_.webp", "/p/a.2_quorvel_cn_.webp"};
        // Three sources of base "photo" in one folder: the first keeps the plain name, the next
        // ones get _2 and _3 in the order they are asked for.
        QTest::newRow("same base name, other suffix")
            << QStringList{"/p/photo.png", "/p/photo.jpg", "/p/photo.gif"} << QString()
            << QStringList()
            << QStringList{"/p/photo_quorvel_cn_.webp", "/p/photo_2_quorvel_cn_.webp",
                           "/p/photo_3_quorvel_cn_.webp"};
        // With a shared output folder, x.png from /p and from /q clash; the second becomes x_2.
        QTest::newRow("one folder for sources of two folders")
            << QStringList{"/p/x.png", "/q/x.png"} << QStringLiteral("/out/") << QStringList()
            << QStringList{"/out/x_quorvel_cn_.webp", "/out/x_2_quorvel_cn_.webp"};
        // The second source's own name equals the first one's plain output, so the first moves to
        // _2, while the second appends the suffix to its whole base.
        QTest::newRow("a source named like another's output")
            << QStringList{"/p/photo.png", "/p/photo_quorvel_cn_.webp"} << QString()
            << QStringList()
            << QStringList{"/p/photo_2_quorvel_cn_.webp", "/p/photo_quorvel_cn__quorvel_cn_.webp"};
        // A reserved path counts as taken, like an earlier run's output on disk, so the only
        // source gets _2.
        QTest::newRow("an earlier run's output is kept")
            << QStringList{"/p/b.png"} << QString() << QStringList{"/p/b_quorvel_cn_.webp"}
            << QStringList{"/p/b_2_quorvel_cn_.webp"};
    }

    void outputNames()
    {
        QFETCH(QStringList, sources);
        QFETCH(QString, folder);
        QFETCH(QStringList, reserved);
        QFETCH(QStringList, expected);
        // The namer sees every source before any name is asked for, which is how the fourth row
        // knows a source holds the plain name.
        CompressionOutputNamer namer(sources);
        for (const QString& path : reserved)
            namer.reserve(path);
        QStringList outputs;
        // Asked in source order; the _2 and _3 numbers depend on that order.
        for (const QString& source : sources)
            outputs << namer.outputPathFor(source, folder, QStringLiteral("WEBP"));
        QCOMPARE(outputs, expected);
    }

    // ---- conversion without upload ----

    void conversionOnly_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("ownFolder");
        QTest::addColumn<QStringList>("states");

        QTest::newRow("one corrupt file among three")
            << QStringList{"a.png", "b.png", "broken.png"} << false
            << QStringList{RowState::kConverted, RowState::kConverted, RowState::kConversionFailed};
        // With ownFolder all outputs share one folder, so photo.png and photo.jpg must get
        // different names there.
        QTest::newRow("same base name into one folder")
            << QStringList{"photo.png", "photo.jpg", "a.1.png", "a.2.png"} << true
            << QStringList{RowState::kConverted, RowState::kConverted, RowState::kConverted,
                           RowState::kConverted};
        // The first one's output name is the second one's source.
        QTest::newRow("a source named like another's output")
            << QStringList{"photo.png", "photo_quorvel_cn_.jpg"} << false
            << QStringList{RowState::kConverted, RowState::kConverted};
    }

    void conversionOnly()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, ownFolder);
        QFETCH(QStringList, states);

        // Cloud upload is off in this test, so no server is started and the method does not
        // matter.
        Rig rig(QStringLiteral("ftp"));
        MainWindowTestAccess& access = *rig.access;
        const QStringList sources = makeSources(names);
        // Uses the case number makeSources just took, so each data row writes into a folder of its
        // own.
        const QString outputFolder =
            ownFolder ? m_dir.filePath(QStringLiteral("out%1").arg(m_caseNumber)) : QString();
        rig.startRun(sources, QStringLiteral("jpg"), outputFolder, false, 4, 4);
        // The completion box is the end of the run; 30 s leaves room for real conversions.
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 1, 30000);
        QVERIFY(access.isIdle());
        QVERIFY(access.startEnabled());

        QSet<QString> outputs;
        for (int row = 0; row < sources.size(); ++row) {
            QCOMPARE(access.state(row, ConversionStateColumn), states.at(row));
            // The final state is entered exactly once: a row never left it and came back.
            QCOMPARE(rig.log->times(row, ConversionStateColumn, states.at(row)), 1);
            if (states.at(row) == RowState::kConverted) {
                const QString output = access.outputOf(sources.at(row));
                QVERIFY2(QFileInfo(output).size() > 0, qPrintable(output));
                // An output path equal to any source would have written over that source.
                QVERIFY2(!sources.contains(output), qPrintable(output));
                if (ownFolder)
                    QCOMPARE(QFileInfo(output).absolutePath(),
                             QFileInfo(outputFolder).absoluteFilePath());
                outputs.insert(output);
            }
        }
        // As many distinct outputs as converted rows: no two rows wrote the same file.
        QCOMPARE(outputs.size(), int(states.count(RowState::kConverted)));
        // No source was written over.
        for (const QString& source : sources) {
            if (!QFileInfo(source).fileName().startsWith(QLatin1String("broken")))
                QCOMPARE(readBytes(source), readBytes(m_photo));
        }

        const QString summary = rig.boxes.lastText(QStringLiteral("处理完成"));
        // Each summary count must match the rows, e.g. one corrupt file among three gives 3 files,
        // 2 converted and 1 failed.
        QCOMPARE(summaryCount(summary, QStringLiteral("总文件数")), int(names.size()));
        QCOMPARE(summaryCount(summary, QStringLiteral("压缩成功")),
                 int(states.count(RowState::kConverted)));
        QCOMPARE(summaryCount(summary, QStringLiteral("压缩失败")),
                 int(states.count(RowState::kConversionFailed)));
        // Without cloud upload, the summary has no upload-success line at all.
        QVERIFY(!summary.contains(QStringLiteral("上传成功")));

        // Never uploaded: there is no address to copy, and the clipboard stays as it was.
        QApplication::clipboard()->setText(QStringLiteral("untouched"));
        access.copyUrl(0);
        // The single-row copy reports one "复制失败" box.
        QCOMPARE(rig.boxes.count(QStringLiteral("复制失败")), 1);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("untouched"));
        access.copyAllUrls();
        QCOMPARE(rig.boxes.lastText(QStringLiteral("复制失败")),
                 QStringLiteral("没有已上传成功的文件可复制URL"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("untouched"));
    }

    // A FIFO named like a picture is refused when added, at once and with a reason; a run
    // whose source became a FIFO after adding fails that row instead of waiting for ever.
    void fifoInputsAreRefused()
    {
        Rig rig(QStringLiteral("ftp"));
        MainWindowTestAccess& access = *rig.access;
        QString folder;
        const QStringList sources = makeSources({"a.png", "b.png"}, &folder);
        const QString fifo = folder + QStringLiteral("/pipe.png");
        QVERIFY(fixtures::makeFifo(fifo));
        // The refusal happens at once: tryToAdd returns false without opening the FIFO, which
        // would otherwise wait for a writer.
        QVERIFY(!access.tryToAdd(fifo));
        // Polled, since the box may show only after tryToAdd returns.
        QTRY_COMPARE(rig.boxes.count(QStringLiteral("添加失败")), 1);
        QCOMPARE(rig.boxes.lastText(QStringLiteral("添加失败")),
                 QStringLiteral("不是普通文件，无法添加：") + fifo);
        QCOMPARE(access.table()->rowCount(), 0);

        access.addFiles(sources);
        // The second source becomes a FIFO after it was added, so only the run's own check can
        // catch it.
        QVERIFY(QFile::remove(sources.at(1)));
        QVERIFY(fixtures::makeFifo(sources.at(1)));
        access.setOptions(QStringLiteral("jpg"), QString(), false);
        access.setTaskCounts(2, 1);
        access.pressStart();
        // 60 s allows a slow refusal, but a run that never ends still fails here.
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 1, 60000);
        QCOMPARE(access.state(0, ConversionStateColumn), RowState::kConverted);
        QCOMPARE(access.state(1, ConversionStateColumn), RowState::kConversionFailed);
    }

    // A format the library cannot write is refused before anything starts.
    void unwritableFormatIsRefusedAtStart()
    {
        // Where the installed library can write SVG no refusal would happen, so the case is
        // skipped.
        if (ImageConverter::canWriteFormat(QStringLiteral("svg")))
            QSKIP("this ImageMagick writes SVG");
        Rig rig(QStringLiteral("ftp"));
        MainWindowTestAccess& access = *rig.access;
        QString folder;
        const QStringList sources = makeSources({"a.png", "b.png"}, &folder);
        rig.startRun(sources, QStringLiteral("svg"), QString(), false, 2, 1);
        QTRY_COMPARE(rig.boxes.count(QStringLiteral("错误")), 1);
        QCOMPARE(rig.boxes.lastText(QStringLiteral("错误")),
                 QStringLiteral("当前图像库无法输出 SVG 格式的文件，请选择其他输出格式"));
        QVERIFY(access.isIdle());
        QVERIFY(access.startEnabled());
        // Every row is still Pending: the refusal came before any conversion.
        for (int row = 0; row < sources.size(); ++row)
            QCOMPARE(access.state(row, ConversionStateColumn), RowState::kPending);
        // The folder holds only the sources; no output file was created.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), sources.size());
    }

    // ---- conversion and upload ----

    void uploadRun_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("uploadTasks");

        QTest::newRow("ftp, ten files")
            << QStringLiteral("ftp") << numbered(10, QStringLiteral("img%1.png")) << 4;
        // broken.png fails conversion and, having no output, also counts as a failed upload in the
        // summary below.
        QTest::newRow("ftp, one corrupt file fails alone")
            << QStringLiteral("ftp") << QStringList{"a.png", "broken.png", "c.png", "d.png"} << 2;
        QTest::newRow("ftp, two files of one base name")
            << QStringLiteral("ftp") << QStringList{"photo.png", "photo.jpg"} << 2;
        QTest::newRow("oss, four files")
            << QStringLiteral("oss") << numbered(4, QStringLiteral("o%1.png")) << 2;
    }

    void uploadRun()
    {
        QFETCH(QString, method);
        QFETCH(QStringList, names);
        QFETCH(int, uploadTasks);

        // Both fakes run in every data row, so whichever method the rig picks has a target.
        FtpServerFixture server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        HttpFakeFixture fake;
        QVERIFY2(fake.isRunning(), qPrintable(fake.errorText()));
        Rig rig(method);
        MainWindowTestAccess& access = *rig.access;
        // Both uploaders are configured; the stored method alone decides which one the run uses.
        configureFtp(access, server);
        configureOss(access);
        const QStringList sources = makeSources(names);
        rig.startRun(sources, QStringLiteral("jpg"), QString(), true, 4, uploadTasks);
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 1, 60000);
        // Polled rather than asserted once, so state that settles a few event-loop turns after the
        // box still counts.
        QTRY_VERIFY(access.isIdle());

        const int corrupt = int(names.filter(QStringLiteral("broken")).size());
        QStringList expectedUrls;
        for (int row = 0; row < sources.size(); ++row) {
            const bool broken = names.at(row).startsWith(QLatin1String("broken"));
            QCOMPARE(access.state(row, ConversionStateColumn),
                     broken ? RowState::kConversionFailed : RowState::kConverted);
            if (broken)
                continue;
            QCOMPARE(access.state(row, UploadStateColumn), RowState::kUploaded);
            QCOMPARE(rig.log->times(row, UploadStateColumn, RowState::kUploaded), 1);
            QVERIFY(access.offers(row, "copy"));
            QVERIFY(!access.url(row).isEmpty());
            expectedUrls << access.url(row);
        }
        // Every URL is unique: even two files of one base name never share an address.
        QCOMPARE(QSet<QString>(expectedUrls.begin(), expectedUrls.end()).size(),
                 int(expectedUrls.size()));
        if (method == QLatin1String("ftp")) {
            QCOMPARE(server.uploadsCompleted(), int(expectedUrls.size()));
            // Never more FTP uploads at once than the upload-task setting allows.
            QVERIFY(server.maxConcurrentUploads() <= uploadTasks);
        } else {
            // For the object store, one PUT reached the fake per good row.
            QCOMPARE(fake.requestCount(QStringLiteral("aliyuncs.com"), QStringLiteral("PUT")),
                     int(expectedUrls.size()));
        }

        const QString summary = rig.boxes.lastText(QStringLiteral("处理完成"));
        QCOMPARE(summaryCount(summary, QStringLiteral("总文件数")), int(names.size()));
        // A corrupt file counts as a conversion failure and as an upload failure: four names with
        // one broken give 3 and 1 on each side.
        QCOMPARE(summaryCount(summary, QStringLiteral("压缩成功")), int(names.size()) - corrupt);
        QCOMPARE(summaryCount(summary, QStringLiteral("压缩失败")), corrupt);
        QCOMPARE(summaryCount(summary, QStringLiteral("上传成功")), int(names.size()) - corrupt);
        QCOMPARE(summaryCount(summary, QStringLiteral("上传失败")), corrupt);

        access.copyAllUrls();
        // Copy-all joins the URLs of the uploaded rows with newlines in row order; rows without
        // one are skipped.
        QCOMPARE(QApplication::clipboard()->text(), expectedUrls.join(QLatin1Char('\n')));
        QCOMPARE(rig.boxes.lastText(QStringLiteral("复制成功")),
                 QStringLiteral("已复制 %1 个文件URL到剪贴板").arg(expectedUrls.size()));
        // The last row's single copy puts only its own URL on the clipboard.
        access.copyUrl(int(sources.size()) - 1);
        QCOMPARE(QApplication::clipboard()->text(), expectedUrls.constLast());
        // The byte check runs only when every row uploaded; verifyUploadedToFtp needs a URL on
        // each row.
        if (method == QLatin1String("ftp") && corrupt == 0)
            verifyUploadedToFtp(access, server);

        // Reports nobody waits for (a late one, one for no row) change nothing.
        const int lastRow = int(sources.size()) - 1;
        access.reportUploadSuccess(access.outputOf(sources.constLast()),
                                   QStringLiteral("http://elsewhere/x.jpg"));
        access.reportUploadSuccess(QStringLiteral("/no/such/row.jpg"),
                                   QStringLiteral("http://elsewhere/y.jpg"));
        QCOMPARE(access.url(lastRow), expectedUrls.constLast());
        // The tracker's success count still equals the good rows: the two stray reports were not
        // counted.
        QCOMPARE(ProgressTracker::instance()->uploadSuccessCount(), int(expectedUrls.size()));
        QVERIFY(access.isIdle());
        QCOMPARE(rig.boxes.count(QStringLiteral("处理完成")), 1);
    }

    // ---- retry rounds ----

    void retryRounds_data()
    {
        QTest::addColumn<int>("serverFailures");
        QTest::addColumn<int>("rounds");

        // Two files, and the server fails its first 2 uploads: both fail the first pass and both
        // succeed in round 1.
        QTest::newRow("first pass fails, round 1 succeeds") << 2 << 1;
        // With 4 failures both files fail the first pass and round 1, and succeed in round 2.
        QTest::newRow("two passes fail, round 2 succeeds") << 4 << 2;
    }

    void retryRounds()
    {
        QFETCH(int, serverFailures);
        QFETCH(int, rounds);

        FtpServerFixture::Options options;
        options.failUploads = serverFailures;
        FtpServerFixture server(options);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        Rig rig(QStringLiteral("ftp"));
        MainWindowTestAccess& access = *rig.access;
        configureFtp(access, server);
        // Cleared right before the run, so failedAttempts counts only its lines.
        clearCapturedWarnings();
        rig.startRun(makeSources({"r1.png", "r2.png"}), QStringLiteral("jpg"), QString(), true, 2,
                     2);
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 1, 30000);
        QVERIFY(access.isIdle());
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(access.state(row, UploadStateColumn), RowState::kUploaded);
            for (int round = 1; round <= 3; ++round) {
                const QString state = RowState::retryRound(round, 3);
                // Of the three possible rounds, each one up to rounds shows once per row and the
                // later ones not at all.
                QCOMPARE(rig.log->times(row, UploadStateColumn, state), round <= rounds ? 1 : 0);
            }
        }
        // Each round starts 2000 ms after the pass before it was answered.
        const QList<qint64> failures = rig.log->timesOf(RowState::kUploadFailed);
        for (int round = 1; round <= rounds; ++round) {
            // Failures of both rows in time order, two per pass, so index 2*round-1 is the later
            // failure of the pass before this round: round 1 reads index 1, round 2 reads index 3.
            const qint64 passEnd = failures.at(2 * round - 1);
            const qint64 roundStart = rig.log->timesOf(RowState::retryRound(round, 3)).first();
            // 1900 rather than 2000 leaves 100 ms of slack for timer and clock granularity.
            QVERIFY2(roundStart - passEnd >= 1900,
                     qPrintable(QString::number(roundStart - passEnd)));
        }
        // One failure line per failed server upload.
        QCOMPARE(failedAttempts(), serverFailures);
        // Each file reached the server once in the end.
        QCOMPARE(server.uploadsCompleted(), 2);
        const QString summary = rig.boxes.lastText(QStringLiteral("处理完成"));
        QCOMPARE(summaryCount(summary, QStringLiteral("上传成功")), 2);
    }

    // A server that accepts every upload and never answers: each attempt ends after the
    // inactivity limit, the retry rounds run, and the run reaches its summary with the
    // upload slot free again.
    void silentServerEndsRun()
    {
        HttpFakeFixture fake;
        QVERIFY2(fake.isRunning(), qPrintable(fake.errorText()));
        // Held requests go to the object-store host, so each upload is accepted and left
        // unanswered.
        fake.holdNext(1000, QStringLiteral("silence"), QStringLiteral("aliyuncs.com"));
        Rig rig(QStringLiteral("oss"));
        MainWindowTestAccess& access = *rig.access;
        configureOss(access);
        // A 300 ms limit keeps each silent attempt short, so all rounds fit well within the 120 s
        // wait.
        access.ossUploader()->setInactivityLimit(300);
        const QStringList sources = makeSources({"s1.png", "s2.png"});
        // One upload task: attempts run one at a time.
        rig.startRun(sources, QStringLiteral("jpg"), QString(), true, 2, 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 1, 120000);
        QVERIFY(access.isIdle());
        // The slot counter is back at zero: every timed-out attempt released its slot.
        QCOMPARE(access.activeUploads(), 0);
        const QString summary = rig.boxes.lastText(QStringLiteral("处理完成"));
        QCOMPARE(summaryCount(summary, QStringLiteral("上传失败")), 2);
        for (int row = 0; row < 2; ++row)
            QCOMPARE(access.state(row, UploadStateColumn), RowState::kUploadFailed);
    }

    // A server that always fails: three rounds, then the summary and manual re-uploads.
    // A re-upload's result finds its row although a row above it was removed, and
    // clearing the list cancels a re-upload under way.
    void alwaysFailingServerEndsRun()
    {
        FtpServerFixture::Options options;
        // Far more failures than the run can attempt, so the first pass and every retry round
        // fail.
        options.failUploads = 1000;
        options.throttleBytesPerSecond = 100000;  // failures are instant, a re-upload takes seconds
        FtpServerFixture server(options);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        Rig rig(QStringLiteral("ftp"));
        MainWindowTestAccess& access = *rig.access;
        configureFtp(access, server);
        const QStringList sources =
            makeSources({"f1.png", "f2.png", "f3.png"}, nullptr, m_bigPhoto);
        clearCapturedWarnings();
        rig.startRun(sources, QStringLiteral("jpg"), QString(), true, 2, 3);
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 1, 30000);
        QVERIFY(access.isIdle());
        // 12 = 3 files × 4 attempts: the first pass and three retry rounds.
        QCOMPARE(failedAttempts(), 12);
        QVERIFY(capturedWarnings().contains(
            QStringLiteral("达到最大重试次数(3次)，仍有3个文件上传失败")));
        const QString summary = rig.boxes.lastText(QStringLiteral("处理完成"));
        QCOMPARE(summaryCount(summary, QStringLiteral("上传成功")), 0);
        QCOMPARE(summaryCount(summary, QStringLiteral("上传失败")), 3);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(access.state(row, UploadStateColumn), RowState::kUploadFailed);
            QVERIFY(access.offers(row, "retry"));
        }

        // A row above is removed while a re-upload runs: the result lands on the moved row.
        server.failNextUploads(0);
        access.rowButton(2, "retry")->click();
        // The state changes as soon as the click returns, before the server answers.
        QCOMPARE(access.state(2, UploadStateColumn), RowState::kReuploading);
        // Removing row 0 moves the re-uploading row from index 2 to index 1.
        access.removeRow(0);
        QCOMPARE(access.source(1), sources.at(2));
        QTRY_COMPARE_WITH_TIMEOUT(access.state(1, UploadStateColumn), RowState::kUploaded, 20000);
        QVERIFY(access.offers(1, "copy"));
        QVERIFY(!access.offers(1, "retry"));
        const QString url = access.url(1);
        // The stored file holds the bytes of the converted output of the moved row's source.
        QCOMPARE(readBytes(server.rootPath() + url.mid(kFtpBaseUrl.size())),
                 readBytes(access.outputOf(sources.at(2))));
        QCOMPARE(access.state(0, UploadStateColumn), RowState::kUploadFailed);
        // A manual re-upload does not show another completion box.
        QCOMPARE(rig.boxes.count(QStringLiteral("处理完成")), 1);

        // The row itself is removed while its upload runs: the result still frees its slot.
        access.rowButton(0, "retry")->click();
        // The re-upload takes one slot right away.
        QCOMPARE(access.activeUploads(), 1);
        access.removeRow(0);
        // The server still completes the removed row's upload, 2 in total, and that result frees
        // the slot.
        QTRY_COMPARE_WITH_TIMEOUT(server.uploadsCompleted(), 2, 20000);
        QTRY_COMPARE(access.activeUploads(), 0);
        QCOMPARE(access.table()->rowCount(), 1);
        // The remaining row keeps the URL of its own upload; the removed row's result did not land
        // on it.
        QCOMPARE(access.url(0), url);

        // Calls the slot directly, past the hidden retry button, to start a third upload of the
        // row already uploaded.
        access.reupload(0);
        QTRY_COMPARE_WITH_TIMEOUT(server.uploadsStarted(), 3, 10000);
        // Clearing while that upload runs asks once for confirmation, answered Yes, and cancels
        // it: the server never completes a third upload.
        access.clearList();
        QCOMPARE(rig.boxes.count(QStringLiteral("确认")), 1);
        QCOMPARE(access.table()->rowCount(), 0);
        QVERIFY(access.isIdle());
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
        QCOMPARE(server.uploadsCompleted(), 2);

        // The same files can come back and are new rows.
        access.addFiles(sources);
        QCOMPARE(access.state(0, ConversionStateColumn), RowState::kPending);
    }

    // ---- stopping ----

    void stopMidRunLeavesNothingRunning()
    {
        FtpServerFixture::Options options;
        options.throttleBytesPerSecond =
            50000;  // uploads last seconds, so one is under way at the stop
        FtpServerFixture server(options);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        Rig rig(QStringLiteral("ftp"));
        MainWindowTestAccess& access = *rig.access;
        configureFtp(access, server);
        // Six big files, so uploads are still under way when the run is stopped.
        const QStringList sources =
            makeSources(numbered(6, QStringLiteral("s%1.png")), nullptr, m_bigPhoto);
        // One conversion task and two upload tasks.
        rig.startRun(sources, QStringLiteral("jpg"), QString(), true, 1, 2);
        // Waits until at least one upload has reached the server before stopping.
        QTRY_VERIFY_WITH_TIMEOUT(server.uploadsStarted() >= 1, 20000);
        QVERIFY(access.isProcessing());
        // Clearing is refused while the run is under way, and all six rows stay.
        access.clearList();
        QCOMPARE(rig.boxes.lastText(QStringLiteral("提示")),
                 QStringLiteral("任务正在进行中，不支持此操作"));
        QCOMPARE(access.table()->rowCount(), 6);
        access.pressStart();  // asks "是否终止操作？", answered Yes
        QCOMPARE(rig.boxes.count(QStringLiteral("确认终止")), 1);
        // Idle as soon as the click returns: the stop does not wait for the event loop.
        QVERIFY(access.isIdle());
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 10000);
        for (int row = 0; row < 6; ++row)
            QVERIFY2(!access.state(row, UploadStateColumn).contains(RowState::kUploading),
                     qPrintable(access.state(row, UploadStateColumn)));
        // The throttled server completed no upload before the stop.
        QCOMPARE(server.uploadsCompleted(), 0);

        // Nothing of the stopped run goes on, and a new run starts at once and finishes.
        QTest::qWait(300);
        QVERIFY(access.isIdle());
        QCOMPARE(rig.boxes.count(QStringLiteral("处理完成")), 0);
        // The slow server is stopped; the rows now upload to a fresh, unthrottled one.
        server.stop();
        FtpServerFixture fastServer;
        QVERIFY2(fastServer.start(), qPrintable(fastServer.errorText()));
        configureFtp(access, fastServer);
        // Cleared so the log holds only the second run's states.
        rig.log->clear();
        // The same six rows start a new run at once, without being added again.
        access.pressStart();
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 1, 30000);
        for (int row = 0; row < 6; ++row) {
            QCOMPARE(access.state(row, ConversionStateColumn), RowState::kConverted);
            QCOMPARE(access.state(row, UploadStateColumn), RowState::kUploaded);
        }
        QCOMPARE(fastServer.uploadsCompleted(), 6);
        const QString summary = rig.boxes.lastText(QStringLiteral("处理完成"));
        QCOMPARE(summaryCount(summary, QStringLiteral("总文件数")), 6);
        QCOMPARE(summaryCount(summary, QStringLiteral("上传成功")), 6);
    }

    // ---- files converted earlier ----

    void convertedRowsOnlyUpload_data()
    {
        QTest::addColumn<int>("newFiles");
        QTest::newRow("upload-only run") << 0;
        QTest::newRow("mixed run") << 1;
    }

    void convertedRowsOnlyUpload()
    {
        QFETCH(int, newFiles);

        FtpServerFixture server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        HttpFakeFixture fake;
        QVERIFY2(fake.isRunning(), qPrintable(fake.errorText()));
        Rig rig(QStringLiteral("ftp"));
        MainWindowTestAccess& access = *rig.access;
        configureFtp(access, server);
        QString folder;
        const QStringList first = makeSources({"u1.png", "u2.png"}, &folder);
        // First run without cloud upload: the two rows are converted only.
        rig.startRun(first, QStringLiteral("jpg"), QString(), false, 2, 2);
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 1, 30000);
        // Kept to check that the second run does not convert this row again.
        const QString firstOutput = access.outputOf(first.at(0));

        // Another format now: the converted rows must still upload what they were converted to.
        QStringList later;
        for (int i = 0; i < newFiles; ++i) {
            later << folder + QStringLiteral("/new%1.png").arg(i);
            QVERIFY(QFile::copy(m_photo, later.constLast()));
        }
        access.addFiles(later);
        // PNG now and cloud on: the converted rows must upload their JPEG outputs, the new file is
        // converted to PNG.
        access.setOptions(QStringLiteral("png"), QString(), true);
        // With a token set, each upload is expected to be logged to the web service, which the
        // fake records below.
        access.setAuthToken(QStringLiteral("token-1"));
        access.pressStart();
        // The second run's completion box is the second one seen.
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 2, 30000);
        QTRY_VERIFY(access.isIdle());

        const int rows = 2 + newFiles;
        // The first row's output path is unchanged, so it was not converted again.
        QCOMPARE(access.outputOf(first.at(0)), firstOutput);
        for (int row = 0; row < rows; ++row)
            QCOMPARE(access.state(row, UploadStateColumn), RowState::kUploaded);
        verifyUploadedToFtp(access, server);
        const QString summary = rig.boxes.lastText(QStringLiteral("处理完成"));
        QCOMPARE(summaryCount(summary, QStringLiteral("总文件数")), rows);
        // Only the new files are converted in this run: 0 in the first data row, 1 in the second.
        QCOMPARE(summaryCount(summary, QStringLiteral("压缩成功")), newFiles);
        QCOMPARE(summaryCount(summary, QStringLiteral("压缩失败")), 0);
        QCOMPARE(summaryCount(summary, QStringLiteral("上传成功")), rows);

        // Every upload is recorded with the size of the file that was uploaded.
        QTRY_COMPARE_WITH_TIMEOUT(
            fake.requestCount(QStringLiteral("save_image_log.php"), QStringLiteral("POST")), rows,
            10000);
        QMap<QString, qint64> sizeByUrl;
        for (const QJsonValue& value : fake.requests(QStringLiteral("save_image_log.php"))) {
            const QJsonObject form = value.toObject().value(QStringLiteral("form")).toObject();
            // The fake keeps form fields as text, so the size is parsed back to a number and keyed
            // by the uploaded URL.
            sizeByUrl.insert(form.value(QStringLiteral("image_url")).toString(),
                             form.value(QStringLiteral("file_size")).toString().toLongLong());
        }
        for (int row = 0; row < rows; ++row) {
            const qint64 size = QFileInfo(access.outputOf(access.source(row))).size();
            QVERIFY(size > 0);
            // Each row's logged size equals the size of its converted output on disk.
            QCOMPARE(sizeByUrl.value(access.url(row)), size);
        }
    }

    // ---- odd configurations and late reports ----

    void unknownUploadMethodFailsClearly()
    {
        // A method text the window does not know, so no uploader is chosen.
        Rig rig(QStringLiteral("dropbox"));
        MainWindowTestAccess& access = *rig.access;
        rig.startRun(makeSources({"m.png"}), QStringLiteral("jpg"), QString(), true, 1, 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 1, 30000);
        QVERIFY(access.isIdle());
        QCOMPARE(access.state(0, UploadStateColumn), RowState::kUploadFailed);
        // The failed cell's tooltip names the unknown method.
        QVERIFY(access.table()
                    ->item(0, UploadStateColumn)
                    ->toolTip()
                    .contains(QStringLiteral("dropbox")));
        // The row still offers a re-upload after this failure.
        QVERIFY(access.offers(0, "retry"));
    }

    // ---- starting a run ----

    void startRefusals_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");

        QTest::newRow("no files") << "empty"
                                  << "提示"
                                  << "请先添加文件";
        QTest::newRow("files still loading") << "adding"
                                             << "提示"
                                             << "请等待文件加载完成后再开始处理";
        QTest::newRow("every row done") << "done"
                                        << "错误"
                                        << "没有有效的任务，请检查文件列表";
        // Only the start of the text; the test appends the save folder it builds.
        QTest::newRow("save folder under a file") << "blocked"
                                                  << "错误"
                                                  << "无法创建保存目录: ";
    }

    // A refused start says why and leaves the window idle with every button usable.
    void startRefusals()
    {
        QFETCH(QString, situation);
        QFETCH(QString, title);
        QFETCH(QString, text);

        Rig rig(QStringLiteral("ftp"));
        MainWindowTestAccess& access = *rig.access;
        const QStringList sources = makeSources({"s.png"});
        QString saveFolder;
        // Every situation but "empty" starts with the one source in the list.
        if (situation != QLatin1String("empty"))
            access.addFiles(sources);
        // The flag alone, without a worker, is what the start check sees.
        if (situation == QLatin1String("adding"))
            access.setAddingFiles(true);
        // A first run finishes every row, so the second start finds nothing left to do.
        if (situation == QLatin1String("done")) {
            access.setOptions(QStringLiteral("jpg"), QString(), false);
            access.pressStart();
            QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 1, 30000);
        }
        if (situation == QLatin1String("blocked")) {
            // A plain file where the save folder's parent should be, so the folder cannot be
            // created under it.
            const QString blocker = m_dir.filePath(QStringLiteral("blocker%1").arg(m_caseNumber));
            QVERIFY(writeBytes(blocker, "a file where a folder is expected"));
            saveFolder = blocker + QStringLiteral("/out");
            text += saveFolder;
        }
        access.setOptions(QStringLiteral("jpg"), saveFolder, false);
        // Taken before the refused start, to show the start changed no recorded output.
        const QString output = access.outputOf(sources.at(0));

        access.pressStart();
        QTRY_COMPARE(rig.boxes.count(title), 1);
        QCOMPARE(rig.boxes.lastText(title), text);
        QVERIFY(access.isIdle());
        // No conversion worker was created.
        QCOMPARE(access.workerCount(), 0);
        for (QPushButton* button : access.processingButtons())
            QVERIFY2(button->isEnabled(), qPrintable(button->text()));
        // The start button shows its start text again, not its stop text.
        QCOMPARE(access.processingButtons().at(1)->text(), QStringLiteral("开始处理"));
        QVERIFY(!access.progressBar()->isVisible());
        QCOMPARE(access.outputOf(sources.at(0)), output);
        // Clears the flag this test may have set by hand.
        access.setAddingFiles(false);
    }

    void workerCount_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("conversionTasks");

        QTest::newRow("fewer files than tasks") << 1 << 2;
        QTest::newRow("more files than tasks") << 3 << 2;
        QTest::newRow("one task") << 2 << 1;
    }

    // A run starts as many conversion workers as its setting allows, but no more than it has files.
    void workerCount()
    {
        QFETCH(int, files);
        QFETCH(int, conversionTasks);

        Rig rig(QStringLiteral("ftp"));
        MainWindowTestAccess& access = *rig.access;
        access.addFiles(makeSources(numbered(files, QStringLiteral("w%1.png"))));
        access.setOptions(QStringLiteral("jpg"), QString(), false);
        access.setTaskCounts(conversionTasks, 1);
        // The combo offers one to the processor count; a smaller machine caps the setting.
        const int setting = access.conversionCombo()->currentData(Qt::UserRole).toInt();
        QVERIFY(setting >= 1 && setting <= conversionTasks);
        access.pressStart();
        // Workers exist as soon as the click returns: min(setting, files), e.g. 3 files with a
        // setting of 2 start 2 workers, 1 file with 2 starts 1.
        QCOMPARE(access.workerCount(), std::min(setting, files));
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 1, 30000);
        QTRY_VERIFY(access.isIdle());
    }

    void mixedLargeAndSmallPngsFinish_data()
    {
        QTest::addColumn<int>("conversionTasks");
        // One data row per conversion-task count; all share the same inputs.
        for (int tasks : {2, 3, 4, 6, 8})
            QTest::newRow(qPrintable(QStringLiteral("%1 tasks").arg(tasks))) << tasks;
    }

    // Two large and six small 16-bit PNGs to PNG at quality 90 and 90 %, at a quarter of
    // the size of the photos that froze a run, with a sixteenth of the library's memory:
    // the pixel budget must never leave the run's conversions waiting for each other.
    void mixedLargeAndSmallPngsFinish()
    {
        QFETCH(int, conversionTasks);
        QString outputFolder;
        // makeSources with no names only creates a fresh empty folder, used here as the output
        // folder.
        makeSources({}, &outputFolder);
        QStringList inputs;
        for (int i = 0; i < 8; ++i) {
            const bool large = i < 2;
            const QString input = m_dir.filePath(
                QStringLiteral("mixed-%1%2.png").arg(large ? "big" : "small").arg(i));
            // Input names do not depend on the data row, so the files made for the first row are
            // reused by the others.
            if (!QFile::exists(input))
                QVERIFY(magick({"-seed", QString::number(i + 1), "-size",
                                large ? "1040x692" : "432x290", "plasma:fractal", "-depth", "16",
                                "PNG48:" + input}));
            inputs << input;
        }
        // The library's memory limit drops to a sixteenth of ImageConverter's limit for this test
        // only.
        MagickSetResourceLimit(MemoryResource,
                               MagickSizeType(ImageConverter::MemoryLimitBytes / 16));
        // The guard restores the full limit on every way out, including a QVERIFY that returns
        // early.
        const auto restoreLimit = qScopeGuard([] {
            MagickSetResourceLimit(MemoryResource,
                                   MagickSizeType(ImageConverter::MemoryLimitBytes));
        });

        Rig rig(QStringLiteral("ftp"));
        MainWindowTestAccess& access = *rig.access;
        access.addFiles(inputs);
        access.setOptions(QStringLiteral("png"), outputFolder, false);
        // Quality 90 and scale slider 90, as the existing comment above the test asks.
        access.processingQuality()->setValue(90);
        access.scaleSlider()->setValue(90);
        access.setTaskCounts(conversionTasks, 1);
        access.pressStart();
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 1, 30000);
        for (int row = 0; row < inputs.size(); ++row) {
            QCOMPARE(access.state(row, ConversionStateColumn), RowState::kConverted);
            QVERIFY(QFileInfo(access.outputOf(access.source(row))).size() > 0);
        }
    }

    // ---- uploads ----

    void dispatchByStoredMethod_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("kind");

        QTest::newRow("ftp") << "ftp"
                             << "ftp";
        QTest::newRow("FTP上传") << "FTP上传"
                                 << "ftp";
        QTest::newRow("oss") << "oss"
                             << "oss";
        QTest::newRow("OSS上传") << "OSS上传"
                                 << "oss";
        QTest::newRow("阿里云OSS") << "阿里云OSS"
                                   << "oss";
        QTest::newRow("cos") << "cos"
                             << "cos";
        QTest::newRow("腾讯云COS") << "腾讯云COS"
                                   << "cos";
    }

    // The stored method text alone picks the uploader; the other two get nothing.
    void dispatchByStoredMethod()
    {
        QFETCH(QString, method);
        QFETCH(QString, kind);

        FtpServerFixture server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        HttpFakeFixture fake;
        QVERIFY2(fake.isRunning(), qPrintable(fake.errorText()));
        Rig rig(method);
        MainWindowTestAccess& access = *rig.access;
        configureFtp(access, server);
        configureOss(access);
        access.cosUploader()->setConfig(
            HttpFakeFixture::cosSecretId(), HttpFakeFixture::cosSecretKey(),
            QStringLiteral("vextora-1250000000"), QStringLiteral("ap-guangzhou"),
            QStringLiteral("uploads"), QString());
        // Spies are attached before the run, one per uploader, so a success of any of them is
        // counted.
        const QMap<QString, std::shared_ptr<QSignalSpy>> spies{
            {"ftp",
             std::make_shared<QSignalSpy>(access.ftpUploader(), &FtpUploaderCurl::uploadSuccess)},
            {"oss",
             std::make_shared<QSignalSpy>(access.ossUploader(), &OssUploaderQt::uploadSuccess)},
            {"cos",
             std::make_shared<QSignalSpy>(access.cosUploader(), &CosUploaderQt::uploadSuccess)}};

        rig.startRun(makeSources({"d.png"}), QStringLiteral("jpg"), QString(), true, 1, 1);
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 1, 30000);
        QCOMPARE(access.state(0, UploadStateColumn), RowState::kUploaded);
        for (auto it = spies.cbegin(); it != spies.cend(); ++it)
            QCOMPARE(it.value()->count(), it.key() == kind ? 1 : 0);
        // Each kind's URL holds its host part: the FTP base prefix or the object-store domain.
        const QMap<QString, QString> urlMarks{{"ftp", kFtpBaseUrl + QLatin1Char('/')},
                                              {"oss", "aliyuncs.com/"},
                                              {"cos", "myqcloud.com/"}};
        QVERIFY2(access.url(0).contains(urlMarks.value(kind)), qPrintable(access.url(0)));
    }

    // Progress reports of one file refresh its row at most once in 199 ms, except the final
    // chunk; the byte count takes every report.
    void progressRefreshThrottle()
    {
        HttpFakeFixture fake;
        QVERIFY2(fake.isRunning(), qPrintable(fake.errorText()));
        // Stalls the next object-store request, so the upload stays under way while the test
        // reports progress itself.
        fake.stallNext(1, 20000, QStringLiteral("aliyuncs.com"));
        Rig rig(QStringLiteral("oss"));
        MainWindowTestAccess& access = *rig.access;
        configureOss(access);
        const QStringList sources = makeSources({"p.png"});
        rig.startRun(sources, QStringLiteral("jpg"), QString(), true, 1, 1);
        // Waits until the run has taken its upload slot.
        QTRY_COMPARE_WITH_TIMEOUT(access.activeUploads(), 1, 30000);
        // From here on only the test reports progress for the file that is under way.
        access.ossUploader()->blockSignals(true);
        const QString path = access.outputOf(sources.at(0));
        QVERIFY(!path.isEmpty());
        ProgressTracker* tracker = ProgressTracker::instance();
        QTest::qWait(250);  // past the window of any report the uploader made itself

        // Resets the row to awaiting before each report, so a refresh shows as a change to
        // uploading; returns how many bytes the tracker added.
        const auto reportOnWaitingRow = [&](qint64 sent, qint64 total) {
            access.setRowState(0, UploadStateColumn, RowState::kAwaitingUpload);
            const qint64 before = tracker->uploadedBytes();
            access.reportUploadProgress(path, sent, total);
            return tracker->uploadedBytes() - before;
        };
        QElapsedTimer clock;
        clock.start();
        // The first report refreshes the row.
        reportOnWaitingRow(100, 1000);
        QCOMPARE(access.state(0, UploadStateColumn), RowState::kUploading);
        // 300 after 100 adds 200, and 1000 after 300 adds 700: the tracker takes the difference
        // from the previous report of that file.
        QCOMPARE(reportOnWaitingRow(300, 1000), 200);
        // If the second report came within 150 ms of the first, it fell inside the refresh window.
        const bool withinWindow = clock.elapsed() < 150;
        const QString throttledState = access.state(0, UploadStateColumn);
        // The final chunk (sent equals total) refreshes the row even inside the window.
        QCOMPARE(reportOnWaitingRow(1000, 1000), 700);
        QCOMPARE(access.state(0, UploadStateColumn), RowState::kUploading);
        if (!withinWindow)
            QSKIP("the machine took longer than the refresh window between two reports");
        // Inside the window the second report left the row as it was.
        QCOMPARE(throttledState, RowState::kAwaitingUpload);

        // A late report after a final state leaves that state.
        QTest::qWait(250);
        access.setRowState(0, UploadStateColumn, RowState::kUploaded);
        // A report after the final state must not turn the row back to uploading.
        access.reportUploadProgress(path, 1000, 1000);
        QCOMPARE(access.state(0, UploadStateColumn), RowState::kUploaded);
    }

    // A row whose upload is under way again, by its 重新上传 button or as an upload-only row
    // of a new run, offers no 重新上传 until that upload answers: a second click would send
    // the file twice and count it twice.
    void rowsUnderWayOfferNoReupload()
    {
        FtpServerFixture::Options options;
        options.failUploads = 1000;
        options.throttleBytesPerSecond = 100000;  // failures are instant, an upload takes seconds
        FtpServerFixture server(options);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        Rig rig(QStringLiteral("ftp"));
        MainWindowTestAccess& access = *rig.access;
        configureFtp(access, server);
        const QStringList sources = makeSources({"r1.png", "r2.png"}, nullptr, m_bigPhoto);
        rig.startRun(sources, QStringLiteral("jpg"), QString(), true, 2, 2);
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 1, 30000);
        // Every attempt of the first run failed, so both rows offer a re-upload.
        QVERIFY(access.offers(0, "retry"));
        QVERIFY(access.offers(1, "retry"));
        // From here the server accepts uploads.
        server.failNextUploads(0);

        access.rowButton(0, "retry")->click();
        QCOMPARE(access.state(0, UploadStateColumn), RowState::kReuploading);
        QVERIFY(!access.offers(0, "retry"));
        // The re-upload took a slot right away.
        QCOMPARE(access.activeUploads(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(access.state(0, UploadStateColumn), RowState::kUploaded, 30000);

        // Row 0 is uploaded and row 1 converted but not uploaded, so the new run uploads row 1
        // only.
        access.pressStart();
        // Row 1 is awaiting upload as soon as the click returns and offers no re-upload meanwhile.
        QCOMPARE(access.state(1, UploadStateColumn), RowState::kAwaitingUpload);
        QVERIFY(!access.offers(1, "retry"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 2, 30000);
        QCOMPARE(access.state(1, UploadStateColumn), RowState::kUploaded);
        // 2 uploads in all: row 0's re-upload and row 1's upload in the second run.
        QCOMPARE(server.uploadsCompleted(), 2);
        const QString summary = rig.boxes.lastText(QStringLiteral("处理完成"));
        // The second summary counts only that run's own upload: 1.
        QCOMPARE(summaryCount(summary, QStringLiteral("上传成功")), 1);
    }

    // ---- many files ----

    void manyFilesEachGetOneFinalState()
    {
        FtpServerFixture server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        Rig rig(QStringLiteral("ftp"));
        MainWindowTestAccess& access = *rig.access;
        configureFtp(access, server);
        const QString small = m_dir.filePath(QStringLiteral("small.png"));
        // A tiny gradient keeps 200 conversions fast.
        QVERIFY(magick({"-size", "24x16", "gradient:red-blue", small}));
        const QStringList names = numbered(200, QStringLiteral("m%1.png"));
        QString folder;
        // makeSources with no names only creates the folder the 200 copies go into.
        const QStringList sources = makeSources({}, &folder);
        QStringList paths;
        for (const QString& name : names) {
            paths << folder + QLatin1Char('/') + name;
            QVERIFY(QFile::copy(small, paths.constLast()));
        }
        rig.startRun(paths, QStringLiteral("jpg"), QString(), true, 4, 4);
        // 90 s for 200 conversions and uploads.
        QTRY_COMPARE_WITH_TIMEOUT(rig.boxes.count(QStringLiteral("处理完成")), 1, 90000);
        QVERIFY(access.isIdle());
        for (int row = 0; row < names.size(); ++row) {
            // Each row took each final state exactly once and never the failed ones.
            QCOMPARE(rig.log->times(row, ConversionStateColumn, RowState::kConverted), 1);
            QCOMPARE(rig.log->times(row, ConversionStateColumn, RowState::kConversionFailed), 0);
            QCOMPARE(rig.log->times(row, UploadStateColumn, RowState::kUploaded), 1);
            QCOMPARE(rig.log->times(row, UploadStateColumn, RowState::kUploadFailed), 0);
        }
        QCOMPARE(server.uploadsCompleted(), 200);
        const QString summary = rig.boxes.lastText(QStringLiteral("处理完成"));
        QCOMPARE(summaryCount(summary, QStringLiteral("压缩成功")), 200);
        QCOMPARE(summaryCount(summary, QStringLiteral("上传成功")), 200);
    }
};

// Runs the test class under a QApplication, since the window needs widgets.
VEXTORA_WIDGETS_TEST_MAIN(BatchRunTest)
#include "tst_batchrun.moc"
