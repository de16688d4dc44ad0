// The message centre of the real main window against the loopback web service: paging, the
// detail pane, marking read and the unread badge.

#include <QApplication>

#include "AccountWindowTesting.h"
#include "GuiStandstill.h"
#include "ImageFixtures.h"
#include "ImageListReplies.h"
#include "NamedPipe.h"
#include "ScreenCapture.h"
#include "TestMain.h"
#include "account/MessageWire.h"
#include "account/ServiceWire.h"
#include "ui/MainWindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>

namespace {

// Both the list loads (GET) and the mark-reads (POST) use this one path; tests tell them apart by
// method and query.
const QString kMessagesPath = QStringLiteral("/api_messages.php");
// Holds "+", "/" and "=", so the check of the Authorization header shows that the token is sent
// unchanged.
const QString kToken = QStringLiteral("token-abc+/=");
// Upper bound for waiting on a reply from the fake.
constexpr int kReplyTimeoutMs = 15000;
// Long enough for a loopback list request to be answered first, even on a loaded machine.
constexpr int kLateAnswerMs = 5000;

// Builds one message in the service's shape; the title defaults to one made from the id, and
// is_read is the number 0 for unread and 1 for read.
QJsonObject message(int id, bool unread, const QString& title = {})
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("title"), title.isEmpty() ? QStringLiteral("消息 %1").arg(id) : title},
            {QStringLiteral("type"), 1},
            {QStringLiteral("type_text"), QStringLiteral("系统通知")},
            {QStringLiteral("content"), QStringLiteral("第 %1 条消息的内容").arg(id)},
            {QStringLiteral("created_at"), QStringLiteral("2026-03-0%1 10:00:00").arg(id % 9 + 1)},
            {QStringLiteral("is_read"), unread ? 0 : 1}};
}

QList<QJsonObject> unreadMessages(const QList<int>& ids)
{
    // A page's worth of messages, all of them unread, in the order of the ids given.
    QList<QJsonObject> messages;
    for (int id : ids)
        messages.append(message(id, true));
    return messages;
}

// A list reply; with unreadCount >= 0 it also answers a mark-read on the same path.
QByteArray listReply(int page, int totalPages, const QList<QJsonObject>& messages,
                     int unreadCount = -1)
{
    QJsonArray list;
    for (const QJsonObject& m : messages)
        list.append(m);
    // total_count is the messages sent plus ten per further page: four messages with three pages
    // give 4 + 10 × 2 = 24.
    QJsonObject data{{QStringLiteral("list"), list},
                     {QStringLiteral("pagination"),
                      QJsonObject{{QStringLiteral("page"), page},
                                  {QStringLiteral("total_pages"), totalPages},
                                  {QStringLiteral("total_count"),
                                   int(messages.size()) + 10 * (totalPages - 1)}}}};
    // Leaving the key out (unreadCount -1, the default) keeps a plain list reply from carrying an
    // unread count.
    if (unreadCount >= 0)
        data.insert(QStringLiteral("unread_count"), unreadCount);
    // Compact output writes "code":200 with no space, which is the exact text the failed-reply
    // test replaces to turn the code into a string.
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), 200},
                                     {QStringLiteral("message"), QStringLiteral("ok")},
                                     {QStringLiteral("data"), data}})
        .toJson(QJsonDocument::Compact);
}

QByteArray markReadReply(int unreadCount)
{
    // The answer to a mark-read carries only the new unread count.
    return QJsonDocument(QJsonObject{{QStringLiteral("code"), 200},
                                     {QStringLiteral("data"),
                                      QJsonObject{{QStringLiteral("unread_count"), unreadCount}}}})
        .toJson(QJsonDocument::Compact);
}

QList<int> rowIds(QListWidget* list)
{
    QList<int> ids;
    // Each row's message id is kept under Qt::UserRole, and the ids come back in row order.
    for (int row = 0; row < list->count(); ++row)
        ids.append(list->item(row)->data(Qt::UserRole).toInt());
    return ids;
}

QLabel* rowTitle(QListWidget* list, int row)
{
    // Finds the title label inside the row's item widget by its object name.
    return list->itemWidget(list->item(row))
        ->findChild<QLabel*>(QStringLiteral("messageItemTitleLabel"));
}

// Bold title and a visible red dot: how an unread row looks.
bool rowShowsUnread(QListWidget* list, int row)
{
    QWidget* rowWidget = list->itemWidget(list->item(row));
    auto* dot = rowWidget->findChild<QLabel*>(QStringLiteral("messageItemUnreadDot"));
    // Bold is read from the title's style sheet; a row counts as unread only when it is bold and
    // its dot exists and is not hidden.
    const bool bold = rowTitle(list, row)->styleSheet().contains(QLatin1String("bold"));
    return bold && dot && !dot->isHidden();
}

QJsonObject storedMessage(QListWidget* list, int row)
{
    // The row's whole message object is kept under Qt::UserRole + 1, and a mark-read updates it
    // there.
    return list->item(row)->data(Qt::UserRole + 1).toJsonObject();
}

