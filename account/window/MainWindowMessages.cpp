// The message centre of the personal centre: the paged list, the detail pane, marking a
// message read on the service and the unread badge on the title bar's envelope button.
// Failures of these background requests go to the log only.

#include "ui/MainWindow.h"

#include "account/MessageWire.h"
#include "account/MessageRichText.h"
#include "account/window/MessageIconPixmap.h"
#include "account/window/ResourceFreeRichText.h"
#include "account/window/ServiceText.h"
#include "core/LogCategories.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The id role holds the service's record id for message rows, and the loading marker string for
// the loading row.
constexpr int kMessageIdRole = Qt::UserRole;
// Each row keeps the whole message object, so the detail pane and the read update work without
// another request.
constexpr int kMessageObjectRole = Qt::UserRole + 1;
// A number no other row of the window's life carries, so a mark-read answer finds the row
// that was opened, also among rows of one id, and never a newer row at the same address.
constexpr int kMessageRowSerialRole = Qt::UserRole + 2;
// isLoadingRow compares the id role's string form with this marker to tell the loading row from
// message rows.
const char* const kLoadingRowMarker = "loading";

// showRowAsRead finds the title and the dot inside a row widget by these object names.
const QString kRowTitleName = QStringLiteral("messageItemTitleLabel");
const QString kUnreadDotName = QStringLiteral("messageItemUnreadDot");
const QString kUnreadTitleStyle = QStringLiteral(
    "font-size: 15px; color: #1f2937; background-color: white; border: none; font-weight: bold;");
const QString kReadTitleStyle =
    QStringLiteral("font-size: 15px; color: #1f2937; background-color: white; border: none;");
// After a successful mark-read the title takes the slightly smaller, normal-weight style.
const QString kMarkedReadTitleStyle =
    QStringLiteral("font-size: 14px; color: #1f2937; background-color: white; border: none;");

qulonglong nextMessageRowSerial()
{
    // One static counter is shared by all rows. It is incremented before it is returned, so the
    // first serial is 1 and 0 is never handed out.
    static qulonglong serial = 0;
    return ++serial;
}

bool isLoadingRow(const QListWidgetItem* item)
{
    return item->data(kMessageIdRole).toString() == QLatin1String(kLoadingRowMarker);
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The text is set through ServiceText::show, not through the QLabel constructor.
    ServiceText::show(label, text);
    return label;
}

QWidget* createMessageRowWidget(const QJsonObject& message, QWidget* parent)
{
    // The unread state decides both the bold title style and whether the row gets a red dot.
    const bool unread = isUnreadMessage(message);
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("messageItemWidget"));
    // This matches the 70-pixel height that displayMessageList gives each item's size hint.
    row->setFixedHeight(70);
    row->setStyleSheet(
        QStringLiteral("QWidget#messageItemWidget { background-color: transparent; }"
                       "QWidget#messageItemWidget:selected { background-color: #dbeafe; }"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(15, 12, 15, 12);
    layout->setSpacing(15);

    auto* icon = new QLabel(row);
    icon->setFixedSize(28, 28);
    icon->setPixmap(createMessageIconPixmap());
    layout->addWidget(icon);

    auto* textColumn = new QWidget(row);
    textColumn->setFixedHeight(46);
    textColumn->setStyleSheet(QStringLiteral("background-color: white; border: none;"));
    auto* textLayout = new QVBoxLayout(textColumn);
    textLayout->setContentsMargins(0, 2, 0, 2);
    textLayout->setSpacing(6);
    QLabel* title = plainLabel(message.value(QStringLiteral("title")).toString(), textColumn);
    title->setObjectName(kRowTitleName);
    title->setFixedHeight(22);
    title->setStyleSheet(unread ? kUnreadTitleStyle : kReadTitleStyle);
    textLayout->addWidget(title);
    QLabel* time = plainLabel(message.value(QStringLiteral("created_at")).toString(), textColumn);
    time->setFixedHeight(18);
    time->setStyleSheet(
        QStringLiteral("font-size: 12px; color: #6b7280; background-color: white; border: none;"));
    textLayout->addWidget(time);
    layout->addWidget(textColumn, 1);

    // Only unread rows get a dot, so for a row created as read showRowAsRead finds no dot and only
    // restyles the title.
    if (unread) {
        auto* dot = new QLabel(row);
        dot->setObjectName(kUnreadDotName);
        dot->setFixedSize(10, 10);
        dot->setStyleSheet(QStringLiteral("background-color: #ef4444; border-radius: 5px;"));
        layout->addWidget(dot);
    }
    return row;
}

// The row shown as read: normal-weight title, no unread dot.
void showRowAsRead(QWidget* row)
{
    if (!row)
        return;
    if (auto* title = row->findChild<QLabel*>(kRowTitleName))
        title->setStyleSheet(kMarkedReadTitleStyle);
    if (auto* dot = row->findChild<QLabel*>(kUnreadDotName))
        dot->hide();
}

}  // namespace

