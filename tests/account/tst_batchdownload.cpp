// Batch download of uploaded images in the real window, offscreen: the dialog downloads its
// URLs one after another from the loopback object store into a temporary folder, counts and
// shows every row, cancels, retries the failed rows, and writes nothing outside the chosen
// folder and nothing incomplete.

#include <QAbstractButton>
#include <QApplication>

#include "AccountWindowTesting.h"
#include "MessageBoxCloser.h"
#include "ScreenCapture.h"
#include "ImageFixtures.h"
#include "TestMain.h"
#include "UploadedImageHost.h"
#include "tests/core/FileSizeLimit.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Deterministic body for a key: the UTF-8 key plus a colon, doubled until it reaches size bytes,
// then cut to size. For "/b.png" the 7-byte seed doubles to 14, 28 and so on up to 3584, then is
// cut to 3000, so each path serves distinct, recognisable content.
QByteArray imageBytes(const QString& key, int size = 3000)
{
    QByteArray bytes = key.toUtf8() + ':';
    while (bytes.size() < size)
        bytes += bytes;
    return bytes.left(size);
}

using fixtures::readBytes;
using fixtures::writeBytes;

// Every file under folder, recursively, relative to it, sorted.
QStringList filesBelow(const QString& folder)
{
    QStringList files;
    // Hidden files are included, so a dot-named partial file left by a download would also be
    // listed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// What the dialog showed each time a row started downloading.
struct StartSnapshot
{
    int row;
    QString totalLabel;
    // Value of the overall progress bar at that moment.
    int totalValue;
    // runningDownloads at that moment; zero means no other request was in flight as the row began.
    int running;
};

// Answers the next folder dialog: records how it was opened, then picks `folder` (or
// cancels when it is empty).
class FolderDialogAnswerer : public QObject
{
public:
    // Polls every 20 ms because the folder dialog runs its own event loop inside click(); the
    // timer fires within that loop and answers the dialog, after which click() returns.
    explicit FolderDialogAnswerer(const QString& folder) : answer(folder)
    {
        connect(&poll, &QTimer::timeout, this, [this] { answerVisibleDialog(); });
        poll.start(20);
    }

    // Set once a visible dialog was handled; stays false if none appeared while this object lived.
    bool seen = false;
    QString title;
    QString startFolder;
    bool dirsOnly = false;

private:
    // Handles only the first visible file dialog and stops polling, so one answerer answers one
    // dialog.
    void answerVisibleDialog()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (!dialog || !dialog->isVisible())
                continue;
            seen = true;
            poll.stop();
            title = dialog->windowTitle();
            startFolder = dialog->directory().absolutePath();
            dirsOnly = dialog->testOption(QFileDialog::ShowDirsOnly);
            if (answer.isEmpty()) {
                dialog->reject();
            } else {
                // The answer becomes the dialog's directory before it is accepted.
                dialog->setDirectory(answer);
                static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, the OK button
            }
            return;
        }
    }

    QString answer;
    QTimer poll;
};

// Records the URLs handed to the desktop for opening, instead of starting a file manager.
class UrlOpenRecorder : public QObject
{
    Q_OBJECT
public:
    // URLs in the order they arrived; the recorder is registered as the file-scheme handler, so
    // QDesktopServices::openUrl calls open instead of the system.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

}  // namespace

class BatchDownloadTest : public QObject
{
    Q_OBJECT

private:
    // Window and loopback server used by all tests: the server starts once in initTestCase, while
    // the window is reopened for each test.
    AccountWindowFixture f;
    // A fresh temporary folder per test; resetting it in cleanup deletes everything written.
    std::unique_ptr<QTemporaryDir> work;
    // Filled by the connection made in watchStarts and cleared in init.
    QList<StartSnapshot> starts;

    // The download target is a subfolder, so tests can check that nothing lands beside it in the
    // temporary folder.
    QString folder() const { return work->filePath(QStringLiteral("chosen")); }

    // Puts the objects and returns their URLs, in order.
    QStringList serve(const QStringList& paths)
    {
        QStringList urls;
        for (const QString& path : paths) {
            f.fake->putObject(uploadedImageHost, path.mid(1), imageBytes(path));
            urls << uploadedImageUrl(path.mid(1));
        }
        return urls;
    }