QList<QJsonObject> requestsWithMethod(const HttpFakeFixture& fake, const QString& method)
{
    QList<QJsonObject> found;
    // Walks every request the fake recorded on the messages path, in arrival order, and keeps
    // those whose method matches.
    for (const QJsonValue& value : fake.requests(kMessagesPath)) {
        if (value.toObject().value(QStringLiteral("method")).toString() == method)
            found.append(value.toObject());
    }
    return found;
}

QString queryOf(const QJsonObject& request)
{
    return request.value(QStringLiteral("query")).toString();
}

}  // namespace

// Tests the message centre of a main window that is opened fresh for each test and logged in with
// kToken. Each test sets the fake's replies on the messages path before it triggers loads, row
// clicks or badge changes.
class MessageCentreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listReplyFillsRowsAndPager_data();
    void listReplyFillsRowsAndPager();
    void failedListReplyKeepsRowsAndTheNextClickSends_data();
    void failedListReplyKeepsRowsAndTheNextClickSends();
    void listThatNeverAnswersEndsThroughTheTimeOut();
    void quickRepeatedTriggersSendOneRequest();
    void pagerStopsAtBothEnds();
    void withoutTokenNothingIsSent();
    void openingUnreadMessageMarksItReadOnce();
    void failedMarkReadIsTriedAgainOnNextOpening();
    void markReadAfterAPageChangeFindsItsRowById_data();
    void markReadAfterAPageChangeFindsItsRowById();
    void markReadFindsItsRowAfterAReload();
    void markReadMarksTheOpenedRowOfADuplicateId();
    void onlyIdsTheServiceGaveAreMarkedRead_data();
    void onlyIdsTheServiceGaveAreMarkedRead();
    void pagesBelowOneAreTheFirstPage();
    void longListsShowOnePageWithoutStandingStill_data();
    void longListsShowOnePageWithoutStandingStill();
    void textsFromTheServiceAreNotReadAsMarkup();
    void contentNamingLocalFilesOpensAtOnceAndDrawsThemNot();
    void badgeFollowsTheUnreadCount_data();
    void badgeFollowsTheUnreadCount();
    void messageTabScreenshot();

private:
    // Loads a page through the pager's own entry and waits for its reply.
    void loadFirstPage(const QByteArray& reply);
    void openRow(int row);
    void waitUntilIdle();

    // The fake service and the window under test, shared by every test.
    AccountWindowFixture f;
};

void MessageCentreTest::initTestCase()
{
    f.startFake();
    QVERIFY2(f.fake->isRunning(), qPrintable(f.fake->errorText()));
}

void MessageCentreTest::init()
{
    // Resets the fake and routes the window's requests through it, then opens the window and logs
    // in, so every request carries kToken.
    f.fake->reset();
    f.fake->useAsProxy();
    f.openWindow(false);
    QVERIFY(f.access->messageList());
    f.access->logIn(kToken);
}

void MessageCentreTest::cleanup()
{
    // Replies still in flight end with the window.
    f.closeWindow();
    // Undoes the shortened transfer time-out that one test sets, so later tests don't inherit it.
    ServiceWire::setTransferTimeoutMs(0);
}

void MessageCentreTest::waitUntilIdle()
{
    // Idle means the loading flag is off, whether the load ended in rows, a failure or a time-out.
    QTRY_VERIFY_WITH_TIMEOUT(!f.access->isLoadingMessages(), kReplyTimeoutMs);
}

void MessageCentreTest::loadFirstPage(const QByteArray& reply)
{
    // Sets this reply on the messages path, starts a load through the window's own reload and
    // waits for it to end.
    f.fake->setRawReply(kMessagesPath, reply);
    f.access->reloadMessages();
    waitUntilIdle();
}

void MessageCentreTest::openRow(int row)
{
    QListWidget* list = f.access->messageList();
    // Emits the list's own itemClicked signal, as a click would, so the window needn't be shown.
    emit list->itemClicked(list->item(row));
}

void MessageCentreTest::listReplyFillsRowsAndPager_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("totalPages");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("previousEnabled");
    QTest::addColumn<bool>("nextEnabled");

    // Previous is enabled above page 1, and next is enabled below the last page.
    QTest::newRow("first of several") << 1 << 3 << 4 << false << true;
    QTest::newRow("middle") << 2 << 3 << 4 << true << true;
    QTest::newRow("last") << 3 << 3 << 4 << true << false;
    // With no pages both buttons are disabled, and the label reads page 1 of 0.
    QTest::newRow("empty") << 1 << 0 << 0 << false << false;
}

