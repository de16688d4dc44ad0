// The uploaded-images page of the real window, offscreen, against the loopback web-service
// fake: the image list, its thumbnails from the network and the disk cache, deleting, and
// the preview of a full image. Pictures are served by the fake's object store.

#include <QAbstractButton>
#include <QApplication>

#include "AccountWindowTesting.h"
#include "GuiStandstill.h"
#include "MessageBoxCloser.h"
#include "ScreenCapture.h"
#include "TestMain.h"
#include "UploadedImageHost.h"
#include "account/ThumbnailCache.h"
#include "image/ImageConverter.h"
#include "ImageFixtures.h"
#include "ImageListReplies.h"
#include "NamedPipe.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QNetworkReply>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {

// Requests to this path are counted only when they are POSTs (see listRequests), so each refresh,
// page choice or page-size choice shows up as exactly one more.
const QString listPath = QStringLiteral("/get_image_list.php");
// The delete tests read the ids and token of the last form sent here, and count the requests here
// to show whether a delete was sent.
const QString deletePath = QStringLiteral("/delete_image_logs.php");

// Builds one list record whose image_url points at key on the uploaded-image host. size defaults
// to 2048 but takes any JSON value, so tests can send text, a fraction or a number too large for
// 64 bits. The day in upload_time is id % 28 + 1, zero-padded, so id 2 gives day 03. Odd ids say
// oss and even ids say ftp.
QJsonObject record(int id, const QString& key, const QJsonValue& size = 2048)
{
    return QJsonObject{
        {"id", id},
        {"image_url", uploadedImageUrl(key)},
        {"file_size", size},
        {"upload_time",
         QStringLiteral("2024-05-%1 10:00:00").arg(id % 28 + 1, 2, 10, QLatin1Char('0'))},
        {"upload_method", id % 2 ? QStringLiteral("oss") : QStringLiteral("ftp")}};
}

// A compact JSON reply with status false and the given message. The tests expect this message to
// reappear in the box after its title, for example 获取失败 / 令牌无效.
QByteArray refusal(const QString& message)
{
    return QJsonDocument(QJsonObject{{"status", false}, {"message", message}})
        .toJson(QJsonDocument::Compact);
}

// The same with status true. The delete tests use it so that the window reports 删除成功 followed by
// this message.
QByteArray acceptance(const QString& message)
{
    return QJsonDocument(QJsonObject{{"status", true}, {"message", message}})
        .toJson(QJsonDocument::Compact);
}

// Lists files matching img_preview_* in the system temp folder. Tests require an empty list once a
// thumbnail or preview has ended, so no downloaded body is left on disk.
QStringList previewTemporaries()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("img_preview_*")}, QDir::Files);
}

// Log messages of the window while a LogRecorder lives.
QStringList g_logged;
// Appends every Qt log message, of any type, to g_logged. The context is ignored.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_logged << message;
}
// Installs recordMessage and then clears g_logged. The destructor puts back the handler it
// replaced. Create one on the stack just before the step whose log is checked, because earlier
// lines are dropped.
struct LogRecorder
{
    LogRecorder() : previous(qInstallMessageHandler(recordMessage)) { g_logged.clear(); }
    ~LogRecorder() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

// "title / text" of every box the closer answered.
QStringList boxTexts(const MessageBoxCloser& closer)
{
    QStringList texts;
    for (const MessageBoxCloser::Box& box : closer.boxes())
        texts << box.title + QStringLiteral(" / ") + box.text;
    return texts;
}

// The columns of a table of service replies that fail: the reply (body, HTTP status, sent
// as raw bytes or as JSON), the start of the box it shows and whether the login still counts.
void addReplyFailureColumns()
{
    // Both listFailuresKeepThePage and deleteFailures use these five columns, so their QFETCH
    // lines must use exactly these names and types.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<QString>("box");
    // Whether the window still counts as logged in after the failure. In the list rows, a refusal
    // of 令牌无效, 登录已过期 or 账号已被封禁 sets it false. In the delete rows, 令牌已过期 sets it false.
    QTest::addColumn<bool>("stillLoggedIn");
}

}  // namespace

// Every slot gets a fresh window, logged in with a token containing +, / and =. cleanup removes
// the thumbnail cache, because tests reuse keys such as a.png and would otherwise see each other's
// thumbnails.
class ImageManagementTest : public QObject
{
    Q_OBJECT

private:
    // Holds the fake service (fake), the window (window) and the window's test access (access).
    // The fake lives for the whole run and is reset before each test.
    AccountWindowFixture f;
    // Holds files made during the run: the HEIC and preview sources written by ImageMagick, the
    // photo for screenshots, and the FIFO of the rich-text test.
    QTemporaryDir work;

    // Resets the access object before opening a new window with openWindow(false). Callers then
    // log in again, as init and the restart step in thumbnailsComeFromTheCacheOnceFetched do.
    void newWindow()
    {
        f.access.reset();
        f.openWindow(false);
    }

    // Thumbnails and previews are fetched from other paths and do not add to this count.
    int listRequests() const { return f.fake->requestCount(listPath, QStringLiteral("POST")); }
    // Returns the form fields of the latest request the fake recorded for path, or an empty object
    // if none came. value() on an empty object gives an empty string instead of failing.
    QJsonObject lastRequestForm(const QString& path) const
    {
        const QJsonArray requests = f.fake->requests(path);
        return requests.isEmpty() ? QJsonObject()
                                  : requests.last().toObject().value("form").toObject();
    }

    // Sends a refresh with the given canned reply and waits until it was handled.
    bool loadPage(const QByteArray& reply, int status = 200)
    {
        // The reply is set before the click so that the request the click sends receives it.
        // Waiting for the count to rise by exactly one ties the wait to this request. settle then
        // lets the reply's handler fill the page. The result is false if no request arrives within
        // 10 s.
        f.fake->setReply(listPath, reply, status);
        const int before = listRequests();
        f.access->refreshButton()->click();
        return QTest::qWaitFor([&] { return listRequests() == before + 1; }, 10000) && settle();
    }

    // A raw reply may be anything, also not JSON or empty.
    void cannedReply(const QString& path, const QByteArray& body, int status, bool raw)
    {
        // raw hands over the body bytes unchanged, for bodies that are not JSON or are empty.
        // Otherwise the fake's usual reply setter is used.
        if (raw)
            f.fake->setRawReply(path, body, status);
        else
            f.fake->setReply(path, body, status);
    }

    // Lets the handlers of arrived replies run.
    static bool settle()
    {
        // A fixed 150 ms wait that keeps processing events. It always returns true so it can end
        // the && chain in loadPage.
        QTest::qWait(150);
        return true;
    }

