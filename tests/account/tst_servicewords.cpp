// The service's words in the real window, offscreen, against the loopback web service: every
// place that shows a text of the service, of a URL it gave or of a network error (whose
// reason phrase is the service's) shows it as written and cut to a length. Markup there
// draws no local picture and opens no FIFO; a text of a mebicharacter never stands the
// window still.

#include <QApplication>

#include "AccountWindowTesting.h"
#include "GuiStandstill.h"
#include "ImageFixtures.h"
#include "ImageListReplies.h"
#include "NamedPipe.h"
#include "ScreenCapture.h"
#include "TestMain.h"
#include "UploadedImageHost.h"
#include "account/window/ServiceText.h"
#include "ui/MainWindow.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>

#include <functional>

namespace {

const QString kListPath = QStringLiteral("/get_image_list.php");
const QString kDeletePath = QStringLiteral("/delete_image_logs.php");
const QString kLoginPath = QStringLiteral("/verify_code.php");
const QString kSendPath = QStringLiteral("/send_verification.php");
const QString kValidatePath = QStringLiteral("/validate_token.php");
const QString kVersionPath = QStringLiteral("/get_version.php");
const QString kMessagesPath = QStringLiteral("/api_messages.php");
const QString kEllipsis = QStringLiteral("…");

// A FIFO wrongly opened holds the GUI thread until it is released, this long after the step
// started; the step's bound lies below that, far above what the step needs.
constexpr int kFifoReleaseMs = 3000;
constexpr int kStepBoundMs = 2500;
// The longest the GUI thread may stand still during a step.
constexpr int kStandStillMs = 2000;
constexpr int kWaitMs = 20000;
constexpr int kMebi = 1 << 20;
// The most a surface may show of a long text: a few thousand characters with the program's
// own words around them; message content, which is rich text, a few ten thousand.
constexpr int kMostShown = 3000;
constexpr int kMostShownRich = 25000;

// Pixels of the local picture in an image: pure red, as text and frames in red shades never are.
int redPixels(const QImage& image)
{
    return fixtures::redPixels(image, 7);
}

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject imageRecord(const QString& url, const QString& time = QStringLiteral("2024-05-01"),
                        const QString& method = QStringLiteral("oss"))
{
    return {{"id", 12},
            {"image_url", url},
            {"file_size", 4096},
            {"upload_time", time},
            {"upload_method", method}};
}

// The text a rich text shows, as it reads.
QString plainOf(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// What a surface showed of the words: its text as it reads, the format it was given in, and
// the picture it drew.
struct Shown
{
    QString text;
    Qt::TextFormat format = Qt::PlainText;
    QImage picture;
};

// What a surface that never showed the words gives: why, and no picture.
Shown notShown(const QString& why)
{
    return {why, Qt::PlainText, QImage()};
}

}  // namespace

class ServiceWordsTest : public QObject
{
    Q_OBJECT

private:
    AccountWindowFixture f;
    QTemporaryDir work;
    std::unique_ptr<QTemporaryDir> downloads;

    QString fifoPath() const { return work.filePath(QStringLiteral("named-pipe")); }
    QString picturePath() const { return work.filePath(QStringLiteral("local-red.png")); }

    // The words of one kind: markup naming the local picture and the FIFO (in ASCII: Qt reads
    // a reason phrase as Latin-1), or a mebicharacter in one line or in many. A reason phrase
    // is one line: its breaks are blanks.
    QString words(const QString& kind, bool oneLine) const
    {
        if (kind == QLatin1String("markup"))
            return QStringLiteral("<img src=\"file://%1\" width=\"60\" height=\"60\">"
                                  "<img src=\"%2\">server message")
                .arg(picturePath(), fifoPath());
        if (kind == QLatin1String("one line"))
            return QString(kMebi, QLatin1Char('x'));
        QString lines = QStringLiteral("服务器消息 server message\n").repeated(kMebi / 23);
        lines.truncate(kMebi);
        if (oneLine)
            lines.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return lines;
    }