void MessageCentreTest::listReplyFillsRowsAndPager()
{
    QFETCH(int, page);
    QFETCH(int, totalPages);
    QFETCH(int, rows);
    QFETCH(bool, previousEnabled);
    QFETCH(bool, nextEnabled);

    QJsonObject readAsTrue = message(14, true);
    readAsTrue.insert(QStringLiteral("is_read"), true);  // not a number: still unread
    const QList<QJsonObject> all{message(11, true), message(12, false), message(13, true),
                                 readAsTrue};
    // all.mid(0, rows) gives the empty row an empty list.
    loadFirstPage(listReply(page, totalPages, all.mid(0, rows)));

    QListWidget* list = f.access->messageList();
    QCOMPARE(rowIds(list), (QList<int>{11, 12, 13, 14}.mid(0, rows)));
    QCOMPARE(f.access->messagePageLabel()->text(),
             QStringLiteral("第 %1 页 / 共 %2 页").arg(page).arg(totalPages));
    QCOMPARE(f.access->messagePreviousButton()->isEnabled(), previousEnabled);
    QCOMPARE(f.access->messageNextButton()->isEnabled(), nextEnabled);
    // Ids 11 and 13 have is_read 0 and id 14 has true, so only 12 shows as read.
    const QList<bool> unreadShown{true, false, true, true};
    for (int row = 0; row < rows; ++row) {
        QCOMPARE(rowTitle(list, row)->text(), QStringLiteral("消息 %1").arg(11 + row));
        QCOMPARE(rowShowsUnread(list, row), unreadShown.at(row));
        // Every row has the fixed size hint of 290 by 70.
        QCOMPARE(list->item(row)->sizeHint(), QSize(290, 70));
    }

    const QList<QJsonObject> gets = requestsWithMethod(*f.fake, QStringLiteral("GET"));
    QCOMPARE(gets.size(), 1);
    // The first load always asks for page 1, ten per page, type 0, whatever page the reply names.
    QCOMPARE(queryOf(gets.first()), QStringLiteral("action=list&type=0&page=1&page_size=10"));
    QCOMPARE(HttpFakeFixture::header(gets.first(), QStringLiteral("Authorization")),
             QStringLiteral("Bearer ") + kToken);
    // The JSON content type is sent even on a GET without a body.
    QCOMPARE(HttpFakeFixture::header(gets.first(), QStringLiteral("Content-Type")),
             QStringLiteral("application/json"));
}

void MessageCentreTest::failedListReplyKeepsRowsAndTheNextClickSends_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("code as text") << QStringLiteral("text code");
    QTest::newRow("body not JSON") << QStringLiteral("not json");
    QTest::newRow("HTTP error") << QStringLiteral("http 500");
}

void MessageCentreTest::failedListReplyKeepsRowsAndTheNextClickSends()
{
    QFETCH(QString, failure);
    loadFirstPage(listReply(1, 3, unreadMessages({1, 2, 3})));

    const QByteArray secondPage = listReply(2, 3, unreadMessages({21, 22}));
    // One bad reply is set up for the next request: a code given as a string, an HTML body, or an
    // HTTP 500.
    if (failure == QLatin1String("text code"))
        f.fake->queueReply(kMessagesPath,
                           QByteArray(secondPage).replace("\"code\":200", "\"code\":\"200\""));
    else if (failure == QLatin1String("not json"))
        f.fake->queueReply(kMessagesPath, "<html><body>502 Bad Gateway</body></html>");
    else
        f.fake->failNext(1, 500, kMessagesPath);
    // The request after the bad one is answered with page 2.
    f.fake->setRawReply(kMessagesPath, secondPage);

    QVERIFY(f.access->messageNextButton()->isEnabled());
    f.access->messageNextButton()->click();
    // Loading starts at the click: the three rows stay and a loading row is added below them.
    QVERIFY(f.access->isLoadingMessages());
    QCOMPARE(f.access->messageList()->count(), 4);  // the page shown and the loading row under it
    waitUntilIdle();

    // The failure keeps page 1's rows, removes the loading row and leaves the page at 1.
    QCOMPARE(rowIds(f.access->messageList()), (QList<int>{1, 2, 3}));
    QVERIFY(!f.access->loadingRowWidget());
    QCOMPARE(f.access->messagePageLabel()->text(), QStringLiteral("第 1 页 / 共 3 页"));
    QCOMPARE(f.access->messagePage(), 1);

    // The failed load does not block the pager: this click sends again and gets page 2.
    f.access->messageNextButton()->click();
    waitUntilIdle();
    QCOMPARE(rowIds(f.access->messageList()), (QList<int>{21, 22}));
    QCOMPARE(f.access->messagePageLabel()->text(), QStringLiteral("第 2 页 / 共 3 页"));
    const QList<QJsonObject> gets = requestsWithMethod(*f.fake, QStringLiteral("GET"));
    // Three GETs in all: page 1, the failed page 2 and its retry.
    QCOMPARE(gets.size(), 3);
    QCOMPARE(queryOf(gets.at(1)), QStringLiteral("action=list&type=0&page=2&page_size=10"));
    QCOMPARE(queryOf(gets.at(2)), QStringLiteral("action=list&type=0&page=2&page_size=10"));
}

