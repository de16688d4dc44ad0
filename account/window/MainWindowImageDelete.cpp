// Deleting image records from the account's list: one row at once, or the checked (else
// selected) rows after a question. On success the page is reloaded from page 1.

#include "ui/MainWindow.h"

#include "account/ServiceWire.h"
#include "account/UploadedImageApi.h"
#include "account/window/AccountTableVocabulary.h"
#include "account/window/ServiceText.h"
#include "core/LogCategories.h"

#include <QItemSelectionModel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTableWidget>

void MainWindow::deleteImageRow(int id)
{
    deleteImageLogs({id});
}

void MainWindow::deleteSelectedImages()
{
    if (!isLoggedIn) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("请先登录"));
        return;
    }
    QList<int> rows = checkedImageRows();
    if (rows.isEmpty()) {
        QSet<int> selected;
        for (const QModelIndex& index : imageTable->selectionModel()->selectedIndexes())
            selected.insert(index.row());
        rows = selected.values();
    }
    if (rows.isEmpty()) {
        QMessageBox::information(this, QStringLiteral("提示"),
                                 QStringLiteral("请先选择要删除的图片"));
        return;
    }
    QList<int> ids;
    for (int row : rows) {
        const QTableWidgetItem* item = imageTable->item(row, ImageSelectColumn);
        const int id = item ? item->data(Qt::UserRole).toInt() : 0;
        if (id > 0)
            ids.append(id);
    }
    if (ids.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("无法获取选中图片的ID"));
        return;
    }
    const auto answer =
        QMessageBox::question(this, QStringLiteral("确认删除"),
                              QStringLiteral("确定要删除选中的 %1 个图片吗？").arg(ids.size()),
                              QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        deleteImageLogs(ids);
}

void MainWindow::deleteImageLogs(const QList<int>& ids)
{
    if (ids.isEmpty())
        return;
    if (!isLoggedIn) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("请先登录"));
        return;
    }
    // Each deletion has a manager of its own, released with its reply.
    auto* manager = new QNetworkAccessManager(this);
    const ServicePost post = UploadedImageApi::deletePost(authToken, ids);
    QNetworkReply* reply = manager->post(post.request, post.body);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, manager] { onDeleteImagesFinished(reply, manager); });
}

void MainWindow::onDeleteImagesFinished(QNetworkReply* reply, QNetworkAccessManager* manager)
{
    reply->deleteLater();
    manager->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        const QString frame = QStringLiteral("网络错误：%1");
        ServiceText::showBox(this, QMessageBox::Warning, QStringLiteral("请求失败"),
                             reply->errorString(), frame);
        qCWarning(lcImage).noquote() << "删除图片请求失败:" << frame.arg(reply->errorString());
        return;
    }
    const QByteArray body = reply->readAll();
    const ImageDeleteReply result = UploadedImageApi::parseDeleteReply(body);
    switch (result.outcome) {
    case ImageDeleteReply::Outcome::EmptyBody:
        QMessageBox::warning(this, QStringLiteral("解析失败"), QStringLiteral("服务器返回空响应"));
        qCWarning(lcImage).noquote() << "删除图片解析失败:" << QStringLiteral("服务器返回空响应");
        return;
    case ImageDeleteReply::Outcome::Malformed:
        QMessageBox::warning(this, QStringLiteral("解析失败"),
                             QStringLiteral("服务器返回数据格式错误"));
        qCWarning(lcImage).noquote()
            << "删除图片解析失败:" << QStringLiteral("服务器返回数据格式错误")
            << "，原始响应:" << ServiceWire::logExcerpt(body);
        return;
    case ImageDeleteReply::Outcome::Deleted:
        ServiceText::showBox(this, QMessageBox::Information, QStringLiteral("删除成功"),
                             result.message);
        qCInfo(lcImage).noquote() << "删除图片成功:" << result.message;
        refreshImageList();
        return;
    case ImageDeleteReply::Outcome::Refused:
        ServiceText::showBox(this, QMessageBox::Warning, QStringLiteral("删除失败"),
                             result.message);
        qCWarning(lcImage).noquote() << "删除图片失败:" << result.message;
        qCWarning(lcImage).noquote()
            << "服务器返回完整响应:" << ServiceWire::logExcerpt(result.indentedJson.toUtf8());
        if (result.tokenRejected)
            dropLoginAfterTokenRejection();
        return;
    }
}