void MainWindow::reloadMessageList()
{
    // A reload passes neither loadMore nor a page, so the paging counters are reset and page 1 is
    // requested.
    fetchMessageList(false, 0);
}

void MainWindow::fetchMessageList(bool loadMore, int specificPage)
{
    qCDebug(lcNetwork) << "fetchMessageList调用: loadMore=" << loadMore
                       << "specificPage=" << specificPage;
    if (authToken.isEmpty()) {
        qCWarning(lcNetwork) << "无法获取消息列表：令牌为空";
        return;
    }
    if (!networkManager) {
        qCWarning(lcNetwork) << "无法获取消息列表：网络管理器未初始化";
        return;
    }
    // Only one list request runs at a time; the reply handler clears this flag however the request
    // ends.
    if (isLoadingMessages) {
        qCDebug(lcNetwork) << "消息列表正在加载中，跳过重复请求";
        return;
    }
    qCDebug(lcNetwork) << "fetchMessageList: 开始设置加载状态";
    isLoadingMessages = true;
    qCDebug(lcNetwork) << "fetchMessageList: 调用showLoadingWidget";
    // The loading row is appended at the end of the list; the reply handler removes it.
    showLoadingWidget(true);

    qCDebug(lcNetwork) << "fetchMessageList: 计算页码";
    // An explicit page wins, then the next page for loadMore, otherwise page 1 with the counters
    // zeroed. With the current page at 3, loadMore alone asks for page 4, and the previous button
    // asks for page 2.
    int page = 1;
    if (specificPage > 0) {
        page = specificPage;
    } else if (loadMore) {
        page = messageCurrentPage + 1;
    } else {
        messageCurrentPage = 0;
        messageTotalPages = 0;
        messageTotalCount = 0;
    }
    qCDebug(lcNetwork) << "fetchMessageList: 目标页码=" << page;

    qCDebug(lcNetwork) << "fetchMessageList: 构建URL";
    const QNetworkRequest request = MessageWire::listRequest(authToken, page);
    qCDebug(lcNetwork) << "fetchMessageList: URL=" << request.url().toString();
    qCDebug(lcNetwork) << "fetchMessageList: 发送网络请求";
    QNetworkReply* reply = networkManager->get(request);
    connect(reply, &QNetworkReply::finished, this, &MainWindow::onMessageListReplyFinished);
    qCDebug(lcNetwork) << "fetchMessageList: 请求已发送";
}

void MainWindow::showPreviousMessagePage()
{
    qCDebug(lcNetwork) << "上一页按钮点击, 当前页=" << messageCurrentPage;
    // Before the first load the current page is 0, so neither paging button sends anything.
    if (messageCurrentPage > 1)
        fetchMessageList(true, messageCurrentPage - 1);
}

void MainWindow::showNextMessagePage()
{
    qCDebug(lcNetwork) << "下一页按钮点击, 当前页=" << messageCurrentPage
                       << "总页数=" << messageTotalPages;
    if (messageCurrentPage < messageTotalPages)
        fetchMessageList(true, messageCurrentPage + 1);
}

void MainWindow::onMessageListReplyFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    // Every way a request ends, the time-out included, comes through here: the list is
    // usable again and the loading row goes.
    isLoadingMessages = false;
    showLoadingWidget(false);

    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcNetwork) << "获取消息列表失败:" << reply->errorString();
        return;
    }
    const QByteArray body = reply->readAll();
    qCDebug(lcNetwork) << "消息列表API返回JSON:" << ServiceWire::logExcerpt(body);
    const MessageReply parsed = MessageReply::parse(body, QStringLiteral("获取消息列表失败"));
    if (parsed.outcome == MessageReply::Outcome::NotJson) {
        qCWarning(lcNetwork) << "解析消息列表JSON失败:" << parsed.failureText;
        return;
    }
    if (!parsed.succeeded()) {
        qCWarning(lcNetwork) << "获取消息列表失败:" << parsed.failureText;
        return;
    }
    MessageListPage page = MessageListPage::fromData(parsed.data);
    // If a page comes back with more rows than kPageSize, only the first kPageSize rows are kept.
    if (page.list.size() > MessageWire::kPageSize) {
        qCWarning(lcNetwork) << "消息列表返回的消息超出每页条数:" << page.list.size()
                             << "条，只显示前" << MessageWire::kPageSize << "条，其余已忽略";
        QJsonArray shown;
        for (int i = 0; i < MessageWire::kPageSize; ++i)
            shown.append(page.list.at(i));
        page.list = shown;
    }
    // The paging state is taken from the service's answer, not from the page that was requested.
    messageCurrentPage = page.page;
    messageTotalPages = page.totalPages;
    messageTotalCount = page.totalCount;
    qCDebug(lcNetwork) << "消息列表加载完成: 第" << messageCurrentPage << "页, 共"
                       << messageTotalPages << "页, 总数:" << messageTotalCount;
    // Each page replaces the list instead of appending to it, and then the paging controls follow
    // the new numbers.
    displayMessageList(page.list, false);
    updateMessagePageControls();
}