void MessageCentreTest::listThatNeverAnswersEndsThroughTheTimeOut()
{
    loadFirstPage(listReply(1, 2, unreadMessages({1, 2})));
    // The service's time-out shortened so the test does not wait the full 30 s.
    ServiceWire::setTransferTimeoutMs(1000);
    // The next request on the path is never answered, so only the shortened time-out ends the
    // load.
    f.fake->hangNext(1, kMessagesPath);
    f.fake->setRawReply(kMessagesPath, listReply(2, 2, unreadMessages({5})));

    f.access->showNextMessagePage();
    QVERIFY(f.access->isLoadingMessages());
    QVERIFY(f.access->loadingRowWidget());
    // With the 1000 ms time-out the load ends well inside the wait, keeping the rows shown and
    // removing the loading row.
    waitUntilIdle();
    QCOMPARE(rowIds(f.access->messageList()), (QList<int>{1, 2}));
    QVERIFY(!f.access->loadingRowWidget());

    // After the time-out the pager works again, and the next request gets page 2.
    f.access->showNextMessagePage();
    waitUntilIdle();
    QCOMPARE(rowIds(f.access->messageList()), (QList<int>{5}));
}

void MessageCentreTest::quickRepeatedTriggersSendOneRequest()
{
    f.fake->setRawReply(kMessagesPath, listReply(1, 1, unreadMessages({1})));
    // Four triggers while the first load runs: two clicks on the message button, the tab click and
    // a next-page call.
    f.access->messageButton()->click();
    f.access->messageButton()->click();
    f.access->messagesTab()->click();  // its reload runs after the click, while the list loads
    f.access->showNextMessagePage();
    // A single loading row shows that the repeated triggers added neither rows nor loads.
    QCOMPARE(f.access->messageList()->count(), 1);  // one loading row
    // Lets the tab's deferred reload run while the first load is still busy, so the same guard
    // catches it.
    QTest::qWait(0);
    waitUntilIdle();
    QCOMPARE(rowIds(f.access->messageList()), (QList<int>{1}));
    // One GET for all the triggers.
    QCOMPARE(requestsWithMethod(*f.fake, QStringLiteral("GET")).size(), 1);
}

void MessageCentreTest::pagerStopsAtBothEnds()
{
    // Page 1 of 1 puts both directions out of range.
    loadFirstPage(listReply(1, 1, unreadMessages({1})));
    // liveReplies counts replies in flight; an unchanged count after both calls means neither call
    // sent a request.
    const int repliesBefore = f.access->liveReplies();
    f.access->showPreviousMessagePage();
    f.access->showNextMessagePage();
    QVERIFY(!f.access->isLoadingMessages());
    QCOMPARE(f.access->liveReplies(), repliesBefore);
}

void MessageCentreTest::withoutTokenNothingIsSent()
{
    // With an empty token a reload sends nothing, shows no loading row and starts no reply.
    f.access->logIn(QString());
    f.access->reloadMessages();
    QVERIFY(!f.access->isLoadingMessages());
    QCOMPARE(f.access->messageList()->count(), 0);
    QCOMPARE(f.access->liveReplies(), 0);
}

void MessageCentreTest::openingUnreadMessageMarksItReadOnce()
{
    // Message 7 is unread and message 8 is read; the mark-read answer will carry an unread count
    // of 3.
    loadFirstPage(listReply(1, 1, {message(7, true), message(8, false)}));
    QListWidget* list = f.access->messageList();
    f.fake->setRawReply(kMessagesPath, markReadReply(3));

    // The detail is filled at the click, before the mark-read answer; the row turns read only once
    // the answer arrives.
    openRow(0);
    QCOMPARE(f.access->detailTitle()->text(), QStringLiteral("消息 7"));
    QVERIFY(f.access->detailContent()->text().contains(QStringLiteral("第 7 条消息的内容")));
    QTRY_VERIFY_WITH_TIMEOUT(!rowShowsUnread(list, 0), kReplyTimeoutMs);

    const QList<QJsonObject> posts = requestsWithMethod(*f.fake, QStringLiteral("POST"));
    QCOMPARE(posts.size(), 1);
    QCOMPARE(queryOf(posts.first()), QStringLiteral("action=mark_read"));
    // The body is the indented JSON form of an object holding only message_id.
    QCOMPARE(HttpFakeFixture::requestBody(posts.first()),
             QByteArray("{\n    \"message_id\": 7\n}\n"));
    QCOMPARE(HttpFakeFixture::header(posts.first(), QStringLiteral("Authorization")),
             QStringLiteral("Bearer ") + kToken);
    QCOMPARE(HttpFakeFixture::header(posts.first(), QStringLiteral("Content-Type")),
             QStringLiteral("application/json"));

    QVERIFY(!rowTitle(list, 0)->styleSheet().contains(QLatin1String("bold")));
    // The stored object is updated with the number 1 and the read text, not only the row's look.
    QCOMPARE(storedMessage(list, 0).value(QStringLiteral("is_read")).toInt(), 1);
    QCOMPARE(storedMessage(list, 0).value(QStringLiteral("is_read_text")).toString(),
             QStringLiteral("已读"));
    // The badge takes its number from the answer's unread_count.
    QVERIFY(!f.access->badge()->isHidden());
    QCOMPARE(f.access->badge()->text(), QStringLiteral("3"));

    // With no reply left in flight, opening the now-read row and the row read from the start must
    // send nothing.
    QTRY_COMPARE(f.access->liveReplies(), 0);
    openRow(0);  // read now
    openRow(1);  // read from the start
    QCOMPARE(f.access->liveReplies(), 0);
    QCOMPARE(f.access->detailTitle()->text(), QStringLiteral("消息 8"));
}