    void openLoggedInWindow()
    {
        f.openWindow();
        f.window->resize(1100, 760);
        f.access->logIn(QStringLiteral("token"));
        f.access->refreshAccountDisplay();
    }

    void goOnlineWithoutToken()
    {
        f.openWindow();
        f.window->resize(1100, 760);
        QTRY_VERIFY_WITH_TIMEOUT(f.access->emailEdit()->isEnabled(), kWaitMs);
        f.access->pages()->setCurrentWidget(f.access->personalCentre());
    }

    bool showImageList(const QByteArray& reply)
    {
        f.access->pages()->setCurrentWidget(f.access->managementPage());
        f.fake->setReply(kListPath, reply);
        const int before = f.fake->requestCount(kListPath);
        f.access->refreshButton()->click();
        return QTest::qWaitFor(
            [&] {
                return f.fake->requestCount(kListPath) == before + 1
                    && f.access->imageTable()->rowCount() == 1;
            },
            kWaitMs);
    }

    QPushButton* deleteButton() const
    {
        for (auto* button :
             f.access->imageTable()->cellWidget(0, 6)->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("删除"))
                return button;
        }
        return nullptr;
    }

    QDialog* openPreview(const QString& url) { return f.openPreview(url); }

    // The tool tip a rest of the mouse at pos of widget shows, as it reads and as drawn.
    static Shown hoverTip(QWidget* widget, const QPoint& pos)
    {
        QToolTip::hideText();
        QHelpEvent rest(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
        QCoreApplication::sendEvent(widget, &rest);
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* window : windows) {
            auto* tip = qobject_cast<QLabel*>(window);
            if (tip && tip->objectName() == QLatin1String("qtooltip_label") && tip->isVisible()) {
                // The tip is rich text exactly when its text looks like markup.
                const bool rich = Qt::mightBeRichText(tip->text());
                return {rich ? plainOf(tip->text()) : tip->text(),
                        rich ? Qt::RichText : Qt::PlainText, tip->grab().toImage()};
            }
        }
        return {};
    }

    static Shown labelShown(QLabel* label, QWidget* drawn)
    {
        return {label->text(), label->textFormat(), drawn->grab().toImage()};
    }

    static Shown cellTip(QTableWidget* table, int row, int column)
    {
        const QRect cell = table->visualRect(table->model()->index(row, column));
        return hoverTip(table->viewport(), cell.center());
    }

    // The box of that title, once it was shown.
    static Shown boxShown(MessageBoxCloser& boxes, const QString& title)
    {
        if (!QTest::qWaitFor([&] { return boxes.countTitled(title) == 1; }, kWaitMs))
            return notShown(QStringLiteral("no box ") + title + QStringLiteral(": ")
                            + boxes.summary());
        for (const MessageBoxCloser::Box& box : boxes.boxes()) {
            if (box.title == title)
                return {box.text, box.textFormat, box.picture};
        }
        return {};
    }

    Shown driveSurface(const QString& surface, const QString& w, MessageBoxCloser& boxes);

private slots:
    void initTestCase()
    {
        QVERIFY(work.isValid());
        QVERIFY(fixtures::makeFifo(fifoPath()));
        QImage red(60, 60, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(picturePath()));
        f.startFake();
        QVERIFY2(f.fake->isRunning(), qPrintable(f.fake->errorText()));
    }

    void cleanupTestCase()
    {
        f.closeWindow();
        f.fake.reset();
    }

    void init()
    {
        f.resetState();
        f.clearSavedLogin();
        downloads = std::make_unique<QTemporaryDir>();
        QVERIFY(downloads->isValid());
    }

    void cleanup()
    {
        QToolTip::hideText();
        f.closeWindow();
        QVERIFY(fixtures::isFifo(fifoPath()));
    }

    void textsAreCutWhole_data();
    void textsAreCutWhole();
    void wordsAreShownAsWrittenAndCut_data();
    void wordsAreShownAsWrittenAndCut();
    void screenshotsOfCutWords();
};