    // Column 1 holds one QLabel per row as its cell widget. The tests read its text, tooltip,
    // pixmap and imageUrl property. The result is null if the cell holds any other widget.
    QLabel* thumbnail(int row) const
    {
        return qobject_cast<QLabel*>(f.access->imageTable()->cellWidget(row, 1));
    }
    // Column 0 holds a container with the row's check box inside, so the check box is found as a
    // child.
    QCheckBox* checkBox(int row) const
    {
        return f.access->imageTable()->cellWidget(row, 0)->findChild<QCheckBox*>();
    }
    // Looks for a button in the action column (6) by its exact text, such as 复制, 下载 or 删除. Returns
    // null when no button has that text.
    QPushButton* rowButton(int row, const QString& text) const
    {
        for (auto* button :
             f.access->imageTable()->cellWidget(row, 6)->findChildren<QPushButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    // Stores twelve PNGs on the fake, each with its own size and hue: i gives 60+5i by 40+3i
    // pixels at hue 30i. Returns their records with ids 1 to 12 and sizes of 1000·i² bytes. For
    // example, pic3 is 75 by 49 pixels and 9000 bytes.
    QJsonArray twelveRecords()
    {
        QJsonArray records;
        for (int i = 1; i <= 12; ++i) {
            const QString key = QStringLiteral("uploads/2024/05/pic%1.png").arg(i);
            f.fake->putObject(uploadedImageHost, key,
                              pngBytes(60 + i * 5, 40 + i * 3, QColor::fromHsv(i * 30, 160, 230)));
            records.append(record(i, key, 1000 * i * i));
        }
        return records;
    }

private slots:
    // The image converter library is started once for the run and ended in cleanupTestCase. If the
    // fake fails to start, its error text is reported and no test runs against it.
    void initTestCase()
    {
        ImageConverter::initializeLibrary();
        QVERIFY(work.isValid());
        f.startFake();
        QVERIFY2(f.fake->isRunning(), qPrintable(f.fake->errorText()));
    }

    void cleanupTestCase()
    {
        f.closeWindow();
        f.fake.reset();
        // Ended last, after the window and the fake are gone.
        ImageConverter::terminateLibrary();
    }

    void init()
    {
        // The fake is reset before the new window opens, so no canned reply or request count from
        // the previous test carries over.
        f.fake->reset();
        newWindow();
        f.access->logIn(QStringLiteral("tok+en/="));
        f.access->refreshAccountDisplay();
    }

    void cleanup()
    {
        f.closeWindow();
        // Thumbnails are cached on disk by URL, and a leftover file would make the next test's
        // thumbnail appear without any request.
        QDir(ThumbnailCache::cacheDir()).removeRecursively();
    }

    void freshPageShowsNothingLoaded()
    {
        // The management page is the second page of the stack.
        QCOMPARE(f.access->pages()->indexOf(f.access->managementPage()), 1);
        QCOMPARE(f.access->imageTable()->columnCount(), 7);
        QStringList headers;
        for (int c = 0; c < 7; ++c)
            headers << f.access->imageTable()->horizontalHeaderItem(c)->text();
        QCOMPARE(headers,
                 QStringList({"选择", "预览", "格式", "文件大小", "上传时间", "上传方式", "操作"}));
        // Before any refresh, the table, the page combo and both labels all show zero.
        QCOMPARE(f.access->imageTable()->rowCount(), 0);
        QCOMPARE(f.access->imagePageInfoLabel()->text(), QStringLiteral("共 0 页，总计 0 条"));
        QCOMPARE(f.access->imagePageSizeLabel()->text(),
                 QStringLiteral("当前页文件大小总计: 0 KB"));
        // There are five page sizes. The last one, 200, is the largest a page can show.
        QCOMPARE(f.access->perPageCombo()->count(), 5);
        QCOMPARE(f.access->perPageCombo()->itemData(4).toInt(), 200);
        QCOMPARE(f.access->imagePageCombo()->count(), 0);
        QVERIFY(f.access->hasDownloadManager());
        QVERIFY(f.access->downloadSelectedButton());
        // Showing the page loads nothing.
        f.window->show();
        // Showing the window and switching to this page must send no list request: only refresh or
        // a combo change does.
        f.access->pages()->setCurrentWidget(f.access->managementPage());
        settle();
        QCOMPARE(listRequests(), 0);
    }

    void refreshWithoutTokenSendsNothing()
    {
        // While logged out, refresh shows a hint box and sends nothing.
        f.access->logOut();
        MessageBoxCloser boxes;
        f.access->refreshButton()->click();
        settle();
        QCOMPARE(boxTexts(boxes), QStringList{"提示 / 请先登录"});
        QCOMPARE(listRequests(), 0);
    }

    void listReplyFillsTheTable()
    {
        // Keeps nine of the twelve records. Together with the record added below, that makes ten
        // rows, the default page size.
        QJsonArray records = twelveRecords();
        while (records.size() > 9)
            records.removeLast();
        // uploads/plain has no extension, so its format column shows -. Its file_size is sent as
        // the text 2048.
        records.append(QJsonObject{
            {"id", 40}, {"image_url", uploadedImageUrl("uploads/plain")}, {"file_size", "2048"}});
        // The reply claims 23 records over 3 pages and says it is page 1.
        QVERIFY(loadPage(listJson(records, 23, 3, 1)));

        const QJsonObject form = lastRequestForm(listPath);
        QCOMPARE(form.value("token").toString(),
                 QStringLiteral("tok+en/="));  // "+" not read as a space
        QCOMPARE(form.value("page").toString(), QStringLiteral("1"));
        QCOMPARE(form.value("per_page").toString(), QStringLiteral("10"));
        QCOMPARE(listRequests(), 1);  // refilling the page combo asked for nothing

        QTableWidget* table = f.access->imageTable();
        QCOMPARE(table->rowCount(), 10);
        // Column 0 keeps the record id in UserRole. Row 1 holds id 2.
        QCOMPARE(table->item(1, 0)->data(Qt::UserRole).toInt(), 2);
        QCOMPARE(thumbnail(1)->property("imageUrl").toString(),
                 uploadedImageUrl("uploads/2024/05/pic2.png"));
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("PNG"));
        // Id 2 has 1000·2² = 4000 bytes, and 4000 / 1024 = 3.906 is shown as 3.91 KB.
        QCOMPARE(table->item(1, 3)->text(), QStringLiteral("3.91 KB"));
        // For id 2 the day is 2 % 28 + 1 = 03, and because the id is even the method column shows
        // ftp.
        QCOMPARE(table->item(1, 4)->text(), QStringLiteral("2024-05-03 10:00:00"));
        QCOMPARE(table->item(1, 5)->text(), QStringLiteral("ftp"));
        QCOMPARE(rowButton(1, "复制")->property("imageUrl").toString(),
                 uploadedImageUrl("uploads/2024/05/pic2.png"));
        QCOMPARE(rowButton(1, "下载")->property("imageUrl").toString(),
                 uploadedImageUrl("uploads/2024/05/pic2.png"));
        QCOMPARE(rowButton(1, "删除")->property("imageId").toInt(), 2);
        // Row 9 is the record without an extension.
        QCOMPARE(table->item(9, 2)->text(), QStringLiteral("-"));
        QCOMPARE(table->item(9, 3)->text(), QStringLiteral("2.00 KB"));  // a size sent as text
        QCOMPARE(table->rowHeight(0), 70);

        // The reply's three pages give three entries, named 第 n 页, with the first one chosen.
        QCOMPARE(f.access->imagePageCombo()->count(), 3);
        QCOMPARE(f.access->imagePageCombo()->itemText(2), QStringLiteral("第 3 页"));
        QCOMPARE(f.access->imagePageCombo()->currentIndex(), 0);
        QCOMPARE(f.access->imagePageInfoLabel()->text(), QStringLiteral("共 3 页，总计 23 条"));
        // 1000 * (1 + 4 + ... + 81) + 2048 bytes
        QCOMPARE(f.access->imagePageSizeLabel()->text(),
                 QStringLiteral("当前页文件大小总计: %1 KB")
                     .arg(QString::number((285000 + 2048) / 1024.0, 'f', 2)));

        // Thumbnails arrive after the table is filled. Waiting for row 8 (pic9) shows that they
        // come over the network.
        QTRY_VERIFY_WITH_TIMEOUT(thumbnail(8)->pixmap().isNull() == false, 10000);
    }

    void pageAndPageSizeChoices()
    {
        // The reply claims 60 records over 6 pages. Choosing the third entry asks for page 3, and
        // once that reply is handled the window records page 3.
        QVERIFY(loadPage(listJson({record(1, "a.png")}, 60, 6, 1)));
        f.fake->setReply(listPath, listJson({record(3, "c.png")}, 60, 6, 3));
        f.access->imagePageCombo()->setCurrentIndex(2);
        QTRY_COMPARE(listRequests(), 2);
        QCOMPARE(lastRequestForm(listPath).value("page").toString(), QStringLiteral("3"));
        settle();
        QCOMPARE(f.access->imagePage(), 3);
        QCOMPARE(f.access->imagePageCombo()->currentIndex(), 2);

        // Choosing 50 a page asks again from page 1. The reply's two pages then refill the page
        // combo.
        f.fake->setReply(listPath, listJson({record(1, "a.png")}, 60, 2, 1));
        f.access->perPageCombo()->setCurrentIndex(2);  // 50 a page
        QTRY_COMPARE(listRequests(), 3);
        QCOMPARE(lastRequestForm(listPath).value("page").toString(), QStringLiteral("1"));
        QCOMPARE(lastRequestForm(listPath).value("per_page").toString(), QStringLiteral("50"));
        settle();
        QCOMPARE(f.access->imagePageCombo()->count(), 2);

        // Choosing what is already chosen sends nothing; refresh always asks for page 1.
        f.access->perPageCombo()->setCurrentIndex(2);
        f.access->imagePageCombo()->setCurrentIndex(0);
        settle();
        QCOMPARE(listRequests(), 3);
        f.access->refreshButton()->click();
        QTRY_COMPARE(listRequests(), 4);
        QCOMPARE(lastRequestForm(listPath).value("page").toString(), QStringLiteral("1"));
        settle();
    }

    void listFailuresKeepThePage_data()
    {
        // Each row must end in one box whose text begins with the given title and text. HTTP and
        // parse failures keep the login. Of the refusals, only 服务器繁忙 keeps it.
        addReplyFailureColumns();
        QTest::newRow("HTTP error")
            << QByteArray("{}") << 500 << false << "请求失败 / 网络错误：" << true;
        QTest::newRow("not JSON") << QByteArray("<html>bad gateway</html>") << 200 << true
                                  << "解析失败 / 服务器返回数据格式错误" << true;
        QTest::newRow("empty body")
            << QByteArray("") << 200 << true << "解析失败 / 服务器返回数据格式错误" << true;
        // Page counts of 2000000000 and -4 are both treated as malformed data rather than used to
        // fill the page combo.
        QTest::newRow("page count too large")
            << listJson({record(9, "z.png")}, 5, 2000000000, 1) << 200 << false
            << "解析失败 / 服务器返回数据格式错误" << true;
        QTest::newRow("page count negative")
            << listJson({record(9, "z.png")}, 5, -4, 1) << 200 << false
            << "解析失败 / 服务器返回数据格式错误" << true;
        QTest::newRow("invalid token")
            << refusal("令牌无效") << 200 << false << "获取失败 / 令牌无效" << false;
        QTest::newRow("expired") << refusal("登录已过期") << 200 << false << "获取失败 / 登录已过期"
                                 << false;
        QTest::newRow("banned") << refusal("账号已被封禁") << 200 << false
                                << "获取失败 / 账号已被封禁" << false;
        QTest::newRow("other refusal")
            << refusal("服务器繁忙") << 200 << false << "获取失败 / 服务器繁忙" << true;
    }

    void listFailuresKeepThePage()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, raw);
        QFETCH(QString, box);
        QFETCH(bool, stillLoggedIn);
        // A good two-row page is loaded first, so the test can see that the failure leaves it
        // unchanged.
        QVERIFY(loadPage(listJson({record(1, "a.png"), record(2, "b.png")}, 2, 1, 1)));