void MessageCentreTest::failedMarkReadIsTriedAgainOnNextOpening()
{
    loadFirstPage(listReply(1, 1, unreadMessages({4})));
    QListWidget* list = f.access->messageList();
    // The first POST fails with HTTP 500; the one after it gets an answer with an unread count of
    // 0.
    f.fake->setRawReply(kMessagesPath, markReadReply(0));
    f.fake->failNext(1, 500, kMessagesPath);

    openRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(f.access->liveReplies(), 0, kReplyTimeoutMs);
    // After the failure the row still looks unread, and its stored object is still unread.
    QVERIFY(rowShowsUnread(list, 0));
    QVERIFY(isUnreadMessage(storedMessage(list, 0)));

    // Opening the row again sends a second mark-read, which succeeds.
    openRow(0);
    QTRY_VERIFY_WITH_TIMEOUT(!rowShowsUnread(list, 0), kReplyTimeoutMs);
    QCOMPARE(requestsWithMethod(*f.fake, QStringLiteral("POST")).size(), 2);
    // An unread count of 0 hides the badge.
    QVERIFY(f.access->badge()->isHidden());
}

void MessageCentreTest::markReadAfterAPageChangeFindsItsRowById_data()
{
    QTest::addColumn<QList<int>>("nextPage");
    // Id 2 is absent from the next page, so no row may change.
    QTest::newRow("gone") << QList<int>{11, 12, 13, 14};
    // Messages that arrived meanwhile push the opened one onto the next page, at another
    // place than the row that was opened.
    QTest::newRow("first on the next page") << QList<int>{2, 11, 12, 13};
    QTest::newRow("last on the next page") << QList<int>{11, 12, 13, 2};
}

// The mark-read answer comes late: the next page replaces every row before it arrives.
// Only a row carrying the marked id changes, wherever it now stands; every other row stays
// unread, so a write through the row that was opened would show.
void MessageCentreTest::markReadAfterAPageChangeFindsItsRowById()
{
    QFETCH(QList<int>, nextPage);
    constexpr int kOpenedId = 2;
    // Page 1 of 2; the opened id 2 stands in row 1.
    loadFirstPage(listReply(1, 2, unreadMessages({1, kOpenedId, 3})));
    // The next answer on the path comes 5 s late, so the mark-read is still open when the page
    // changes.
    f.fake->stallNext(1, kLateAnswerMs, kMessagesPath);
    openRow(1);
    // Waiting for the POST to be recorded makes sure the stalled request is the mark-read and not
    // the next GET.
    QTRY_COMPARE_WITH_TIMEOUT(requestsWithMethod(*f.fake, QStringLiteral("POST")).size(), 1,
                              kReplyTimeoutMs);
    // The next page carries an unread count of 5, which the badge shows only once the late answer
    // has arrived.
    f.fake->setRawReply(kMessagesPath, listReply(2, 2, unreadMessages(nextPage), 5));

    f.access->showNextMessagePage();
    waitUntilIdle();
    QListWidget* list = f.access->messageList();
    QCOMPARE(rowIds(list), nextPage);
    QVERIFY(f.access->badge()->isHidden());  // the mark-read answer has not come yet
    for (int row = 0; row < list->count(); ++row)
        QVERIFY2(rowShowsUnread(list, row), qPrintable(QString::number(row)));

    QTRY_COMPARE_WITH_TIMEOUT(f.access->badge()->text(), QStringLiteral("5"), kReplyTimeoutMs);
    QVERIFY(!f.access->badge()->isHidden());
    QCOMPARE(rowIds(list), nextPage);
    for (int row = 0; row < list->count(); ++row) {
        // A row is marked only when it carries id 2, whatever row it now stands in; on the page
        // where id 2 is gone, no row is marked.
        const bool marked = nextPage.at(row) == kOpenedId;
        QVERIFY2(rowShowsUnread(list, row) != marked, qPrintable(QString::number(row)));
        QCOMPARE(isUnreadMessage(storedMessage(list, row)), !marked);
    }
    // The late answer caused no second mark-read.
    QCOMPARE(requestsWithMethod(*f.fake, QStringLiteral("POST")).size(), 1);
}