// What is shown of a long text: whole characters, whole tags and entities of markup, at
// most so many lines; a text within the bounds is shown as it is.
void ServiceWordsTest::textsAreCutWhole_data()
{
    QTest::addColumn<bool>("markup");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("shown");
    const QString smile = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("short") << false << "abc" << 5 << "abc";
    QTest::newRow("at the bound") << false << "abcde" << 5 << "abcde";
    QTest::newRow("past the bound") << false << "abcdef" << 5 << "abcd…";
    QTest::newRow("a character of two units is kept whole")
        << false << QStringLiteral("abc") + smile + "def" << 5 << "abc…";
    QTest::newRow("thirty lines and more") << false << QStringLiteral("行\n").repeated(40) << 2000
                                           << QStringLiteral("行\n").repeated(30) + "…";
    QTest::newRow("thirty lines ending in a break")
        << false << QStringLiteral("行\n").repeated(30) << 2000 << QStringLiteral("行\n").repeated(30);
    QTest::newRow("markup within the bound") << true << "<b>ab</b>" << 20 << "<b>ab</b>";
    QTest::newRow("markup cut inside a tag") << true << "ab<img src='x'>cd" << 8 << "ab…";
    QTest::newRow("markup cut after a tag") << true << "<b>abcdef</b>" << 6 << "<b>ab…";
    QTest::newRow("markup cut inside an entity") << true << "ab&amp;cd" << 6 << "ab…";
    QTest::newRow("markup cut after an entity") << true << "a&lt;bcdef" << 7 << "a&lt;b…";
}

void ServiceWordsTest::textsAreCutWhole()
{
    QFETCH(bool, markup);
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QString, shown);
    QCOMPARE(markup ? ServiceText::shortenedMarkup(text, length)
                    : ServiceText::shortened(text, length),
             shown);
}

// Each surface with markup, with a mebicharacter in one line and in many lines.
void ServiceWordsTest::wordsAreShownAsWrittenAndCut_data()
{
    QTest::addColumn<QString>("surface");
    QTest::addColumn<QString>("kind");
    const QStringList surfaces{
        // network errors, which carry the reason phrase
        "image list: network error box",
        "row delete: network error box",
        "login: network error box",
        "send code: network error box",
        "preview: failed download",
        "thumbnail: failed download tool tip",
        "batch row: failed download tool tip",
        // URLs the service gave
        "preview: refused URL",
        "preview: http URL",
        "batch row: file name",
        // texts of the service
        "image list: refusal box",
        "login: acceptance box",
        "send code: refusal box",
        "image table: cells",
        "login notice: refused saved login",
        "my info: e-mail of the saved login",
        "update: release box",
        "message list: title",
        "message: content",
    };
    for (const QString& surface : surfaces) {
        for (const char* kind : {"markup", "one line", "many lines"})
            QTest::newRow(qPrintable(surface + QStringLiteral(", ") + QLatin1String(kind)))
                << surface << QString::fromLatin1(kind);
    }
}

void ServiceWordsTest::wordsAreShownAsWrittenAndCut()
{
    QFETCH(QString, surface);
    QFETCH(QString, kind);
    const bool reasonPhrase = surface.contains(QLatin1String("network error"))
        || surface.contains(QLatin1String("failed download"));
    const QString w = words(kind, reasonPhrase);

    MessageBoxCloser boxes(QMessageBox::No);
    const Shown shown = driveSurface(surface, w, boxes);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(redPixels(shown.picture), 0);
    // Tool tips, which have no format of their own, are judged by how they read.
    const bool rich = surface == QLatin1String("message: content");
    const bool tip = surface.contains(QLatin1String("tool tip"))
        || surface == QLatin1String("batch row: file name");
    if (!tip)
        QCOMPARE(shown.format, rich ? Qt::RichText : Qt::PlainText);
    if (kind == QLatin1String("markup")) {
        // A download name shows the entities that stood for its slashes as written.
        QString written = w;
        if (surface == QLatin1String("batch row: file name"))
            written.replace(QLatin1Char('/'), QStringLiteral("&#47;"));
        if (!rich)
            QVERIFY2(shown.text.contains(written), qPrintable(shown.text.left(400)));
        return;
    }
    QVERIFY2(shown.text.size() < (rich ? kMostShownRich : kMostShown),
             qPrintable(QString::number(shown.text.size())));
    QVERIFY2(shown.text.contains(kEllipsis), qPrintable(shown.text.right(200)));
}