    void startBatch(const QStringList& urls)
    {
        // Calls download directly, bypassing the folder dialog, then connects the watcher. A row
        // that starts inside download() leaves no snapshot, which is why a three-row batch records
        // only two starts.
        f.access->download(urls, folder());
        watchStarts();
    }

    // From now on every row that starts downloading leaves a snapshot of the totals.
    void watchStarts()
    {
        // Column 3 is the status column; a change to the in-progress text marks a row start. The
        // dialog is the context object, so the connection ends when that dialog is destroyed.
        connect(f.access->downloadTable()->model(), &QAbstractItemModel::dataChanged,
                f.access->downloadDialog(), [this](const QModelIndex& index) {
                    if (index.column() == 3 && index.data().toString() == QStringLiteral("下载中"))
                        starts.append({index.row(), f.access->totalLabel()->text(),
                                       f.access->totalBar()->value(),
                                       f.access->runningDownloads()});
                });
    }

    QPushButton* button(const char* name) const
    {
        // Buttons are found by object name inside the current download dialog, so after a batch is
        // replaced these calls reach the new dialog.
        return f.access->downloadDialog()->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    QString status(int row) const { return f.access->downloadTable()->item(row, 3)->text(); }
    QStringList statuses() const
    {
        QStringList texts;
        for (int row = 0; row < f.access->downloadTable()->rowCount(); ++row)
            texts << status(row);
        return texts;
    }
    QStringList column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < f.access->downloadTable()->rowCount(); ++row)
            texts << f.access->downloadTable()->item(row, column)->text();
        return texts;
    }
    QProgressBar* rowBar(int row) const
    {
        // The per-row progress bar lives as a cell widget in column 2.
        return qobject_cast<QProgressBar*>(f.access->downloadTable()->cellWidget(row, 2));
    }

    // The buttons as (close enabled, open folder enabled, cancel shown, retry shown).
    QList<bool> buttonStates() const
    {
        return {button("closeDownloadBtn")->isEnabled(), button("openDirBtn")->isEnabled(),
                !button("cancelDownloadBtn")->isHidden(), !button("retryDownloadBtn")->isHidden()};
    }
    // While running, close and open-folder are disabled and only cancel shows; once finished, both
    // are enabled, cancel is hidden, and retry shows only when a row failed or was cancelled.
    static QList<bool> runningButtons() { return {false, false, true, false}; }
    static QList<bool> finishedButtons(bool retryShown) { return {true, true, false, retryShown}; }

    // The uploaded-images page filled from a list reply naming urls, logged in.
    void showListOf(const QStringList& urls)
    {
        // Builds a one-page list reply with one record per URL and ids from 1, then logs in,
        // refreshes and waits up to ten seconds for the image table to show every record.
        QJsonArray records;
        for (int i = 0; i < urls.size(); ++i)
            records.append(QJsonObject{{"id", i + 1},
                                       {"image_url", urls.at(i)},
                                       {"file_size", 3000},
                                       {"upload_time", "2024-05-01 10:00:00"},
                                       {"upload_method", "oss"}});
        f.fake->setReply(QStringLiteral("/get_image_list.php"),
                         QJsonDocument(QJsonObject{{"status", true},
                                                   {"pagination",
                                                    QJsonObject{{"total", int(urls.size())},
                                                                {"total_pages", 1},
                                                                {"current_page", 1}}},
                                                   {"data", records}})
                             .toJson(QJsonDocument::Compact));
        f.access->logIn(QStringLiteral("token"));
        f.access->refreshButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.access->imageTable()->rowCount(), int(urls.size()), 10000);
    }

    QPushButton* rowDownloadButton(int row) const
    {
        // The row's download button is found by its text among the buttons in the actions cell,
        // column 6; null if none has it.
        for (QPushButton* b :
             f.access->imageTable()->cellWidget(row, 6)->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("下载"))
                return b;
        }
        return nullptr;
    }

    bool waitForLabel(const QString& text) const
    {
        // Waits up to 20 seconds for the overall label to read exactly text; false on timeout, so
        // the caller can report the label it did see.
        return QTest::qWaitFor([&] { return f.access->totalLabel()->text() == text; }, 20000);
    }