void MessageCentreTest::markReadFindsItsRowAfterAReload()
{
    loadFirstPage(listReply(1, 1, unreadMessages({1, 2, 3})));
    // As in the page-change test, the mark-read answer comes 5 s late.
    f.fake->stallNext(1, kLateAnswerMs, kMessagesPath);
    openRow(1);
    QTRY_COMPARE_WITH_TIMEOUT(requestsWithMethod(*f.fake, QStringLiteral("POST")).size(), 1,
                              kReplyTimeoutMs);
    // The reload answers with the same three unread messages and an unread count of 2.
    f.fake->setRawReply(kMessagesPath, listReply(1, 1, unreadMessages({1, 2, 3}), 2));

    f.access->reloadMessages();
    waitUntilIdle();
    QVERIFY(rowShowsUnread(f.access->messageList(), 1));  // the reload still shows it unread

    // The late answer finds id 2 among the rebuilt rows and marks only that row.
    QTRY_VERIFY_WITH_TIMEOUT(!rowShowsUnread(f.access->messageList(), 1), kReplyTimeoutMs);
    QVERIFY(rowShowsUnread(f.access->messageList(), 0));
    QVERIFY(rowShowsUnread(f.access->messageList(), 2));
    QCOMPARE(f.access->badge()->text(), QStringLiteral("2"));
}

// Two rows of one id (a service listing a message twice): the row opened is the one shown as
// read, not the first of that id.
void MessageCentreTest::markReadMarksTheOpenedRowOfADuplicateId()
{
    // Two rows of id 5, told apart by title, followed by id 6.
    loadFirstPage(listReply(1, 1, {message(5, true, QStringLiteral("第一份")),
                                   message(5, true, QStringLiteral("第二份")), message(6, true)}));
    QListWidget* list = f.access->messageList();
    f.fake->setRawReply(kMessagesPath, markReadReply(1));
    // Opens the second copy.
    openRow(1);
    QTRY_VERIFY_WITH_TIMEOUT(!rowShowsUnread(list, 1), kReplyTimeoutMs);
    QVERIFY(rowShowsUnread(list, 0));
    QVERIFY(isUnreadMessage(storedMessage(list, 0)));
    QVERIFY(!isUnreadMessage(storedMessage(list, 1)));
    QVERIFY(rowShowsUnread(list, 2));
}

void MessageCentreTest::onlyIdsTheServiceGaveAreMarkedRead_data()
{
    QTest::addColumn<QByteArray>("id");  // as written in the reply; empty: missing
    QTest::addColumn<int>("sent");       // the message_id sent; 0: nothing sent
    // The accepted ids, including the largest 32-bit int.
    QTest::newRow("12") << QByteArray("12") << 12;
    QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
    // Rejected literals: fractions, a number beyond the int range, strings, null, a negative
    // number and zero.
    for (const char* id : {"22.5", "3000000000", "\"12\"", "null", "12.5", "\"abc\"", "-5", "0"})
        QTest::newRow(id) << QByteArray(id) << 0;
    QTest::newRow("missing") << QByteArray() << 0;
}

// An id that is no whole number from 1 to 2^31-1 is no id: opening the message marks
// nothing (not 22 for 22.5, not a wrapped number for 3000000000) and the row says why.
void MessageCentreTest::onlyIdsTheServiceGaveAreMarkedRead()
{
    QFETCH(QByteArray, id);
    QFETCH(int, sent);
    QJsonObject odd = message(1, true);
    odd.remove(QStringLiteral("id"));
    // Parsing the literal inside an array keeps its JSON type exactly as written; an empty literal
    // leaves the key out.
    if (!id.isEmpty())
        odd.insert(QStringLiteral("id"), QJsonDocument::fromJson("[" + id + "]").array().at(0));
    loadFirstPage(listReply(1, 1, {odd}));
    QListWidget* list = f.access->messageList();
    f.fake->setRawReply(kMessagesPath, markReadReply(0));

    openRow(0);
    // The detail opens whatever the id.
    QCOMPARE(f.access->detailTitle()->text(), QStringLiteral("消息 1"));
    // Waiting until no reply is in flight gives a wrongly sent mark-read time to be recorded.
    QTRY_COMPARE_WITH_TIMEOUT(f.access->liveReplies(), 0, kReplyTimeoutMs);
    const QList<QJsonObject> posts = requestsWithMethod(*f.fake, QStringLiteral("POST"));
    QCOMPARE(posts.size(), sent ? 1 : 0);
    if (sent) {
        // An accepted id is sent as the same whole number.
        QCOMPARE(HttpFakeFixture::requestBody(posts.first()),
                 QStringLiteral("{\n    \"message_id\": %1\n}\n").arg(sent).toUtf8());
        QVERIFY(!rowShowsUnread(list, 0));
        return;
    }
    QVERIFY(rowShowsUnread(list, 0));
    // A rejected id leaves the row unread, and the row's tooltip carries the explanation.
    QVERIFY(list->itemWidget(list->item(0))->toolTip().contains(QStringLiteral("有效ID")));
}

// Pages count from 1: after a reply naming page -5 of 3 the pager stands on page 1 and its
// next page is 2.
void MessageCentreTest::pagesBelowOneAreTheFirstPage()
{
    // A reply naming page -5 of 3.
    loadFirstPage(listReply(-5, 3, unreadMessages({1, 2})));
    QCOMPARE(f.access->messagePage(), 1);
    QCOMPARE(f.access->messagePageLabel()->text(), QStringLiteral("第 1 页 / 共 3 页"));
    QVERIFY(!f.access->messagePreviousButton()->isEnabled());
    f.fake->setRawReply(kMessagesPath, listReply(2, 3, unreadMessages({3})));
    f.access->messageNextButton()->click();
    waitUntilIdle();
    const QList<QJsonObject> gets = requestsWithMethod(*f.fake, QStringLiteral("GET"));
    QCOMPARE(gets.size(), 2);
    // The next click asks for page 2.
    QCOMPARE(queryOf(gets.last()), QStringLiteral("action=list&type=0&page=2&page_size=10"));
}