// For looking at the words (ScreenCapture.h): the message page with a long title and long
// content; the preview of a URL with markup whose download failed with markup in the reason
// phrase, over a batch download whose row names markup; the login notice of a long refusal;
// a network-error box with a long reason phrase.
void ServiceWordsTest::screenshotsOfCutWords()
{
    if (screenshotFolder().isEmpty())
        QSKIP("VEXTORA_SCREENSHOT_DIR is not set");
    const QString markup = words(QStringLiteral("markup"), true);
    const QString lines = words(QStringLiteral("many lines"), false);
    openLoggedInWindow();
    f.window->move(0, 0);
    f.access->pages()->setCurrentWidget(f.access->personalCentre());
    f.access->clickTab(2);
    const QJsonObject message{{"id", 3},     {"title", lines},    {"type", 1},
                              {"type_text", markup}, {"content", lines + markup},
                              {"created_at", QString(kMebi, QLatin1Char('9'))}, {"is_read", 1}};
    f.fake->setRawReply(
        kMessagesPath,
        json({{"code", 200},
              {"data", QJsonObject{{"list", QJsonArray{message}},
                                   {"pagination", QJsonObject{{"page", 1}, {"total_pages", 1}}}}}}));
    f.access->reloadMessages();
    QTRY_VERIFY_WITH_TIMEOUT(
        !f.access->isLoadingMessages() && f.access->messageList()->count() == 1, kWaitMs);
    emit f.access->messageList()->itemClicked(f.access->messageList()->item(0));
    QVERIFY(captureScreen(QStringLiteral("service_words_message.png"), 800));

    QString name = markup;
    name.replace(QLatin1Char('/'), QStringLiteral("&#47;"));
    f.fake->failNext(2, 500, QStringLiteral("/uploads/"), markup);
    f.access->download({uploadedImageUrl(QStringLiteral("uploads/a.png")),
                        uploadedImageUrl(QStringLiteral("dl/")
                                         + QString::fromLatin1(QUrl::toPercentEncoding(name)))},
                       downloads->path());
    QTRY_VERIFY_WITH_TIMEOUT(f.access->totalLabel()->text().startsWith(QStringLiteral("下载完成")),
                             kWaitMs);
    f.access->downloadDialog()->move(40, 60);
    QDialog* preview = openPreview(uploadedImageUrl(QStringLiteral("uploads/a.png?q=") + markup));
    preview->move(660, 60);
    QTRY_VERIFY_WITH_TIMEOUT(
        preview->findChildren<QLabel*>().at(1)->text().startsWith(QStringLiteral("图片加载失败")),
        kWaitMs);
    cellTip(f.access->downloadTable(), 0, 3);
    QVERIFY(captureScreen(QStringLiteral("service_words_downloads.png"), 800));
    preview->close();
    f.access->downloadDialog()->close();
    f.closeWindow();

    f.saveLogin(QStringLiteral("stored-token"), 7, QStringLiteral("a@x.com"));
    f.fake->queueReply(kValidatePath, json({{"status", false}, {"message", lines}}));
    {
        MessageBoxCloser boxes;
        f.openWindow();
        f.window->move(0, 0);
        f.window->resize(1100, 760);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.countTitled(QStringLiteral("登录已失效")), 1, kWaitMs);
        QVERIFY(captureScreen(QStringLiteral("service_words_notice.png"), 800));
    }

    // A box is modal: it is captured from inside its own event loop, then closed.
    f.access->pages()->setCurrentWidget(f.access->managementPage());
    f.access->logIn(QStringLiteral("token"));
    f.fake->failNext(1, 500, kListPath, words(QStringLiteral("many lines"), true));
    bool captured = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll.stop();
            captured = captureScreen(QStringLiteral("service_words_box.png"));
            box->accept();
        }
    });
    poll.start(100);
    f.access->refreshButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(captured, kWaitMs);
}