private slots:
    void initTestCase()
    {
        f.startFake();
        // A server that failed to start reports its own error text.
        QVERIFY2(f.fake->isRunning(), qPrintable(f.fake->errorText()));
    }

    void cleanupTestCase()
    {
        // The window is closed before the fake server is destroyed.
        f.closeWindow();
        f.fake.reset();
    }

    void init()
    {
        // Clears recorded requests and programmed failures, gives each test a new temporary folder
        // with the chosen subfolder already made, and opens a fresh window.
        f.fake->reset();
        starts.clear();
        work = std::make_unique<QTemporaryDir>();
        QVERIFY(work->isValid());
        QVERIFY(QDir().mkpath(folder()));
        f.openWindow(false);
    }

    void cleanup()
    {
        f.closeWindow();
        work.reset();
    }

    void downloadsLandOneAfterAnotherInTheirFolders()
    {
        // Three URLs at different depths: each file keeps its URL path's folders below the chosen
        // folder, while the table shows only the file name.
        const QStringList urls = serve({"/uploads/2024/05/a.jpg", "/b.png", "/uploads/c/d.webp"});
        startBatch(urls);

        QDialog* dialog = f.access->downloadDialog();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("批量下载图片"));
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->minimumSize(), QSize(600, 400));
        QTableWidget* table = f.access->downloadTable();
        QCOMPARE(table->columnCount(), 4);
        QStringList headers;
        for (int c = 0; c < 4; ++c)
            headers << table->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, QStringList({"序号", "文件名", "进度", "状态"}));
        QCOMPARE(column(0), QStringList({"1", "2", "3"}));
        QCOMPARE(column(1), QStringList({"a.jpg", "b.png", "d.webp"}));
        QCOMPARE(table->item(1, 1)->toolTip(), QStringLiteral("b.png"));

        QVERIFY(waitForLabel(QStringLiteral("下载完成: 3/3")));
        // Each row started only when the one before it had finished and been counted.
        QCOMPARE(starts.size(), 2);
        QCOMPARE(starts.at(0).row, 1);
        QCOMPARE(starts.at(0).totalLabel, QStringLiteral("总进度: 1/3"));
        QCOMPARE(starts.at(1).totalLabel, QStringLiteral("总进度: 2/3"));
        QCOMPARE(starts.at(1).totalValue, 2);
        QCOMPARE(starts.at(1).running, 0);  // nothing else is in flight as a row starts

        QCOMPARE(statuses(), QStringList({"完成", "完成", "完成"}));
        QCOMPARE(table->item(0, 3)->foreground().color(), QColor("#10B981"));
        QCOMPARE(rowBar(2)->value(), 100);
        QCOMPARE(f.access->totalBar()->value(), 3);
        QCOMPARE(buttonStates(), finishedButtons(false));
        QCOMPARE(filesBelow(folder()),
                 QStringList({"b.png", "uploads/2024/05/a.jpg", "uploads/c/d.webp"}));
        QCOMPARE(readBytes(folder() + "/uploads/2024/05/a.jpg"),
                 imageBytes("/uploads/2024/05/a.jpg"));
        QCOMPARE(readBytes(folder() + "/b.png"), imageBytes("/b.png"));

        // The recorder replaces the file handler only around the click, proving the open-folder
        // button asks for exactly the chosen folder as a local-file URL.
        UrlOpenRecorder recorder;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
        button("openDirBtn")->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(folder())});

        // "关闭" hides the dialog; it stays until the next batch replaces it.
        button("closeDownloadBtn")->click();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(f.access->downloadDialog(), dialog);
    }

    void failedDownloadIsRetriedAlone()
    {
        const QStringList urls = serve({"/one.jpg", "/missing.jpg", "/three.jpg"});
        // The fake answers the first request for /missing.jpg with 404; the failed row writes no
        // file while the others complete.
        f.fake->failNext(1, 404, QStringLiteral("/missing.jpg"));
        startBatch(urls);

        QVERIFY(waitForLabel(QStringLiteral("下载完成: 3/3 (失败: 1)")));
        QCOMPARE(statuses(), QStringList({"完成", "失败", "完成"}));
        QCOMPARE(f.access->downloadTable()->item(1, 3)->foreground().color(), QColor("#EF4444"));
        QVERIFY(!f.access->downloadTable()->item(1, 3)->toolTip().isEmpty());
        QCOMPARE(buttonStates(), finishedButtons(true));
        QCOMPARE(filesBelow(folder()), QStringList({"one.jpg", "three.jpg"}));

        // Retry builds a new table holding only the failed row, renumbered from 1.
        button("retryDownloadBtn")->click();
        QCOMPARE(column(0), QStringList({"1"}));
        QCOMPARE(column(1), QStringList({"missing.jpg"}));
        QVERIFY(waitForLabel(QStringLiteral("下载完成: 1/1")));
        QCOMPARE(statuses(), QStringList({"完成"}));
        QCOMPARE(buttonStates(), finishedButtons(false));
        // Two requests for the failed URL and one for a completed URL show that retry fetches
        // nothing already saved.
        QCOMPARE(f.fake->requestCount(QStringLiteral("/missing.jpg"), QStringLiteral("GET")), 2);
        QCOMPARE(f.fake->requestCount(QStringLiteral("/one.jpg"), QStringLiteral("GET")), 1);
        QCOMPARE(filesBelow(folder()), QStringList({"missing.jpg", "one.jpg", "three.jpg"}));
    }

    void cancelDuringTheSecondOfFive()
    {
        const QStringList urls = serve({"/p1.jpg", "/p2.jpg", "/p3.jpg", "/p4.jpg", "/p5.jpg"});
        // The second request stalls for 30 seconds, freezing the batch with row 0 done and row 1
        // in flight when cancel is pressed.
        f.fake->stallNext(1, 30000, QStringLiteral("/p2.jpg"));
        startBatch(urls);

        QVERIFY(QTest::qWaitFor(
            [&] { return f.fake->requestCount(QStringLiteral("/p2.jpg")) == 1; }, 20000));
        QCOMPARE(statuses(), QStringList({"完成", "下载中", "等待中", "等待中", "等待中"}));
        QCOMPARE(f.access->totalLabel()->text(), QStringLiteral("总进度: 1/5"));
        QCOMPARE(buttonStates(), runningButtons());

        // Cancel takes effect at once: the in-flight row becomes failed with the network error
        // text as its tooltip, the waiting rows become cancelled, and the label counts processed
        // rows, 2 of 5, not successes.
        button("cancelDownloadBtn")->click();
        QCOMPARE(statuses(), QStringList({"完成", "失败", "已取消", "已取消", "已取消"}));
        QCOMPARE(f.access->downloadTable()->item(1, 3)->toolTip(),
                 QStringLiteral("Operation canceled"));
        QCOMPARE(f.access->downloadTable()->item(4, 3)->foreground().color(), QColor("#F59E0B"));
        QCOMPARE(f.access->totalLabel()->text(), QStringLiteral("已取消: 2/5"));
        QCOMPARE(buttonStates(), finishedButtons(true));
        QCOMPARE(f.access->runningDownloads(), 0);
        // The wait gives any late request time to arrive; the image host must still show only the
        // two requests made before cancel.
        QTest::qWait(200);
        QCOMPARE(f.fake->requestCount(uploadedImageHost, QStringLiteral("GET")),
                 2);  // nothing after the cancel

        // Retry takes only the failed row, not the cancelled ones, so p3 to p5 are never
        // downloaded.
        button("retryDownloadBtn")->click();
        QCOMPARE(column(1), QStringList({"p2.jpg"}));
        QVERIFY(waitForLabel(QStringLiteral("下载完成: 1/1")));
        QCOMPARE(filesBelow(folder()), QStringList({"p1.jpg", "p2.jpg"}));
        QCOMPARE(readBytes(folder() + "/p2.jpg"), imageBytes("/p2.jpg"));
    }

    void closingTheDialogCancelsTheBatch()
    {
        const QStringList urls = serve({"/q1.jpg", "/q2.jpg"});
        f.fake->stallNext(1, 30000, QStringLiteral("/q1.jpg"));
        startBatch(urls);
        QVERIFY(QTest::qWaitFor(
            [&] { return f.fake->requestCount(QStringLiteral("/q1.jpg")) == 1; }, 20000));

        // Rejecting the dialog cancels just as the cancel button does: the stalled row fails, the
        // other is cancelled, and the stalled response leaves no file.
        f.access->downloadDialog()->reject();  // the title bar's close button and Escape
        QCOMPARE(statuses(), QStringList({"失败", "已取消"}));
        QCOMPARE(f.access->totalLabel()->text(), QStringLiteral("已取消: 1/2"));
        QVERIFY(filesBelow(folder()).isEmpty());
    }

    void newBatchReplacesTheRunningOne()
    {
        const QStringList first = serve({"/r1.jpg", "/r2.jpg"});
        // The second list repeats /s1.jpg; putting the same object twice leaves one identical
        // object.
        const QStringList second = serve({"/s1.jpg", "/s2.jpg", "/s1.jpg"});
        f.fake->stallNext(1, 30000, QStringLiteral("/r1.jpg"));
        startBatch(first);
        QVERIFY(QTest::qWaitFor(
            [&] { return f.fake->requestCount(QStringLiteral("/r1.jpg")) == 1; }, 20000));
        QPointer<QDialog> oldDialog = f.access->downloadDialog();
        QPointer<QLabel> oldLabel = f.access->totalLabel();

        // A new batch while the first is stalled cancels it and shows a new dialog; the old label,
        // still alive at first, shows the cancelled count, and the old dialog is gone once events
        // have run.
        f.access->download(second, folder());
        QVERIFY(f.access->downloadDialog() != oldDialog);
        QVERIFY(oldLabel);
        QCOMPARE(oldLabel->text(), QStringLiteral("已取消: 1/2"));
        QVERIFY(waitForLabel(QStringLiteral("下载完成: 3/3")));
        QTRY_VERIFY(oldDialog.isNull());
        // The same URL twice is downloaded twice, the second write replacing the first.
        QCOMPARE(f.fake->requestCount(QStringLiteral("/s1.jpg"), QStringLiteral("GET")), 2);
        QCOMPARE(filesBelow(folder()), QStringList({"s1.jpg", "s2.jpg"}));
        // r2 is never requested, since the first batch was cancelled while r1 was still stalled.
        QCOMPARE(f.fake->requestCount(QStringLiteral("/r2.jpg")), 0);
    }

    void pathsStayInsideTheChosenFolder()
    {
        // A wildcard object answers every path. The URLs try an empty path, a trailing slash, and
        // encoded or backslash parent steps; each must land inside the chosen folder, and a URL
        // with no file name gets image_ plus its row number.
        f.fake->putObject(uploadedImageHost, QStringLiteral("*"),
                          QByteArrayLiteral("served for any path"));
        const QString outside = work->path();
        // A file planted beside the chosen folder; a parent step that escaped would overwrite it
        // or write next to it.
        QVERIFY(writeBytes(outside + "/evil1.jpg", "keep me"));
        const QStringList urls{QStringLiteral("https://") + uploadedImageHost,
                               uploadedImageUrl("folder/"),
                               uploadedImageUrl("%2E%2E/%2E%2E/evil1.jpg"),
                               uploadedImageUrl("a/..%2F..%2F..%2Fevil2.jpg"),
                               uploadedImageUrl("a/..%5C..%5Cevil3.jpg"),
                               uploadedImageUrl("b\\..\\..\\evil4.jpg"),
                               uploadedImageUrl("c/%2E%2E")};
        startBatch(urls);

        QVERIFY(QTest::qWaitFor(
            [&] { return f.access->totalLabel()->text().startsWith(QStringLiteral("下载完成")); },
            20000));
        // Nothing was written or created beside the chosen folder, the file there untouched.
        QStringList outsideFiles = filesBelow(outside);
        outsideFiles.removeIf(
            [](const QString& file) { return file.startsWith(QLatin1String("chosen/")); });
        QCOMPARE(outsideFiles, QStringList({"evil1.jpg"}));
        QCOMPARE(QDir(outside).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList({"chosen"}));
        QCOMPARE(readBytes(outside + "/evil1.jpg"), QByteArrayLiteral("keep me"));

        // All seven succeed: unsafe segments are dropped, not treated as errors. For example,
        // "a/..%2F..%2F..%2Fevil2.jpg" keeps its first folder a and the name evil2.jpg, with the
        // parent steps between them removed.
        QCOMPARE(f.access->totalLabel()->text(), QStringLiteral("下载完成: 7/7"));
        QCOMPARE(column(1),
                 QStringList({"image_1.jpg", "image_2.jpg", "evil1.jpg", "evil2.jpg", "evil3.jpg",
                              "evil4.jpg", "image_7.jpg"}));
        QCOMPARE(statuses(), QStringList(7, QStringLiteral("完成")));
        QCOMPARE(filesBelow(folder()),
                 QStringList({"a/evil2.jpg", "a/evil3.jpg", "b/evil4.jpg", "c/image_7.jpg",
                              "evil1.jpg", "folder/image_2.jpg", "image_1.jpg"}));
        QCOMPARE(readBytes(folder() + "/image_1.jpg"), QByteArrayLiteral("served for any path"));
    }

    // A NUL would end the name where the file system reads it, so "x18.jpg%00.png" was shown
    // as saved under that name while the body replaced x18.jpg. Control characters leave every
    // segment: the name shown is the name written, and nothing else is touched.
    void controlCharactersLeaveDownloadNames_data()
    {
        // Each row gives the object key, the name expected in the table and the path expected
        // below the chosen folder.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("written");  // below the chosen folder
        QTest::newRow("NUL inside the name") << "x18.jpg%00.png"
                                             << "x18.jpg.png"
                                             << "x18.jpg.png";
        QTest::newRow("line feed and tab") << "a%0A%09b.jpg"
                                           << "ab.jpg"
                                           << "ab.jpg";
        QTest::newRow("DEL and C1 control in a folder") << "dir%7F%C2%85/c.jpg"
                                                        << "c.jpg"
                                                        << "dir/c.jpg";
        // A name made only of control characters becomes empty and falls back to image_1.jpg
        // inside its folder.
        QTest::newRow("a name of controls only") << "sub/%00%1F"
                                                 << "image_1.jpg"
                                                 << "sub/image_1.jpg";
        // Removing the NUL leaves a parent segment, which is then dropped as well, leaving d.jpg
        // at the top.
        QTest::newRow("dots once the NUL is gone") << "%2E%00%2E/d.jpg"
                                                   << "d.jpg"
                                                   << "d.jpg";
    }

    void controlCharactersLeaveDownloadNames()
    {
        QFETCH(QString, key);
        QFETCH(QString, shown);
        QFETCH(QString, written);
        f.fake->putObject(uploadedImageHost, QStringLiteral("*"), QByteArrayLiteral("new body"));
        // Planted first: it must keep its old bytes, proving no name was cut at a NUL onto
        // x18.jpg.
        QVERIFY(writeBytes(folder() + "/x18.jpg", "an earlier download"));
        // The URL as a list reply gives it, downloaded with its row's "下载" button.
        showListOf({uploadedImageUrl(key)});
        {
            // The answerer must exist before the click, because the folder dialog blocks inside
            // click() until the timer answers it.
            FolderDialogAnswerer answerer(folder());
            rowDownloadButton(0)->click();
            QVERIFY(answerer.seen);
        }

        QVERIFY(waitForLabel(QStringLiteral("下载完成: 1/1")));
        QCOMPARE(column(1), QStringList{shown});
        QCOMPARE(f.access->downloadTable()->item(0, 1)->toolTip(), shown);
        QStringList expectedFiles{written, QStringLiteral("x18.jpg")};
        expectedFiles.sort();
        QCOMPARE(filesBelow(folder()), expectedFiles);
        QCOMPARE(readBytes(folder() + QLatin1Char('/') + written), QByteArrayLiteral("new body"));
        QCOMPARE(readBytes(folder() + "/x18.jpg"), QByteArrayLiteral("an earlier download"));
    }

    void unwritableTargetsGiveSaveFailures()
    {
        // Three rows must fail to save: one under a path where a plain file blocks the folder, and
        // two bodies larger than the lowered size limit, one of them replacing an existing good
        // file.
        const QByteArray big(256 * 1024, 'b');
        f.fake->putObject(uploadedImageHost, QStringLiteral("big/new.jpg"), big);
        f.fake->putObject(uploadedImageHost, QStringLiteral("big/kept.jpg"), big);
        const QStringList urls = serve({"/blocked/x.jpg", "/small.jpg"});
        QVERIFY(writeBytes(folder() + "/blocked", "a file where the folder should be"));
        QVERIFY(QDir().mkpath(folder() + "/big"));
        QVERIFY(writeBytes(folder() + "/big/kept.jpg", "an earlier good download"));

        FileSizeLimit limit;
        QVERIFY(limit.lower(64 * 1024));
        startBatch({uploadedImageUrl("big/new.jpg"), uploadedImageUrl("big/kept.jpg"), urls.at(0),
                    urls.at(1)});
        const bool finished = waitForLabel(QStringLiteral("下载完成: 4/4 (失败: 3)"));
        // The limit is restored as soon as the batch ends, before any check can fail and leave the
        // test process constrained.
        limit.restore();
        QVERIFY2(finished, qPrintable(f.access->totalLabel()->text()));

        QCOMPARE(statuses(), QStringList({"保存失败", "保存失败", "保存失败", "完成"}));
        QCOMPARE(f.access->downloadTable()->item(0, 3)->foreground().color(), QColor("#EF4444"));
        QVERIFY(!f.access->downloadTable()->item(0, 3)->toolTip().isEmpty());
        QCOMPARE(buttonStates(), finishedButtons(true));
        // The failed saves left no partial file, and the existing kept.jpg was not truncated.
        QCOMPARE(filesBelow(folder()), QStringList({"big/kept.jpg", "blocked", "small.jpg"}));
        QCOMPARE(readBytes(folder() + "/big/kept.jpg"),
                 QByteArrayLiteral("an earlier good download"));

        // With room again the retry writes the two big files whole.
        QVERIFY(QFile::remove(folder() + "/blocked"));
        button("retryDownloadBtn")->click();
        QVERIFY(waitForLabel(QStringLiteral("下载完成: 3/3")));
        QCOMPARE(readBytes(folder() + "/big/kept.jpg"), big);
        QCOMPARE(readBytes(folder() + "/big/new.jpg"), big);
    }

    void windowGoesAwayDuringADownload()
    {
        const QStringList urls = serve({"/w1.jpg"});
        // The only download stalls, so the window is closed while the request is still open; the
        // wait gives any late write time to appear.
        f.fake->stallNext(1, 30000, QStringLiteral("/w1.jpg"));
        startBatch(urls);
        QVERIFY(QTest::qWaitFor(
            [&] { return f.fake->requestCount(QStringLiteral("/w1.jpg")) == 1; }, 20000));
        f.closeWindow();
        QTest::qWait(100);
        QVERIFY(filesBelow(folder()).isEmpty());
    }

    void pageButtonsAskForAFolder()
    {
        // With nothing checked, the selected-download button shows a notice and creates no dialog.
        showListOf(serve({"/list/1.jpg", "/list/2.jpg", "/list/3.jpg"}));

        {
            MessageBoxCloser boxes;
            f.access->downloadSelectedButton()->click();
            QCOMPARE(boxes.summary(), QStringLiteral("提示 / 请先选择要下载的图片"));
            QVERIFY(!f.access->downloadDialog());
        }

        const QString downloads =
            QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        QVERIFY(QDir().mkpath(downloads));
        // Checking rows 0 and 2 through their cell checkboxes selects 1.jpg and 3.jpg.
        f.access->imageTable()->cellWidget(0, 0)->findChild<QCheckBox*>()->setChecked(true);
        f.access->imageTable()->cellWidget(2, 0)->findChild<QCheckBox*>()->setChecked(true);
        {
            FolderDialogAnswerer answerer(folder());
            f.access->downloadSelectedButton()->click();
            QVERIFY(answerer.seen);
            QCOMPARE(answerer.title, QStringLiteral("选择保存目录"));
            // The first folder dialog opens in the system's downloads folder and shows folders
            // only.
            QCOMPARE(answerer.startFolder, QDir(downloads).absolutePath());
            QVERIFY(answerer.dirsOnly);
        }
        QVERIFY(f.access->downloadDialog());
        QCOMPARE(f.access->downloadDir(), folder());
        QCOMPARE(column(1), QStringList({"1.jpg", "3.jpg"}));
        QVERIFY(waitForLabel(QStringLiteral("下载完成: 2/2")));
        QCOMPARE(filesBelow(folder()), QStringList({"list/1.jpg", "list/3.jpg"}));

        QPointer<QDialog> batchDialog = f.access->downloadDialog();
        QPushButton* rowDownload = rowDownloadButton(1);
        QVERIFY(rowDownload);
        {
            // Cancelling the folder choice leaves the current batch dialog in place; by now the
            // dialog no longer opens in the downloads folder.
            FolderDialogAnswerer cancelled{QString()};
            rowDownload->click();
            QVERIFY(cancelled.seen);
            QVERIFY(cancelled.startFolder != QDir(downloads).absolutePath());
        }
        QCOMPARE(f.access->downloadDialog(),
                 batchDialog.data());  // a cancelled folder choice changes nothing
        {
            FolderDialogAnswerer answerer(folder());
            rowDownload->click();
            QVERIFY(answerer.seen);
        }
        // A confirmed single-row download replaces the batch dialog with a one-row batch.
        QVERIFY(f.access->downloadDialog() != batchDialog);
        QCOMPARE(column(1), QStringList({"2.jpg"}));
        QVERIFY(waitForLabel(QStringLiteral("下载完成: 1/1")));
        QCOMPARE(filesBelow(folder()), QStringList({"list/1.jpg", "list/2.jpg", "list/3.jpg"}));
    }

    // For looking at the dialog (ScreenCapture.h) mid-run: two rows done, the third part-way
    // through an answer the fake sends slowly, the rest waiting.
    void screenshotMidRun()
    {
        // Skipped unless a screenshot folder is configured.
        if (screenshotFolder().isEmpty())
            QSKIP("VEXTORA_SCREENSHOT_DIR is not set");
        const QStringList urls =
            serve({"/uploads/2024/05/sunrise.jpg", "/uploads/2024/05/harbour.png",
                   "/uploads/2024/05/long-exposure-night-sky-over-the-old-town.webp",
                   "/uploads/2024/06/cat.jpg", "/uploads/2024/06/receipt-scan.png",
                   "/uploads/2024/06/map.jpg"});
        // Only the reply whose path contains long-exposure is paced, so rows 0 and 1 finish and
        // row 2 can be caught between 40 and 100 percent.
        f.fake->paceNext(1, QStringLiteral("slow_reply"), 200, 500,
                         QStringLiteral("long-exposure"));
        // The window sits at the origin and the dialog is moved beside it, so both appear whole in
        // the capture.
        f.window->move(0, 0);
        f.window->show();
        startBatch(urls);
        f.access->downloadDialog()->move(980, 120);  // beside the window, seen whole
        QVERIFY(QTest::qWaitFor([&] { return rowBar(2)->value() >= 40; }, 20000));
        QCOMPARE(statuses(), QStringList({"完成", "完成", "下载中", "等待中", "等待中", "等待中"}));
        QVERIFY(rowBar(2)->value() < 100);
        QVERIFY(captureScreen(QStringLiteral("batchdownload_midrun.png")));
        QCOMPARE(statuses().at(2), QStringLiteral("下载中"));  // still mid-run after the shot
    }
};

VEXTORA_WIDGETS_TEST_MAIN(BatchDownloadTest)
#include "tst_batchdownload.moc"