void MessageCentreTest::longListsShowOnePageWithoutStandingStill_data()
{
    QTest::addColumn<int>("sent");
    QTest::newRow("2000") << 2000;
    QTest::newRow("10000") << 10000;
}

// A page is ten messages, however many the service sends: the first ten are shown, the rest
// logged and dropped, and the window never stands still filling the list.
void MessageCentreTest::longListsShowOnePageWithoutStandingStill()
{
    QFETCH(int, sent);
    QList<QJsonObject> messages;
    // Odd ids are unread and even ids are read.
    for (int id = 1; id <= sent; ++id)
        messages.append(message(id, id % 2 == 1));
    f.fake->setRawReply(kMessagesPath, listReply(1, 1, messages));
    // The window is shown, sized and on the messages page, so filling the list also lays out and
    // paints rows.
    f.window->resize(1200, 800);
    f.window->show();
    f.access->pages()->setCurrentWidget(f.access->personalCentre());
    f.access->centreStack()->setCurrentIndex(2);
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));

    // watch measures the window's stalls while it lives; the longest one must stay under 2 s.
    const GuiStandstill watch;
    f.access->reloadMessages();
    // Allows up to 60 s for the large reply; only the stall bound measures speed.
    QTRY_VERIFY_WITH_TIMEOUT(!f.access->isLoadingMessages(), 60000);
    // Only the first ten ids become rows.
    QCOMPARE(rowIds(f.access->messageList()), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    QTest::qWait(100);  // a paint of the filled list
    QVERIFY2(watch.longestMs() < 2000, qPrintable(watch.report()));
}

void MessageCentreTest::textsFromTheServiceAreNotReadAsMarkup()
{
    QJsonObject marked = message(3, false, QStringLiteral("<b>重要</b> & 通知"));
    marked.insert(QStringLiteral("type_text"), QStringLiteral("<i>系统</i>"));
    marked.insert(QStringLiteral("content"), QStringLiteral("第一行\n<b>第二行</b>"));
    loadFirstPage(listReply(1, 1, {marked}));

    QLabel* listTitle = rowTitle(f.access->messageList(), 0);
    // The row title shows the service's text with its markup as literal characters.
    QCOMPARE(listTitle->textFormat(), Qt::PlainText);
    QCOMPARE(listTitle->text(), QStringLiteral("<b>重要</b> & 通知"));

    openRow(0);
    QCOMPARE(f.access->detailTitle()->textFormat(), Qt::PlainText);
    QCOMPARE(f.access->detailTitle()->text(), QStringLiteral("<b>重要</b> & 通知"));
    // The detail content is rich text: the type text is escaped, while the content keeps its
    // markup and its line break becomes <br/>.
    QCOMPARE(f.access->detailContent()->textFormat(), Qt::RichText);
    const QString shown = f.access->detailContent()->text();
    QVERIFY2(shown.contains(QStringLiteral("&lt;i&gt;系统&lt;/i&gt;")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("第一行<br/><b>第二行</b>")), qPrintable(shown));
}

// The content is the service's markup and is rendered as such, but what it names is never
// read: an <img> of a FIFO would freeze the window when the message is opened, and a local
// picture (as an image, a background or an imported style sheet) would be drawn.
void MessageCentreTest::contentNamingLocalFilesOpensAtOnceAndDrawsThemNot()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // A named pipe and a red 60 by 40 PNG in a temporary folder, both named by the content below.
    const QString fifo = work.filePath(QStringLiteral("named-pipe"));
    const QString picture = work.filePath(QStringLiteral("local-red.png"));
    QVERIFY(fixtures::makeFifo(fifo));
    QVERIFY(fixtures::writeBytes(picture, pngBytes(60, 40, Qt::red)));
    // Names the pipe through @import and <img>, and the picture through <img> by path and by file
    // URL, a CSS background and a table background.
    const QString content =
        QStringLiteral("<style>@import url(%1);</style><img src=\"%1\"/>第一行\n"
                       "<img src=\"%2\" width=\"60\" height=\"40\"/>"
                       "<img src=\"file://%2\" width=\"60\" height=\"40\"/>\n"
                       "<div style=\"background-image: url(%2)\">背景</div>"
                       "<table background=\"%2\" width=\"200\"><tr><td>格子</td></tr></table>")
            .arg(fifo, picture);
    QJsonObject hostile = message(6, false, QStringLiteral("本地文件"));
    hostile.insert(QStringLiteral("content"), content);
    loadFirstPage(listReply(1, 1, {hostile}));
    f.window->resize(1200, 800);
    f.window->show();
    f.access->pages()->setCurrentWidget(f.access->personalCentre());
    f.access->centreStack()->setCurrentIndex(2);

    // A FIFO opened would hold the window until its release: the bound lies below that.
    const fixtures::PipeRelease unblocker(fifo, 3000, fixtures::PipeRelease::Repeat::Always);
    QElapsedTimer clock;
    clock.start();
    openRow(0);
    QLabel* shown = f.access->detailContent();
    // Grabbing the label renders it, so any file it read would be read here, inside the timed
    // span.
    const QImage drawn = shown->grab().toImage();
    // The bound is 2.5 s, below the 3 s at which the pipe would be released.
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));

    // Markup, escaping and line breaks as before: the content's own markup, "\n" as <br/>.
    QCOMPARE(shown->textFormat(), Qt::RichText);
    QString expected = content;
    expected.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    QVERIFY2(shown->text().contains(expected), qPrintable(shown->text()));
    // Counts strongly red pixels in the grab; any such pixel would mean the picture was drawn.
    int red = 0;
    int dark = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb pixel = drawn.pixel(x, y);
            red += qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80 ? 1 : 0;
            dark += qGray(pixel) < 128 ? 1 : 0;
        }
    }
    QCOMPARE(red, 0);
    QVERIFY(dark > 0);  // the text itself is drawn
    // The pipe is still a FIFO at the end.
    QVERIFY(fixtures::isFifo(fifo));
}