void MainWindow::displayMessageList(const QJsonArray& list, bool append)
{
    if (!messageListWidget) {
        qCWarning(lcNetwork) << "无法显示消息列表：列表控件未初始化";
        return;
    }
    qCDebug(lcNetwork) << "displayMessageList: append=" << append << "消息数量=" << list.size();
    if (!append) {
        qCDebug(lcNetwork) << "清空消息列表，当前条目数=" << messageListWidget->count();
        messageListWidget->clear();
    }
    for (const QJsonValue& value : list) {
        const QJsonObject message = value.toObject();
        auto* item = new QListWidgetItem();
        item->setData(kMessageIdRole, ServiceWire::recordId(message, "id"));
        // Every row gets a fresh serial, even when the same message reappears after a reload or a
        // page change.
        item->setData(kMessageRowSerialRole, nextMessageRowSerial());
        item->setData(kMessageObjectRole, QVariant::fromValue(message));
        item->setSizeHint(QSize(290, 70));
        messageListWidget->addItem(item);
        messageListWidget->setItemWidget(item, createMessageRowWidget(message, messageListWidget));
    }
}

void MainWindow::showMessageDetail(QListWidgetItem* item)
{
    // The loading row and a null item show nothing.
    if (!item || isLoadingRow(item))
        return;
    const QJsonObject message = item->data(kMessageObjectRole).toJsonObject();
    if (messageDetailTitleLabel) {
        ServiceText::show(messageDetailTitleLabel,
                          message.value(QStringLiteral("title")).toString());
    }
    if (messageDetailContentLabel) {
        ResourceFreeRichText::show(
            messageDetailContentLabel,
            messageDetailRichText(
                ServiceText::shortened(message.value(QStringLiteral("type_text")).toString()),
                ServiceText::shortened(message.value(QStringLiteral("created_at")).toString()),
                ServiceText::shortenedMarkup(message.value(QStringLiteral("content")).toString())));
    }
    // Only unread messages send a mark-read request.
    if (!isUnreadMessage(message))
        return;
    // A missing or non-numeric id converts to 0 and is caught by the next check.
    const int messageId = item->data(kMessageIdRole).toInt();
    if (messageId <= 0) {
        // Such an id could only mark another message, or none: nothing is sent.
        qCWarning(lcNetwork) << "无法标记消息已读：服务器没有给出这条消息的有效ID";
        if (QWidget* row = messageListWidget->itemWidget(item))
            row->setToolTip(QStringLiteral("服务器没有给出这条消息的有效ID，无法标记为已读"));
        return;
    }
    markMessageRead(messageId, item->data(kMessageRowSerialRole).toULongLong());
}

void MainWindow::markMessageRead(int messageId, qulonglong rowSerial)
{
    if (authToken.isEmpty()) {
        qCWarning(lcNetwork) << "无法标记消息已读：令牌为空";
        return;
    }
    if (!networkManager) {
        qCWarning(lcNetwork) << "无法标记消息已读：网络管理器未初始化";
        return;
    }
    const ServicePost post = MessageWire::markReadPost(authToken, messageId);
    QNetworkReply* reply = networkManager->post(post.request, post.body);
    // The reply carries the message id and the opened row's serial, not the row itself:
    // paging or reloading may replace every row before the answer arrives.
    connect(reply, &QNetworkReply::finished, this, [this, reply, messageId, rowSerial] {
        onMarkMessageReadFinished(reply, messageId, rowSerial);
    });
}

void MainWindow::onMarkMessageReadFinished(QNetworkReply* reply, int messageId,
                                           qulonglong rowSerial)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcNetwork) << "标记消息已读失败:" << reply->errorString();
        return;
    }
    const MessageReply parsed =
        MessageReply::parse(reply->readAll(), QStringLiteral("标记消息已读失败"));
    if (parsed.outcome == MessageReply::Outcome::NotJson) {
        qCWarning(lcNetwork) << "解析标记消息已读JSON失败:" << parsed.failureText;
        return;
    }
    if (!parsed.succeeded()) {
        qCWarning(lcNetwork) << "标记消息已读失败:" << parsed.failureText;
        return;
    }
    qCDebug(lcNetwork) << "标记消息已读成功";
    // The badge changes only when the answer carries unread_count; otherwise it keeps its old
    // number.
    if (parsed.data.contains(QStringLiteral("unread_count"))) {
        const int unreadCount = messageInt(parsed.data, "unread_count");
        qCDebug(lcNetwork) << "更新未读消息数量:" << unreadCount;
        updateMessageBadge(unreadCount);
    }
    QListWidgetItem* item = messageRowItem(messageId, rowSerial);
    if (!item)
        return;  // the row went with a page change; the next load shows it as read
    // The stored object is replaced with markedAsRead's copy, so the next opening of this row
    // reads that copy.
    item->setData(kMessageObjectRole,
                  QVariant::fromValue(markedAsRead(item->data(kMessageObjectRole).toJsonObject())));
    showRowAsRead(messageListWidget->itemWidget(item));
}