        MessageBoxCloser boxes;
        cannedReply(listPath, body, status, raw);
        f.access->refreshButton()->click();
        // Exactly one box must appear, whatever the failure.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 10000);
        QVERIFY2(boxTexts(boxes).first().startsWith(box), qPrintable(boxTexts(boxes).first()));
        QCOMPARE(f.access->isLoggedIn(), stillLoggedIn);
        // The account display follows: the side menu offers to log in again.
        QCOMPARE(f.access->accountButton()->text(),
                 stillLoggedIn ? QStringLiteral("个人中心") : QStringLiteral("登录"));
        QCOMPARE(f.access->authToken(), QStringLiteral("tok+en/="));  // kept, also when refused
        // The earlier page stays: two rows, one page entry and its counts.
        QCOMPARE(f.access->imageTable()->rowCount(), 2);
        QCOMPARE(f.access->imagePageCombo()->count(), 1);
        QCOMPARE(f.access->imagePageInfoLabel()->text(), QStringLiteral("共 1 页，总计 2 条"));
    }

    void replyWithoutPaginationEmptiesThePageCombo()
    {
        // A paged reply first fills the combo with three entries, so that emptying it can be seen.
        QVERIFY(loadPage(listJson({record(1, "a.png")}, 30, 3, 1)));
        // This reply has only status and data, and its one record has no file_size.
        const QJsonObject withoutPagination{
            {"status", true},
            {"data", QJsonArray{QJsonObject{{"id", 5}, {"image_url", "https://x.example/q"}}}}};
        QVERIFY(loadPage(QJsonDocument(withoutPagination).toJson()));
        // Without pagination the combo is emptied and the page number becomes 0, but the record
        // still fills a row.
        QCOMPARE(f.access->imagePageCombo()->count(), 0);
        QCOMPARE(f.access->imagePage(), 0);
        QCOMPARE(f.access->imagePageInfoLabel()->text(), QStringLiteral("共 0 页，总计 0 条"));
        QCOMPARE(f.access->imageTable()->rowCount(), 1);
        QCOMPARE(f.access->imageTable()->item(0, 3)->text(), QStringLiteral("-"));
        // Here the total reads 0 B, unlike the 0 KB shown on a page that was never loaded.
        QCOMPARE(f.access->imagePageSizeLabel()->text(), QStringLiteral("当前页文件大小总计: 0 B"));
    }

    // Sizes beyond 64 bits read as the largest 64-bit size, and the page total stops there
    // instead of wrapping round to a negative sum. A text of digits beyond 64 bits is no
    // number and reads as no size.
    void hugeSizesSaturate()
    {
        // Row by row: 1e19 is above 2^63 - 1 and reads as that maximum; 6e18 fits; the two 6e18
        // sizes together would pass the maximum; -1e19 and the 20-digit text read as no size. The
        // total therefore stays at the maximum, already reached by the first row.
        QVERIFY(loadPage(
            listJson({record(1, "a.png", 1e19), record(2, "b.png", 6e18), record(3, "c.png", 6e18),
                      record(4, "d.png", -1e19), record(5, "e.png", "99999999999999999999")},
                     5, 1, 1)));
        // (2^63 - 1) / 1048576 lies just under 2^43 = 8796093022208 and rounds to it at two
        // decimals.
        const QString largest = QStringLiteral("8796093022208.00 MB");  // (2^63 - 1) bytes
        QTableWidget* table = f.access->imageTable();
        QCOMPARE(table->item(0, 3)->text(), largest);
        // The expected text is built with the same division by 1048576 and two decimals.
        QCOMPARE(table->item(1, 3)->text(),
                 QString::number(6e18 / 1048576, 'f', 2) + QStringLiteral(" MB"));
        // Row 3 carries -1e19, which is negative and reads as no size.
        QCOMPARE(table->item(3, 3)->text(), QStringLiteral("-"));
        QCOMPARE(table->item(4, 3)->text(), QStringLiteral("-"));
        QCOMPARE(f.access->imagePageSizeLabel()->text(),
                 QStringLiteral("当前页文件大小总计: ") + largest);
    }

    // A reply may carry far more rows than were asked for. Only the page size asked for is
    // shown, the rest is logged and dropped, and filling a page, of the largest size with its
    // thumbnails too, never stands the window still.
    void longPagesShowTheRowsAskedFor_data()
    {
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("sent");
        QTest::newRow("200 asked, 200 sent") << 200 << 200;
        QTest::newRow("10 asked, 2000 sent") << 10 << 2000;
        QTest::newRow("200 asked, 2000 sent") << 200 << 2000;
        QTest::newRow("200 asked, 10000 sent") << 200 << 10000;
    }

    void longPagesShowTheRowsAskedFor()
    {
        QFETCH(int, perPage);
        QFETCH(int, sent);
        // The table must never hold more rows than the page size asked for.
        const int shown = qMin(perPage, sent);
        // The * key serves this one PNG for every key, so the thumbnail of each shown row can
        // load.
        f.fake->putObject(uploadedImageHost, QStringLiteral("*"), pngBytes(90, 60, Qt::darkCyan));
        QJsonArray records;
        for (int id = 1; id <= sent; ++id)
            records.append(record(id, QStringLiteral("long/%1.png").arg(id), 1024));
        // The reply carries all sent records on a single page, whatever page size was asked for.
        f.fake->setReply(listPath, listJson(records, sent, 1, 1));
        f.window->resize(1100, 760);
        f.window->show();
        f.access->pages()->setCurrentWidget(f.access->managementPage());
        // The window is shown and exposed before the watch starts, so its first paint does not
        // count as a standstill.
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

        // The log and the standstill watch start only now. The log must hold one 超出每页条数 line when
        // rows were dropped, and the event loop must never stop for 2 s or more.
        LogRecorder log;
        const GuiStandstill watch;
        // 10 a page is the default, so choosing it in the combo would change nothing and a refresh
        // is clicked instead. Other sizes are chosen by their item data, which itself sends the
        // list request.
        if (perPage == 10)
            f.access->refreshButton()->click();
        else
            f.access->perPageCombo()->setCurrentIndex(f.access->perPageCombo()->findData(perPage));
        // The info label reports the total from the reply (sent), not the number of rows shown.
        // Once it reads that total, the reply has been handled.
        QTRY_COMPARE_WITH_TIMEOUT(f.access->imagePageInfoLabel()->text(),
                                  QStringLiteral("共 1 页，总计 %1 条").arg(sent), 60000);
        QTableWidget* table = f.access->imageTable();
        QCOMPARE(table->rowCount(), shown);
        // Ids start at 1, so a last row with id equal to shown proves that the first records were
        // the ones kept.
        QCOMPARE(table->item(shown - 1, 0)->data(Qt::UserRole).toInt(), shown);
        for (int row = 0; row < shown; ++row)
            QTRY_VERIFY_WITH_TIMEOUT(!thumbnail(row)->pixmap().isNull(), 60000);
        QVERIFY2(watch.longestMs() < 2000, qPrintable(watch.report()));
        // There must be exactly one image GET for each shown row: dropped rows fetch nothing.
        QCOMPARE(f.fake->requestCount(QStringLiteral("/long/"), QStringLiteral("GET")), shown);
        QCOMPARE(lastRequestForm(listPath).value("per_page").toString(), QString::number(perPage));
        // Each record is 1024 bytes, so the shown rows add up to exactly shown KB.
        QCOMPARE(f.access->imagePageSizeLabel()->text(),
                 QStringLiteral("当前页文件大小总计: %1.00 KB").arg(shown));
        QCOMPARE(g_logged.filter(QStringLiteral("超出每页条数")).size(), sent > perPage ? 1 : 0);
    }

    // An id the service did not really give (a fraction, a text, null, one beyond 32 bits, a
    // negative) is no id: the row's 删除 sends nothing and says why, and 删除选中 counts and
    // names the rows it leaves out. Rows 2 to 7 carry the odd id, the other four real ones.
    void rowsWithoutARealIdAreNeverSent_data()
    {
        QTest::addColumn<QByteArray>("id");  // as written in the reply; empty: missing
        // Each odd id is written as JSON text and parsed inside an array, so it reaches the reply
        // as that JSON type: string, null, fraction, or a number beyond 32 bits. 0 counts as no id
        // as well.
        for (const char* id : {"22.5", "3000000000", "\"12\"", "null", "12.5", "\"abc\"", "-3", "0"})
            QTest::newRow(id) << QByteArray(id);
        QTest::newRow("missing") << QByteArray();
    }

    void rowsWithoutARealIdAreNeverSent()
    {
        QFETCH(QByteArray, id);
        // Rows 0, 7, 8 and 9 receive these ids in this order. 2147483647, the largest 32-bit int,
        // is still a real id.
        const QList<int> realIds{12, 7, 30, 2147483647};
        QJsonArray records;
        int nextReal = 0;
        for (int row = 0; row < 10; ++row) {
            // Every row starts from record 0 with key r1.png to r10.png. Its id is then replaced,
            // removed, or set to the odd value.
            QJsonObject entry = record(0, QStringLiteral("r%1.png").arg(row + 1));
            if (row == 0 || row > 6)
                entry.insert("id", realIds.at(nextReal++));
            else if (id.isEmpty())
                entry.remove("id");
            else
                entry.insert("id", QJsonDocument::fromJson("[" + id + "]").array().at(0));
            records.append(entry);
        }
        QVERIFY(loadPage(listJson(records, 10, 1, 1)));
        f.fake->setReply(deletePath, acceptance("ok"));

        // Every box is answered No, so any confirmation sends nothing.
        MessageBoxCloser boxes(QMessageBox::No);
        // Row 3 (r4.png) carries the odd id. Its delete must send no request, leave a tooltip, and
        // give the reason in a plain-text box.
        rowButton(3, "删除")->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 10000);
        settle();
        QCOMPARE(f.fake->requestCount(deletePath), 0);
        QVERIFY(!rowButton(3, "删除")->toolTip().isEmpty());
        QCOMPARE(boxTexts(boxes).last(),
                 QStringLiteral("无法删除 / 服务器没有给出这张图片（r4.png）的有效ID，未发送删除请求。"));
        QCOMPARE(boxes.last().textFormat, Qt::PlainText);

        // With all rows chosen, four are real and six are not. The box counts the six, names the
        // first five and ends with 等.
        f.access->selectAllButton()->click();
        f.access->deleteSelectedButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 2, 10000);
        QCOMPARE(boxTexts(boxes).last(),
                 QStringLiteral("确认删除 / 确定要删除选中的 4 个图片吗？\n\n6 个图片没有有效的ID，"
                                "不会删除：第 2 行（r2.png）、第 3 行（r3.png）、第 4 行（r4.png）、"
                                "第 5 行（r5.png）、第 6 行（r6.png） 等"));
        settle();
        QCOMPARE(f.fake->requestCount(deletePath), 0);

        // Answered Yes this time, only the four real ids are sent, in row order.
        boxes.setAnswer(QMessageBox::Yes);
        f.access->deleteSelectedButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.fake->requestCount(deletePath), 1, 10000);
        QCOMPARE(lastRequestForm(deletePath).value("ids").toString(),
                 QStringLiteral("12,7,30,2147483647"));
        // Two more boxes follow the first two: the question and the success box.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 4, 10000);  // the question and 删除成功
        QCOMPARE(f.fake->requestCount(deletePath), 1);
    }

    void selectAllAndCopy()
    {
        QVERIFY(loadPage(
            listJson({record(1, "a.png"), record(2, "b.png"), record(3, "c.png")}, 3, 1, 1)));
        checkBox(0)->setChecked(true);
        checkBox(2)->setChecked(true);
        // Select all checks every box, including those already checked, and its text becomes 取消全选.
        // A second click clears them all.
        f.access->selectAllButton()->click();
        QVERIFY(checkBox(0)->isChecked() && checkBox(1)->isChecked() && checkBox(2)->isChecked());
        QCOMPARE(f.access->selectAllButton()->text(), QStringLiteral("取消全选"));
        f.access->selectAllButton()->click();
        QVERIFY(!checkBox(0)->isChecked() && !checkBox(1)->isChecked()
                && !checkBox(2)->isChecked());
        QCOMPARE(f.access->selectAllButton()->text(), QStringLiteral("全选"));

        MessageBoxCloser boxes;
        // Copy puts the row's URL on the clipboard and says so in exactly one box.
        rowButton(1, "复制")->click();
        QCOMPARE(QApplication::clipboard()->text(), uploadedImageUrl("b.png"));
        QCOMPARE(boxTexts(boxes), QStringList{"提示 / 图片地址已复制到剪贴板"});
    }

    // ---- thumbnails ----

    void thumbnailsComeFromTheCacheOnceFetched()
    {
        // The first load fetches the picture and writes the cache. The same page again, and a new
        // window as after a restart, must both show the thumbnail from the cache with no second
        // request.
        const QString key = QStringLiteral("uploads/t/first.png");
        f.fake->putObject(uploadedImageHost, key, pngBytes(120, 80, Qt::green));
        const QByteArray reply = listJson({record(1, key)}, 1, 1, 1);
        QVERIFY(loadPage(reply));
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnail(0)->pixmap().isNull(), 10000);
        // 120 by 80 scaled by 58/120 gives 58 by 38.67, and the integer size is 58 by 38.
        QCOMPARE(thumbnail(0)->pixmap().size(), QSize(58, 38));  // fitted into 58 x 58
        QCOMPARE(thumbnail(0)->styleSheet(), QStringLiteral("border: 1px solid #ddd;"));
        // The cache file is named by the MD5 hex of the URL's UTF-8 bytes plus .jpg, and it stores
        // the picture at its full 120 by 80, not at the thumbnail size.
        const QString cacheFile = ThumbnailCache::cachePath(uploadedImageUrl(key));
        QVERIFY(cacheFile.endsWith(
            QString::fromLatin1(
                QCryptographicHash::hash(uploadedImageUrl(key).toUtf8(), QCryptographicHash::Md5)
                    .toHex())
            + ".jpg"));
        QVERIFY(QFileInfo::exists(cacheFile));
        QCOMPARE(QImage(cacheFile).size(), QSize(120, 80));
        // So far there has been one request for the picture.
        QCOMPARE(f.fake->requestCount(key), 1);

        // Loading the page again shows the thumbnail at once; the request count at the end proves
        // that neither reload fetched it.
        QVERIFY(loadPage(reply));  // the same page again
        QVERIFY(!thumbnail(0)->pixmap().isNull());
        newWindow();  // as after a restart
        f.access->logIn(QStringLiteral("t"));
        f.access->refreshAccountDisplay();
        QVERIFY(loadPage(reply));
        QVERIFY(!thumbnail(0)->pixmap().isNull());
        QCOMPARE(f.fake->requestCount(key), 1);
    }

    void thumbnailFailures_data()
    {
        // A body that does not decode shows 无效图片, also under a .heic name. A 404 shows 加载失败. No
        // case may leave a cache file or a preview temporary.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("undecodable")
            << "bad.png" << QByteArray("not a picture at all") << "无效图片";
        QTest::newRow("undecodable heic")
            << "bad.heic" << QByteArray("not a picture at all") << "无效图片";
        QTest::newRow("missing object, 404") << "missing.png" << QByteArray() << "加载失败";
    }

    void thumbnailFailures()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        // A null body stores nothing, so the picture request for this key fails.
        if (!body.isNull())
            f.fake->putObject(uploadedImageHost, key, body);
        QVERIFY(loadPage(listJson({record(1, key)}, 1, 1, 1)));
        QTRY_COMPARE_WITH_TIMEOUT(thumbnail(0)->text(), text, 10000);
        QVERIFY(!QFileInfo::exists(ThumbnailCache::cachePath(uploadedImageUrl(key))));
        QCOMPARE(previewTemporaries(), QStringList());
    }

    void heicThumbnailGoesThroughImageMagick()
    {
        // Writes a real HEIC file with ImageMagick. Its row must show HEIC as the format, and its
        // cached thumbnail keeps the 90 by 60 size.
        const QString heicPath = work.filePath(QStringLiteral("p.heic"));
        QVERIFY(fixtures::magick({"-size", "90x60", "xc:orange", heicPath}));
        const QString key = QStringLiteral("uploads/photo.heic");
        f.fake->putObject(uploadedImageHost, key, fixtures::readBytes(heicPath));
        QVERIFY(loadPage(listJson({record(1, key)}, 1, 1, 1)));
        QCOMPARE(f.access->imageTable()->item(0, 2)->text(), QStringLiteral("HEIC"));
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnail(0)->pixmap().isNull(), 10000);
        const QImage cached(ThumbnailCache::cachePath(uploadedImageUrl(key)));
        QCOMPARE(cached.size(), QSize(90, 60));
        // Converting it must leave no preview temporary behind.
        QCOMPARE(previewTemporaries(), QStringList());
    }

    void lateThumbnailOfARefilledTableTouchesNothing()
    {
        // The slow picture is held 1.5 s, and the page is refilled with another row before it
        // arrives. The late answer must write no cache file and must not change the new row.
        const QString slowKey = QStringLiteral("uploads/slow.png");
        f.fake->putObject(uploadedImageHost, slowKey, pngBytes(30, 30, Qt::blue));
        f.fake->putObject(uploadedImageHost, QStringLiteral("quick.png"),
                          pngBytes(30, 30, Qt::red));
        f.fake->stallNext(1, 1500, slowKey);
        QVERIFY(loadPage(listJson({record(1, slowKey)}, 1, 1, 1)));
        // One thumbnail is pending right after the first page loads.
        QCOMPARE(f.access->pendingThumbnails(), 1);
        // The row of the slow thumbnail goes before its picture arrives.
        QVERIFY(loadPage(listJson({record(2, "quick.png")}, 1, 1, 1)));
        // The count drops to 0 once both thumbnail requests have ended.
        QTRY_COMPARE_WITH_TIMEOUT(f.access->pendingThumbnails(), 0, 10000);
        QVERIFY(!QFileInfo::exists(ThumbnailCache::cachePath(uploadedImageUrl(slowKey))));
        QCOMPARE(f.access->imageTable()->rowCount(), 1);
        QCOMPARE(thumbnail(0)->property("imageUrl").toString(), uploadedImageUrl("quick.png"));
    }

    // ---- deleting ----

    void rowButtonDeletesAtOnceAndReloadsPageOne()
    {
        // 30 records over 3 pages. Moving to page 2 first shows that a delete reloads page 1, not
        // the current page.
        QVERIFY(loadPage(listJson({record(12, "a.png"), record(7, "b.png")}, 30, 3, 1)));
        f.fake->setReply(listPath, listJson({record(7, "b.png")}, 20, 2, 2));
        f.access->imagePageCombo()->setCurrentIndex(1);
        QTRY_COMPARE(listRequests(), 2);
        settle();

        MessageBoxCloser boxes;
        f.fake->setReply(deletePath, acceptance("已删除1条记录"));
        // After the delete the list answers with an empty page, and that reload is the third list
        // request.
        f.fake->setReply(listPath, listJson({}, 0, 0, 1));
        rowButton(0, "删除")->click();
        QTRY_COMPARE_WITH_TIMEOUT(listRequests(), 3, 10000);
        QCOMPARE(boxTexts(boxes), QStringList{"删除成功 / 已删除1条记录"});  // no question first
        const QJsonObject form = lastRequestForm(deletePath);
        // Row 0 of page 2 holds id 7, which is sent alone together with the login token.
        QCOMPARE(form.value("ids").toString(), QStringLiteral("7"));
        QCOMPARE(form.value("token").toString(), QStringLiteral("tok+en/="));
        QCOMPARE(lastRequestForm(listPath).value("page").toString(), QStringLiteral("1"));
        settle();
    }

    void deleteSelectedChoosesRows_data()
    {
        // Checked rows take precedence over selected ones. With rows 0, 2 and 4 checked and row 1
        // selected, ids 12, 7 and 30 are sent, in row order.
        QTest::addColumn<QList<int>>("checkedRows");
        QTest::addColumn<QList<int>>("selectedRows");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QStringList>("expectedBoxes");
        QTest::addColumn<QStringList>("sentIds");  // none: no request
        QTest::addColumn<bool>("inRowOrder");      // a selection has no order of its own
        const QString deleted = QStringLiteral("删除成功 / ok");
        // Row ids: 12, 5, 7, 0, 30
        QTest::newRow("checked rows, in order")
            << QList<int>{0, 2, 4} << QList<int>{1} << QMessageBox::Yes
            << QStringList{"确认删除 / 确定要删除选中的 3 个图片吗？", deleted}
            << QStringList{"12", "7", "30"} << true;
        // Row 3 holds id 0. The box names it as 第 4 行, counting rows from 1, followed by its file.
        const QString skipped = QStringLiteral("\n\n1 个图片没有有效的ID，不会删除：第 4 行（d.png）");
        QTest::newRow("id 0 left out and named")
            << QList<int>{2, 3} << QList<int>{} << QMessageBox::Yes
            << QStringList{"确认删除 / 确定要删除选中的 1 个图片吗？" + skipped, deleted}
            << QStringList{"7"} << true;
        // With nothing checked, the table selection counts instead. Its order is not the row
        // order, so the ids are compared after sorting.
        QTest::newRow("selected rows when none checked")
            << QList<int>{} << QList<int>{1, 4} << QMessageBox::Yes
            << QStringList{"确认删除 / 确定要删除选中的 2 个图片吗？", deleted}
            << QStringList{"30", "5"} << false;
        QTest::newRow("answered no")
            << QList<int>{0} << QList<int>{} << QMessageBox::No
            << QStringList{"确认删除 / 确定要删除选中的 1 个图片吗？"} << QStringList{} << true;
        // When every chosen row lacks an id, a hint box says no ids could be read and names the
        // row; no question is asked and nothing is sent.
        QTest::newRow("only id 0")
            << QList<int>{3} << QList<int>{} << QMessageBox::Yes
            << QStringList{"提示 / 无法获取选中图片的ID" + skipped} << QStringList{} << true;
        QTest::newRow("nothing chosen")
            << QList<int>{} << QList<int>{} << QMessageBox::Yes
            << QStringList{"提示 / 请先选择要删除的图片"} << QStringList{} << true;
    }

    void deleteSelectedChoosesRows()
    {
        QFETCH(QList<int>, checkedRows);
        QFETCH(QList<int>, selectedRows);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QStringList, expectedBoxes);
        QFETCH(QStringList, sentIds);
        QFETCH(bool, inRowOrder);
        QVERIFY(loadPage(listJson({record(12, "a.png"), record(5, "b.png"), record(7, "c.png"),
                                   record(0, "d.png"), record(30, "e.png")},
                                  5, 1, 1)));
        for (int row : checkedRows)
            checkBox(row)->setChecked(true);
        // Selecting a column-2 index with the Rows flag selects the whole row, as a click on it
        // would.
        for (int row : selectedRows)
            f.access->imageTable()->selectionModel()->select(
                f.access->imageTable()->model()->index(row, 2),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        f.fake->setReply(deletePath, acceptance("ok"));

        MessageBoxCloser boxes(answer);
        f.access->deleteSelectedButton()->click();
        // Waits for as many boxes as the row expects, then settle gives any extra box or request
        // time to appear.
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), expectedBoxes.size(), 10000);
        settle();
        QCOMPARE(boxTexts(boxes), expectedBoxes);
        QCOMPARE(f.fake->requestCount(deletePath), sentIds.isEmpty() ? 0 : 1);
        if (sentIds.isEmpty())
            return;
        // The ids travel as one comma-joined field. They are sorted only for the table-selection
        // row.
        QStringList ids = lastRequestForm(deletePath).value("ids").toString().split(',');
        if (!inRowOrder) {
            ids.sort();
            sentIds.sort();
        }
        QCOMPARE(ids, sentIds);
    }

    void deleteNeedsALogin()
    {
        // A row is checked before logging out, so the missing login, not an empty choice, is what
        // stops both the selected delete and the row delete.
        QVERIFY(loadPage(listJson({record(12, "a.png")}, 1, 1, 1)));
        checkBox(0)->setChecked(true);
        f.access->logOut();
        MessageBoxCloser boxes;
        f.access->deleteSelectedButton()->click();
        rowButton(0, "删除")->click();
        settle();
        QCOMPARE(boxTexts(boxes), QStringList({"提示 / 请先登录", "提示 / 请先登录"}));
        QCOMPARE(f.fake->requestCount(deletePath), 0);
    }

    void deleteFailures_data()
    {
        // Unlike the list, an empty delete body has its own text, 服务器返回空响应. The refusal 令牌已过期 ends
        // the login, while 记录不存在 keeps it.
        addReplyFailureColumns();
        QTest::newRow("HTTP error")
            << QByteArray("{}") << 502 << false << "请求失败 / 网络错误：" << true;
        QTest::newRow("empty body")
            << QByteArray("") << 200 << true << "解析失败 / 服务器返回空响应" << true;
        QTest::newRow("not JSON") << QByteArray("Fatal error") << 200 << true
                                  << "解析失败 / 服务器返回数据格式错误" << true;
        QTest::newRow("refused") << refusal("记录不存在") << 200 << false << "删除失败 / 记录不存在"
                                 << true;
        QTest::newRow("expired") << refusal("令牌已过期") << 200 << false << "删除失败 / 令牌已过期"
                                 << false;
    }

    void deleteFailures()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, raw);
        QFETCH(QString, box);
        QFETCH(bool, stillLoggedIn);
        QVERIFY(loadPage(listJson({record(12, "a.png")}, 1, 1, 1)));
        cannedReply(deletePath, body, status, raw);
        MessageBoxCloser boxes;
        rowButton(0, "删除")->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 10000);
        settle();
        QVERIFY2(boxTexts(boxes).first().startsWith(box), qPrintable(boxTexts(boxes).first()));
        QCOMPARE(f.access->isLoggedIn(), stillLoggedIn);
        QCOMPARE(f.access->accountButton()->text(),
                 stillLoggedIn ? QStringLiteral("个人中心") : QStringLiteral("登录"));
        QCOMPARE(f.access->authToken(), QStringLiteral("tok+en/="));
        QCOMPARE(listRequests(), 1);  // no reload after a failure
        // After a failed delete the row stays.
        QCOMPARE(f.access->imageTable()->rowCount(), 1);
    }

    // A delete reply goes to the log as every other reply does: shortened, token values masked.
    void deleteRepliesAreLoggedShortAndMasked_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QString>("marker");  // what comes right before the reply in the log
        // 600 bytes of padding make the reply far longer than the 200 characters the log line may
        // hold.
        const QByteArray padding(600, 'x');
        // A body that is not JSON but contains a token pair in its text. The pair must be masked
        // even though the reply cannot be parsed.
        QTest::newRow("not JSON") << QByteArray("<html>\"token\": \"secret-token-123\" " + padding
                                                + "</html>")
                                  << true << QStringLiteral("，原始响应:");
        const QJsonObject refusedWithToken{{"status", false},
                                           {"message", "记录不存在"},
                                           {"token", "secret-token-123"},
                                           {"trace", QString::fromLatin1(padding)}};
        QTest::newRow("refused") << QJsonDocument(refusedWithToken).toJson() << false
                                 << QStringLiteral("服务器返回完整响应:");
    }

    void deleteRepliesAreLoggedShortAndMasked()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, raw);
        QFETCH(QString, marker);
        QVERIFY(loadPage(listJson({record(12, "a.png")}, 1, 1, 1)));
        cannedReply(deletePath, body, 200, raw);
        LogRecorder log;
        MessageBoxCloser boxes;
        rowButton(0, "删除")->click();
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 10000);
        // Exactly one log line may contain the marker. The text after the marker is the logged
        // reply.
        const QStringList lines = g_logged.filter(marker);
        QCOMPARE(lines.size(), 1);
        const QString logged = lines.first().mid(lines.first().indexOf(marker) + marker.size());
        QVERIFY2(!logged.contains(QLatin1String("secret-token-123")), qPrintable(logged));
        QVERIFY2(logged.contains(QLatin1String("***")), qPrintable(logged));
        // The reply must be masked with *** and be at most 200 characters long once trimmed.
        QVERIFY2(logged.trimmed().size() <= 200, qPrintable(logged));
    }

    // A text of the service in a box is shown as written: as rich text its markup would be
    // read, and an <img> of a FIFO would freeze the window until something wrote to it.
    void serviceTextsInBoxesAreShownAsWritten_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("title");
        QTest::newRow("list refused") << listPath << false << "获取失败";
        QTest::newRow("delete refused") << deletePath << false << "删除失败";
        QTest::newRow("deleted") << deletePath << true << "删除成功";
    }

    void serviceTextsInBoxesAreShownAsWritten()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QFETCH(QString, title);
        // The FIFO in the work folder is made on the first row and reused by the later rows.
        const QString fifo = work.filePath(QStringLiteral("named-pipe"));
        if (!fixtures::isFifo(fifo))
            QVERIFY(fixtures::makeFifo(fifo));
        QVERIFY(loadPage(listJson({record(12, "a.png")}, 1, 1, 1)));
        // An <img> naming the FIFO plus bold markup. Shown as rich text, the label would try to
        // load the image from the FIFO.
        const QString markup = QStringLiteral("<img src=\"%1\"/><b>服务器消息</b>").arg(fifo);
        f.fake->setReply(path, accepted ? acceptance(markup) : refusal(markup));
        // A FIFO opened would hold the window until its release: the bound lies below that.
        const fixtures::PipeRelease unblocker(fifo, 3000, fixtures::PipeRelease::Repeat::Always);
        MessageBoxCloser boxes;
        QElapsedTimer clock;
        clock.start();
        if (path == listPath)
            f.access->refreshButton()->click();
        else
            rowButton(0, "删除")->click();
        QTRY_VERIFY_WITH_TIMEOUT(boxes.countTitled(title) == 1, 10000);
        // 2.5 s lies below the 3 s release of the pipe, so a box that opened the FIFO would fail
        // this bound.
        QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
        // The box with the service text must show the markup unchanged and use the PlainText
        // format.
        const MessageBoxCloser::Box box = boxes.boxes().first();
        QCOMPARE(box.title, title);
        QCOMPARE(box.text, markup);
        QCOMPARE(box.textFormat, Qt::PlainText);
        settle();
    }

    // ---- preview ----

    void previewFitsAndRescalesFromTheFullPicture()
    {
        // A 1600 by 1200 picture, larger than the dialog, so the shown copy must be scaled to fit.
        const QString key = QStringLiteral("uploads/big.png");
        f.fake->putObject(uploadedImageHost, key, pngBytes(1600, 1200, QColor(40, 120, 200)));
        QVERIFY(loadPage(listJson({record(1, key)}, 1, 1, 1)));
        f.window->show();
        // Clicking the thumbnail opens a non-modal preview with three labels: the URL, the loading
        // text and the image.
        QTest::mouseClick(thumbnail(0), Qt::LeftButton);
        QDialog* dialog = f.access->imagePreview();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("图片预览"));
        QVERIFY(!dialog->isModal());
        QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 3);
        QCOMPARE(labels.at(0)->text(), uploadedImageUrl(key));
        QLabel* image = labels.at(2);
        QTRY_VERIFY_WITH_TIMEOUT(!image->pixmap().isNull(), 10000);
        QVERIFY(labels.at(1)->isHidden());
        // The full picture is kept in the originalPixmap property, and every rescale starts from
        // it.
        QVERIFY(image->property("originalPixmap").value<QPixmap>().size() == QSize(1600, 1200));

        // Grow, shrink, then grow again. A wide pixmap after the last grow shows it was scaled
        // from the full picture, and the 4:3 ratio of 1600 by 1200 must hold exactly.
        dialog->resize(1000, 900);
        QTRY_VERIFY(image->pixmap().width() > 700);
        dialog->resize(420, 320);
        QTRY_VERIFY(image->pixmap().width() < 400);
        dialog->resize(1000, 900);
        QTRY_VERIFY(image->pixmap().width() > 700);
        QCOMPARE(image->pixmap().width() * 3,
                 image->pixmap().height() * 4);  // no quality lost to a small copy
    }

    void previewShowsErrorsAndConvertsHeic_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("bodyFormat");  // empty: nothing stored; "junk": not a picture
        QTest::addColumn<QString>("loadingText");
        QTest::addColumn<QString>("blanks");  // around the URL the row holds
        // An empty bodyFormat stores nothing, junk stores plain text, and heic or png files are
        // made with ImageMagick. An empty loadingText means the picture must show.
        QTest::newRow("HTTP 404") << "gone.png"
                                  << ""
                                  << "图片加载失败: "
                                  << "";
        QTest::newRow("not a picture") << "junk.png"
                                       << "junk"
                                       << "无效的图片数据"
                                       << "";
        QTest::newRow("heic through ImageMagick") << "photo.heic"
                                                  << "heic"
                                                  << ""
                                                  << "";
        // Requested exactly as held, which the lenient parse cannot make a request of.
        QTest::newRow("blanks around the URL") << "fine.png"
                                               << "png"
                                               << "图片加载失败: "
                                               << "  ";
    }

    void previewShowsErrorsAndConvertsHeic()
    {
        QFETCH(QString, key);
        QFETCH(QString, bodyFormat);
        QFETCH(QString, loadingText);
        QFETCH(QString, blanks);
        if (bodyFormat == QLatin1String("junk")) {
            f.fake->putObject(uploadedImageHost, key, "junk");
        } else if (!bodyFormat.isEmpty()) {
            // ImageMagick writes an 80 by 50 purple picture in the format given by the file
            // suffix.
            const QString path = work.filePath(QStringLiteral("preview.") + bodyFormat);
            QVERIFY(fixtures::magick({"-size", "80x50", "xc:purple", path}));
            f.fake->putObject(uploadedImageHost, key, fixtures::readBytes(path));
        }
        f.window->show();
        // A row's label holding the URL with blanks around it, clicked.
        QDialog* dialog = f.openPreview(blanks + uploadedImageUrl(key) + blanks);
        QVERIFY(dialog);
        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        QCOMPARE(labels.at(0)->text(), uploadedImageUrl(key));  // shown trimmed
        // When no loading text is expected, the converted picture must show at its 80 by 50 size.
        // Otherwise the loading label shows the failure and the image label stays hidden.
        if (loadingText.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(!labels.at(2)->pixmap().isNull(), 10000);
            QCOMPARE(labels.at(2)->property("originalPixmap").value<QPixmap>().size(),
                     QSize(80, 50));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(labels.at(1)->text().startsWith(loadingText), 10000);
            QVERIFY(labels.at(2)->isHidden());
        }
        // For a network failure, the error string must follow the prefix, so the text is longer
        // than the prefix alone.
        if (loadingText == QLatin1String("图片加载失败: "))
            QVERIFY(labels.at(1)->text().size() > loadingText.size());  // the error string follows
        // No preview temporary may remain, whether the preview succeeded or failed.
        QCOMPARE(previewTemporaries(), QStringList());
    }

    // The first picture's answer arrives while the window is busy, so its handling waits in
    // the event queue; a second preview then replaces the first dialog, whose deletion is
    // queued behind that answer. The answer is handled with the replaced dialog still alive,
    // and must leave it as it was.
    void secondPreviewSilencesTheFirst()
    {
        const QString lateKey = QStringLiteral("uploads/late-preview.png");
        const QString quickKey = QStringLiteral("uploads/quick-preview.png");
        f.fake->putObject(uploadedImageHost, lateKey, pngBytes(300, 200, Qt::darkGreen));
        f.fake->putObject(uploadedImageHost, quickKey, pngBytes(200, 300, Qt::darkRed));
        QVERIFY(loadPage(listJson({record(1, lateKey), record(2, quickKey)}, 2, 1, 1)));
        f.window->show();
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnail(0)->pixmap().isNull(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnail(1)->pixmap().isNull(), 10000);

        // The next request for the late picture is held 300 ms, so its answer goes out only after
        // the click has returned.
        f.fake->stallNext(1, 300, lateKey);
        const int requestsBefore = f.fake->requestCount(lateKey);
        QTest::mouseClick(thumbnail(0), Qt::LeftButton);
        QPointer<QDialog> first = f.access->imagePreview();
        QVERIFY(first);
        const QList<QLabel*> firstLabels = first->findChildren<QLabel*>();
        // The reply is a child of the dialog; it is found here so its finished signal can be
        // watched.
        auto* firstReply = first->findChild<QNetworkReply*>();
        QVERIFY(firstReply);
        // Looked at right after the window's own handler of the answer; the watch ends with
        // this test, whatever becomes of the reply.
        QObject watch;
        // These are filled when finished fires, after the window's own handler has run. They
        // record whether the dialog was already replaced and what its labels showed at that
        // moment.
        bool answerHandled = false;
        bool replacedBeforeAnswer = false;
        QString loadingText;
        bool imageShown = true;
        bool imageKept = true;
        connect(firstReply, &QNetworkReply::finished, &watch, [&] {
            answerHandled = true;
            // first is a QPointer and is null if the dialog is already gone; then only
            // answerHandled is set.
            replacedBeforeAnswer = first && f.access->imagePreview() != first;
            if (!first)
                return;
            loadingText = firstLabels.at(1)->text();
            imageShown = firstLabels.at(2)->isVisibleTo(first);
            imageKept = firstLabels.at(2)->property("originalPixmap").isValid();
        });
        // Waits until the fake has received the request, which means the hold has begun.
        QVERIFY(QTest::qWaitFor([&] { return f.fake->requestCount(lateKey) == requestsBefore + 1; },
                                10000));
        // From here on the event loop stands still until the second click: the answer goes out
        // after the stall and its arrival is queued for the GUI thread.
        QElapsedTimer answering;
        answering.start();
        // Sleeps on the test thread without running the event loop until the fake records a status
        // for the request, giving up after 10 s. While it sleeps, the reply's finished signal
        // cannot be delivered.
        while (f.fake->requests(lateKey).last().toObject().value("status").isNull()
               && answering.elapsed() < 10000)
            QThread::msleep(20);
        // The small answer is read whole on the network thread meanwhile, even when loaded.
        QThread::msleep(1500);
        // Events have not run since the request, so nothing has been handled yet.
        QVERIFY(!answerHandled);

        // The second click runs the event loop. The second dialog replaces the first, whose
        // deletion is queued behind the answer that is already waiting.
        QTest::mouseClick(thumbnail(1), Qt::LeftButton);
        QPointer<QDialog> second = f.access->imagePreview();
        QVERIFY(second && second != first);
        QVERIFY(first);  // closed, its deletion waiting behind the answer
        QTRY_VERIFY(answerHandled);
        QVERIFY(replacedBeforeAnswer);
        // The answer found the replaced dialog still loading, and left it with no image shown or
        // kept.
        QCOMPARE(loadingText, QStringLiteral("正在加载图片..."));
        QVERIFY(!imageShown);
        QVERIFY(!imageKept);
        // Only after that is the first dialog deleted.
        QTRY_VERIFY(!first);

        QLabel* secondImage = second->findChildren<QLabel*>().at(2);
        QTRY_VERIFY_WITH_TIMEOUT(!secondImage->pixmap().isNull(), 10000);
        QCOMPARE(secondImage->property("originalPixmap").value<QPixmap>().size(), QSize(200, 300));
    }

    // For looking at the page (ScreenCapture.h): the page with a dozen rows, then a preview.
    void screenshotScenes()
    {
        // Runs only when a screenshot folder is set; otherwise it is skipped.
        if (screenshotFolder().isEmpty())
            QSKIP("VEXTORA_SCREENSHOT_DIR not set");
        const auto photograph = [](const QString& name) { return captureScreen(name, 800); };
        // The reply claims 57 records over 5 pages, and this page shows the twelve stored
        // pictures.
        QVERIFY(loadPage(listJson(twelveRecords(), 57, 5, 1)));
        f.window->move(0, 0);
        f.window->resize(1400, 900);  // as many of the dozen rows as the screen holds
        f.window->show();
        f.access->pages()->setCurrentWidget(f.access->managementPage());
        checkBox(1)->setChecked(true);
        QTRY_VERIFY_WITH_TIMEOUT(!thumbnail(9)->pixmap().isNull(), 10000);
        QVERIFY(photograph(QStringLiteral("imagemanagement_page.png")));
        // Choosing 50 a page sends a second list request, and the second picture is taken after
        // it.
        f.access->perPageCombo()->setCurrentIndex(2);
        QTRY_COMPARE(listRequests(), 2);
        QVERIFY(photograph(QStringLiteral("imagemanagement_page_50.png")));

        // A 1200 by 800 photo is stored under pic3's key, so the preview of row 2 shows it instead
        // of the small PNG.
        const QString photo = work.filePath(QStringLiteral("scene.jpg"));
        QVERIFY(fixtures::makePhoto(photo, 1200, 800));
        f.fake->putObject(uploadedImageHost, QStringLiteral("uploads/2024/05/pic3.png"),
                          fixtures::readBytes(photo));
        QTest::mouseClick(thumbnail(2), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            !f.access->imagePreview()->findChildren<QLabel*>().at(2)->pixmap().isNull(), 10000);
        f.access->imagePreview()->move(200, 150);
        QVERIFY(photograph(QStringLiteral("imagemanagement_preview.png")));
        f.access->imagePreview()->resize(1000, 760);
        QVERIFY(photograph(QStringLiteral("imagemanagement_preview_large.png")));
        f.access->imagePreview()->close();

        // 删除选中 over rows of which six have no id the service really gave.
        QJsonArray mixed = twelveRecords();
        // Rows 1 to 6 get ids that are not real: 22.5 on odd rows and the text 12 on even rows.
        for (int row = 1; row <= 6; ++row) {
            QJsonObject entry = mixed.at(row).toObject();
            entry.insert("id", row % 2 ? QJsonValue(22.5) : QJsonValue("12"));
            mixed.replace(row, entry);
        }
        QVERIFY(loadPage(listJson(mixed, 12, 2, 1)));
        f.access->selectAllButton()->click();
        bool asked = false;
        // The confirmation box is modal and blocks the click below it, so the capture and the
        // reject are queued to run inside the box's own loop. Rejecting it means no delete is
        // sent.
        QTimer::singleShot(0, [&] {
            asked = photograph(QStringLiteral("imagemanagement_delete_skipped.png"));
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->reject();
        });
        f.access->deleteSelectedButton()->click();
        // asked is set only if the capture ran while the box was open.
        QVERIFY(asked);
        QCOMPARE(f.fake->requestCount(deletePath), 0);
    }
};

// Builds main for ImageManagementTest as a widgets test.
VEXTORA_WIDGETS_TEST_MAIN(ImageManagementTest)
#include "tst_imagemanagement.moc"