void MessageCentreTest::badgeFollowsTheUnreadCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");  // empty: hidden
    // Zero and negative counts hide the badge.
    QTest::newRow("0") << 0 << QString();
    QTest::newRow("-1") << -1 << QString();
    QTest::newRow("7") << 7 << QStringLiteral("7");
    QTest::newRow("99") << 99 << QStringLiteral("99");
    // Counts above 99 show as 99+.
    QTest::newRow("100") << 100 << QStringLiteral("99+");
}

void MessageCentreTest::badgeFollowsTheUnreadCount()
{
    QFETCH(int, count);
    QFETCH(QString, text);

    QLabel* badge = f.access->badge();
    f.access->setBadge(12);  // shown before, so hiding is seen
    f.access->setBadge(count);
    // The count is kept as given, even -1.
    QCOMPARE(f.access->unreadCount(), count);
    if (text.isEmpty()) {
        QVERIFY(badge->isHidden());
        return;
    }
    QVERIFY(!badge->isHidden());
    QCOMPARE(badge->text(), text);
    // The width is the text's width plus 8, at least 18, and the height is 18; one digit gives 18,
    // while 99+ is wider.
    const int expectedWidth = qMax(18, badge->fontMetrics().horizontalAdvance(text) + 8);
    QCOMPARE(badge->size(), QSize(expectedWidth, 18));
    // The right edge stays at x 42, so a wider badge grows leftward: a badge 18 wide stands at x
    // 24.
    QCOMPARE(badge->pos(), QPoint(42 - expectedWidth, 2));
    QCOMPARE(badge->font().pixelSize(), 10);
    QVERIFY(badge->font().bold());
    // The 99+ text is wide enough to go past the 18-pixel minimum.
    if (count == 100)
        QVERIFY(expectedWidth > 18);
}

// For looking at the tab (ScreenCapture.h): a page of messages, one of them open.
void MessageCentreTest::messageTabScreenshot()
{
    // Runs only when a screenshot folder is configured.
    if (screenshotFolder().isEmpty())
        QSKIP("VEXTORA_SCREENSHOT_DIR is not set");
    f.window->show();
    // Placed at the screen's corner for the capture.
    f.window->move(0, 0);
    f.access->refreshAccountDisplay();
    QJsonObject maintenance = message(101, true, QStringLiteral("系统维护通知"));
    maintenance.insert(
        QStringLiteral("content"),
        QStringLiteral(
            "尊敬的用户：\n本周六 02:00-04:00 服务器维护，期间<b>上传记录</b>可能延迟。\n"
            "感谢您的理解与支持！"));
    QJsonObject release = message(102, true, QStringLiteral("新版本 1.1.1 已发布"));
    release.insert(QStringLiteral("type_text"), QStringLiteral("版本更新"));
    const QList<QJsonObject> page{maintenance, release,
                                  message(103, false, QStringLiteral("欢迎使用 Halvane")),
                                  message(104, false, QStringLiteral("<b>标签</b> 按原样显示"))};
    f.fake->setRawReply(kMessagesPath, listReply(1, 2, page));
    f.access->messageButton()->click();
    waitUntilIdle();
    // Opens the first message and waits until its row reads as read, so the picture shows the
    // detail pane and the read row.
    f.fake->setRawReply(kMessagesPath, markReadReply(1));
    openRow(0);
    QTRY_VERIFY_WITH_TIMEOUT(!rowShowsUnread(f.access->messageList(), 0), kReplyTimeoutMs);
    QVERIFY(captureScreen(QStringLiteral("messages.png")));
}

// Builds the test program's main for this class.
VEXTORA_WIDGETS_TEST_MAIN(MessageCentreTest)
#include "tst_messagecentre.moc"