// Drives the window to show words on one surface and returns what it showed. The step
// itself, from its start to the words shown, runs under a heartbeat and with the FIFO
// released only after kFifoReleaseMs: words that name it must be shown before then.
Shown ServiceWordsTest::driveSurface(const QString& surface, const QString& w,
                                     MessageBoxCloser& boxes)
{
    const QString imageUrl = uploadedImageUrl(QStringLiteral("uploads/a.png"));
    std::function<void()> step;
    std::function<Shown()> result;
    QDialog* preview = nullptr;

    if (surface == QLatin1String("image list: network error box")) {
        openLoggedInWindow();
        f.access->pages()->setCurrentWidget(f.access->managementPage());
        step = [&] {
            f.fake->failNext(1, 500, kListPath, w);
            f.access->refreshButton()->click();
        };
        result = [&] { return boxShown(boxes, QStringLiteral("请求失败")); };
    } else if (surface == QLatin1String("row delete: network error box")) {
        openLoggedInWindow();
        if (!showImageList(listJson({imageRecord(imageUrl)}, 1, 1, 1)))
            return {};
        step = [&] {
            f.fake->failNext(1, 500, kDeletePath, w);
            deleteButton()->click();
        };
        result = [&] { return boxShown(boxes, QStringLiteral("请求失败")); };
    } else if (surface == QLatin1String("login: network error box")
               || surface == QLatin1String("login: acceptance box")) {
        goOnlineWithoutToken();
        const bool failing = surface.contains(QLatin1String("network error"));
        step = [&, failing] {
            if (failing)
                f.fake->failNext(1, 500, kLoginPath, w);
            else
                f.fake->queueReply(
                    kLoginPath,
                    json({{"status", true}, {"message", w}, {"token", "t"}, {"user_id", 5}}));
            f.access->emailEdit()->setText(QStringLiteral("a@x.com"));
            f.access->codeEdit()->setText(QStringLiteral("123456"));
            f.access->verifyCodeAndLogin();
        };
        result = [&, failing] {
            return boxShown(boxes,
                            failing ? QStringLiteral("登录失败") : QStringLiteral("登录成功"));
        };
    } else if (surface.startsWith(QLatin1String("send code"))) {
        goOnlineWithoutToken();
        const bool failing = surface.contains(QLatin1String("network error"));
        step = [&, failing] {
            if (failing)
                f.fake->failNext(1, 500, kSendPath, w);
            else
                f.fake->queueReply(kSendPath, json({{"status", false}, {"message", w}}));
            f.access->emailEdit()->setText(QStringLiteral("a@x.com"));
            f.access->sendCode();
        };
        result = [&] { return boxShown(boxes, QStringLiteral("发送失败")); };
    } else if (surface.startsWith(QLatin1String("preview"))) {
        openLoggedInWindow();
        QString url = imageUrl;
        if (surface == QLatin1String("preview: refused URL"))
            url = QStringLiteral("ftp://") + uploadedImageHost + QStringLiteral("/") + w;
        else if (surface == QLatin1String("preview: http URL"))
            url = imageUrl + QStringLiteral("?q=") + w;
        const bool failing = surface.contains(QLatin1String("failed"));
        step = [&, url, failing] {
            if (failing)
                f.fake->failNext(1, 500, QStringLiteral("/uploads/a.png"), w);
            preview = openPreview(url);
        };
        result = [&, failing] {
            const QList<QLabel*> labels = preview->findChildren<QLabel*>();
            QLabel* shownLabel = failing ? labels.at(1) : labels.at(0);
            if (failing
                && !QTest::qWaitFor(
                    [&] { return shownLabel->text().startsWith(QStringLiteral("图片加载失败")); },
                    kWaitMs))
                return notShown(QStringLiteral("still ") + shownLabel->text());
            return labelShown(shownLabel, preview);
        };
    } else if (surface == QLatin1String("thumbnail: failed download tool tip")) {
        openLoggedInWindow();
        step = [&] {
            f.fake->failNext(1, 500, QStringLiteral("/uploads/a.png"), w);
            showImageList(listJson({imageRecord(imageUrl)}, 1, 1, 1));
        };
        result = [&] {
            auto* label = qobject_cast<QLabel*>(f.access->imageTable()->cellWidget(0, 1));
            if (!label
                || !QTest::qWaitFor([&] { return label->text() == QStringLiteral("加载失败"); },
                                    kWaitMs))
                return notShown(QStringLiteral("thumbnail not failed"));
            return hoverTip(label, QPoint(5, 5));
        };
    } else if (surface.startsWith(QLatin1String("batch row"))) {
        openLoggedInWindow();
        const bool failing = surface.contains(QLatin1String("failed"));
        // A name that is markup once decoded; its slashes are entities, which pass the
        // split of the path at slashes.
        QString name = w;
        name.replace(QLatin1Char('/'), QStringLiteral("&#47;"));
        const QString url = failing
            ? imageUrl
            : uploadedImageUrl(QStringLiteral("dl/")
                               + QString::fromLatin1(QUrl::toPercentEncoding(name)));
        step = [&, url, failing] {
            if (failing)
                f.fake->failNext(1, 500, QStringLiteral("/uploads/a.png"), w);
            f.access->download({url}, downloads->path());
        };
        result = [&, failing] {
            QTableWidget* table = f.access->downloadTable();
            if (!QTest::qWaitFor(
                    [&] {
                        return table->item(0, 3)->text() == QStringLiteral("失败")
                            || table->item(0, 3)->text() == QStringLiteral("完成");
                    },
                    kWaitMs))
                return notShown(QStringLiteral("download not ended"));
            if (!failing && table->item(0, 1)->text().size() > kMostShown)
                return notShown(
                    QStringLiteral("name cell of %1").arg(table->item(0, 1)->text().size()));
            Shown tip = cellTip(table, 0, failing ? 3 : 1);
            tip.picture = f.access->downloadDialog()->grab().toImage();
            return tip;
        };
    } else if (surface == QLatin1String("image list: refusal box")) {
        openLoggedInWindow();
        f.access->pages()->setCurrentWidget(f.access->managementPage());
        step = [&] {
            f.fake->setReply(kListPath, json({{"status", false}, {"message", w}}));
            f.access->refreshButton()->click();
        };
        result = [&] { return boxShown(boxes, QStringLiteral("获取失败")); };
    } else if (surface == QLatin1String("image table: cells")) {
        openLoggedInWindow();
        step = [&] { showImageList(listJson({imageRecord(imageUrl, w, w)}, 1, 1, 1)); };
        result = [&] {
            QTableWidget* table = f.access->imageTable();
            if (table->rowCount() != 1)
                return notShown(QStringLiteral("no row"));
            if (table->item(0, 5)->text().size() > kMostShown)
                return notShown(
                    QStringLiteral("method cell of %1").arg(table->item(0, 5)->text().size()));
            return Shown{table->item(0, 4)->text(), Qt::PlainText, f.window->grab().toImage()};
        };
    } else if (surface == QLatin1String("login notice: refused saved login")
               || surface == QLatin1String("my info: e-mail of the saved login")) {
        const bool refused = surface.startsWith(QLatin1String("login notice"));
        f.saveLogin(QStringLiteral("stored-token"), 7, refused ? QStringLiteral("a@x.com") : w);
        f.openWindow(false);
        f.window->resize(1100, 760);
        f.access->pages()->setCurrentWidget(f.access->personalCentre());
        // Showing the window validates the saved login.
        step = [&, refused] {
            f.fake->queueReply(kValidatePath,
                               refused ? json({{"status", false}, {"message", w}})
                                       : json({{"status", true}}));
            f.window->show();
        };
        result = [&, refused] {
            if (!QTest::qWaitFor(
                    [&] {
                        return f.fake->requestCount(kValidatePath) == 1
                            && !f.access->isValidatingToken()
                            && (refused ? boxes.countTitled(QStringLiteral("登录已失效")) == 1
                                        : f.access->isLoggedIn());
                    },
                    kWaitMs))
                return notShown(QStringLiteral("validation not answered"));
            return labelShown(refused ? f.access->notice() : f.access->userInfo(),
                              f.access->personalCentre());
        };
    } else if (surface == QLatin1String("update: release box")) {
        f.openWindow();
        f.access->pages()->setCurrentWidget(f.access->aboutPage());
        step = [&] {
            f.fake->setReply(kVersionPath,
                             json({{"status", true},
                                   {"data",
                                    QJsonObject{{"version_code", w},
                                                {"version_name", w},
                                                {"description", w},
                                                {"download_url", imageUrl},
                                                {"release_date", "2026-03-02 13:45:01"}}}}));
            f.access->checkUpdateButton()->click();
        };
        result = [&] {
            Shown box = boxShown(boxes, QStringLiteral("发现新版本"));
            const int status = f.access->updateStatusLabel()->text().size();
            const int title = f.access->titleLabel()->text().size();
            if (status > kMostShown || title > kMostShown)
                return notShown(QStringLiteral("status of %1, title of %2").arg(status).arg(title));
            return box;
        };
    } else if (surface.startsWith(QLatin1String("message"))) {
        openLoggedInWindow();
        f.access->pages()->setCurrentWidget(f.access->personalCentre());
        f.access->clickTab(2);
        const bool content = surface == QLatin1String("message: content");
        QJsonObject message{{"id", 3},
                            {"title", w},
                            {"type", 1},
                            {"type_text", w},
                            {"content", content ? w : QStringLiteral("内容")},
                            {"created_at", w},
                            {"is_read", 1}};
        const QByteArray reply = json(
            {{"code", 200},
             {"data",
              QJsonObject{{"list", QJsonArray{message}},
                          {"pagination",
                           QJsonObject{{"page", 1}, {"total_pages", 1}, {"total_count", 1}}}}}});
        step = [&, reply] {
            f.fake->setRawReply(kMessagesPath, reply);
            f.access->reloadMessages();
        };
        result = [&, content] {
            QListWidget* list = f.access->messageList();
            if (!QTest::qWaitFor(
                    [&] { return !f.access->isLoadingMessages() && list->count() == 1; }, kWaitMs))
                return notShown(QStringLiteral("no message row"));
            emit list->itemClicked(list->item(0));
            if (!content)
                return labelShown(f.access->detailTitle(), f.access->personalCentre());
            // Rich text: what reads of it.
            Shown shown = labelShown(f.access->detailContent(), f.access->personalCentre());
            shown.text = plainOf(shown.text);
            return shown;
        };
    } else {
        QTest::qFail("unknown surface", __FILE__, __LINE__);
        return {};
    }
    if (QTest::currentTestFailed())
        return {};

    const fixtures::PipeRelease unblocker(fifoPath(), kFifoReleaseMs,
                                          fixtures::PipeRelease::Repeat::Always);
    GuiStandstill standstill;
    QElapsedTimer clock;
    clock.start();
    step();
    const Shown shown = result();
    const qint64 elapsed = clock.elapsed();
    const qint64 standStill = standstill.longestMs();
    [&] {
        // Only a FIFO opened holds the step itself as long; a long text may take its time to
        // come, as long as the window goes on running.
        if (w.contains(fifoPath()))
            QVERIFY2(elapsed < kStepBoundMs, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
        QVERIFY2(standStill < kStandStillMs, qPrintable(QStringLiteral("%1 ms").arg(standStill)));
        QVERIFY2(!shown.picture.isNull(), qPrintable(shown.text.left(300)));
    }();
    return shown;
}

VEXTORA_WIDGETS_TEST_MAIN(ServiceWordsTest)
#include "tst_servicewords.moc"