QListWidgetItem* MainWindow::messageRowItem(int messageId, qulonglong rowSerial) const
{
    if (!messageListWidget)
        return nullptr;
    // A row with the matching serial wins. Otherwise the first row with the same id is used: after
    // a reload the opened row's serial is gone, but message 7 may sit on a new row, and that row
    // is found by its id.
    QListWidgetItem* sameId = nullptr;
    for (int row = 0; row < messageListWidget->count(); ++row) {
        QListWidgetItem* item = messageListWidget->item(row);
        // The loading row is skipped because its id role holds the marker string, not a message
        // id.
        if (isLoadingRow(item))
            continue;
        if (item->data(kMessageRowSerialRole).toULongLong() == rowSerial)
            return item;
        if (!sameId && item->data(kMessageIdRole).toInt() == messageId)
            sameId = item;
    }
    return sameId;
}

void MainWindow::updateMessageBadge(int count)
{
    // The count is stored even when the badge widget does not exist.
    unreadMessageCount = count;
    if (!messageBadge)
        return;
    // Zero and negative counts hide the badge.
    if (count < 1) {
        messageBadge->hide();
        return;
    }
    // Counts above 99 are capped in the text, so 150 shows as "99+".
    const QString text = count > 99 ? QStringLiteral("99+") : QString::number(count);
    messageBadge->setStyleSheet(QStringLiteral(
        "QLabel#messageBadge { background-color: #ef4444; color: white; border-radius: 9px; "
        "font-size: 10px; font-weight: bold; }"));
    messageBadge->setText(text);
    messageBadge->ensurePolished();
    // The width is the text's advance plus 8, but never less than 18. A single digit keeps the
    // badge an 18 by 18 circle with its 9-pixel radius, and a wider text makes a pill.
    const int width = qMax(18, messageBadge->fontMetrics().horizontalAdvance(text) + 8);
    messageBadge->setFixedSize(width, 18);
    // The button sits at the container's origin, so its coordinates are the container's.
    messageBadge->move(42 - width, 2);
    messageBadge->show();
    messageBadge->raise();
}

void MainWindow::showLoadingWidget(bool show)
{
    if (!messageListWidget)
        return;
    if (!show) {
        // The search runs from the end because the loading row is appended last, and only the
        // first loading row found is removed.
        for (int row = messageListWidget->count() - 1; row >= 0; --row) {
            if (isLoadingRow(messageListWidget->item(row))) {
                // takeItem hands the item to the caller without deleting it, so it is deleted
                // here.
                delete messageListWidget->takeItem(row);
                break;
            }
        }
        loadingRowWidget = nullptr;
        return;
    }
    // The widget has no parent until setItemWidget places it in the list.
    loadingRowWidget = new QWidget();
    loadingRowWidget->setObjectName(QStringLiteral("messageLoadingWidget"));
    loadingRowWidget->setFixedHeight(50);
    loadingRowWidget->setStyleSheet(QStringLiteral("background-color: #f9fafb;"));
    auto* layout = new QHBoxLayout(loadingRowWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addStretch();
    auto* label = new QLabel(QStringLiteral("加载中..."), loadingRowWidget);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #6b7280; font-size: 13px;"));
    layout->addWidget(label);
    layout->addStretch();

    auto* item = new QListWidgetItem();
    item->setData(kMessageIdRole, QString::fromLatin1(kLoadingRowMarker));
    // With no flags the loading row cannot be selected or enabled, and showMessageDetail ignores
    // it as well.
    item->setFlags(Qt::NoItemFlags);
    item->setSizeHint(QSize(290, 50));
    messageListWidget->addItem(item);
    messageListWidget->setItemWidget(item, loadingRowWidget);
}

void MainWindow::updateMessagePageControls()
{
    if (messagePageLabel)
        messagePageLabel->setText(
            QStringLiteral("第 %1 页 / 共 %2 页").arg(messageCurrentPage).arg(messageTotalPages));
    if (messagePrevButton)
        messagePrevButton->setEnabled(messageCurrentPage > 1);
    if (messageNextButton)
        messageNextButton->setEnabled(messageCurrentPage < messageTotalPages);
}
