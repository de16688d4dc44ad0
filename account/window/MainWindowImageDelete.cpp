// Deleting image records from the account's list: one row at once, or the checked (else
// selected) rows after a question. On success the page is reloaded from page 1.

#include "ui/MainWindow.h"

#include "account/DownloadTarget.h"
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

namespace {

// At most this many rows are named in a box; any beyond it are summed up by " 等".
constexpr int kNamedRowsAtMost = 5;
// Longer names are cut to this many characters, and an ellipsis is added.
constexpr int kNameCharsAtMost = 40;

// The file name of the service's URL, cut for a box.
QString shortFileName(const QString& url, int rowNumber)
{
    // This is the name the download dialog would give the same URL and number. A 50-character name
    // shows as its first 40 characters plus "…".
    const QString name = downloadFileName(url, rowNumber);
    return name.size() > kNameCharsAtMost ? name.left(kNameCharsAtMost) + QStringLiteral("…")
                                          : name;
}

// A row as the user finds it: its number and its file name.
QString rowName(int row, const QString& url)
{
    // The row index is shown 1-based and used as the naming number too, so row 1 reads "第 2 行（…）".
    return QStringLiteral("第 %1 行（%2）").arg(QString::number(row + 1), shortFileName(url, row + 1));
}

// "N 个图片没有有效的ID：第 2 行（b.png）、…", the first few rows named.
QString rowsWithoutIdText(const QStringList& names)
{
    // With 7 names, the first 5 are joined with "、" and " 等" is added, while the count still says
    // 7.
    QString listed = names.mid(0, kNamedRowsAtMost).join(QStringLiteral("、"));
    if (names.size() > kNamedRowsAtMost)
        listed += QStringLiteral(" 等");
    return QStringLiteral("%1 个图片没有有效的ID，不会删除：%2")
        .arg(QString::number(names.size()), listed);
}

// A box whose text names rows by their service-given file names: shown as written.
QMessageBox::StandardButton askPlain(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    // Plain text keeps names that come from the service from being read as rich-text markup.
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}

}  // namespace

// Called from a row's delete button, which is wired to this only for a positive id.
void MainWindow::deleteImageRow(int id)
{
    // Rows without a usable id have no way here (refuseDeletingWithoutId); an id of 0 or
    // below is never sent, whoever asks.
    if (id <= 0)
        return;
    deleteImageLogs({id});
}

// Only the short file name is passed apart from the sentence that holds %1; the number 1 serves as
// its naming number because no row is at hand.
void MainWindow::refuseDeletingWithoutId(const QString& url)
{
    qCWarning(lcImage) << "图片没有有效的ID，未发送删除请求";
    ServiceText::showBox(this, QMessageBox::Warning, QStringLiteral("无法删除"),
                         shortFileName(url, 1),
                         QStringLiteral("服务器没有给出这张图片（%1）的有效ID，未发送删除请求。"));
}

void MainWindow::deleteSelectedImages()
{
    // No request is built without a login; deleteImageLogs checks this again for callers that skip
    // this step.
    if (!isLoggedIn) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("请先登录"));
        return;
    }
    // Checked rows take priority; the table's selection is used only when nothing is checked.
    QList<int> rows = checkedImageRows();
    if (rows.isEmpty()) {
        // With SelectRows, selectedIndexes() gives one index per cell, so the set keeps each row
        // once.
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
    QStringList withoutId;
    for (int row : rows) {
        // fillImageRow stores the service's id under Qt::UserRole on this item. A missing item, or
        // an id of 0 or below, puts the row in the without-id list.
        const QTableWidgetItem* item = imageTable->item(row, ImageSelectColumn);
        const int id = item ? item->data(Qt::UserRole).toInt() : 0;
        if (id > 0)
            ids.append(id);
        else
            withoutId.append(rowName(row, imageRowUrl(row).toString()));
    }
    // Rows the service gave no usable id are counted and named, never silently dropped.
    if (!withoutId.isEmpty())
        qCWarning(lcImage) << "删除选中：" << withoutId.size() << "个图片没有有效的ID，已跳过";
    // Starts with a blank line so that, when shown, the list of skipped rows sits below the
    // question.
    const QString skipped =
        withoutId.isEmpty() ? QString() : QStringLiteral("\n\n") + rowsWithoutIdText(withoutId);
    // With no usable id, nothing is sent; the warning names the skipped rows when there are any.
    if (ids.isEmpty()) {
        if (skipped.isEmpty())
            QMessageBox::warning(this, QStringLiteral("提示"),
                                 QStringLiteral("无法获取选中图片的ID"));
        else
            ServiceText::showBox(this, QMessageBox::Warning, QStringLiteral("提示"), skipped,
                                 QStringLiteral("无法获取选中图片的ID%1"));
        return;
    }
    // The count is the number of ids to be sent, not the number of rows chosen: 3 rows with 1
    // lacking an id ask about 2.
    const QString question = QStringLiteral("确定要删除选中的 %1 个图片吗？").arg(ids.size());
    if (askPlain(this, QStringLiteral("确认删除"), question + skipped) == QMessageBox::Yes)
        deleteImageLogs(ids);
}

// The only place a delete request is sent; both the row button and the selected-rows path end
// here.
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
    // The token and ids go into the request that UploadedImageApi builds.
    const ServicePost post = UploadedImageApi::deletePost(authToken, ids);
    QNetworkReply* reply = manager->post(post.request, post.body);
    // The finish handler receives both objects, because it releases them itself.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, manager] { onDeleteImagesFinished(reply, manager); });
}

void MainWindow::onDeleteImagesFinished(QNetworkReply* reply, QNetworkAccessManager* manager)
{
    // Both are released later, whatever path follows; the reply stays readable for the rest of
    // this call.
    reply->deleteLater();
    manager->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        // The same frame feeds the box and the log line, so the two read alike.
        const QString frame = QStringLiteral("网络错误：%1");
        ServiceText::showBox(this, QMessageBox::Warning, QStringLiteral("请求失败"),
                             reply->errorString(), frame);
        qCWarning(lcImage).noquote() << "删除图片请求失败:" << frame.arg(reply->errorString());
        return;
    }
    const QByteArray body = reply->readAll();
    const ImageDeleteReply result = UploadedImageApi::parseDeleteReply(body);
    // Every outcome returns from inside the switch; the request ends with only a box and a log
    // line.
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
        // refreshImageList fetches page 1 again, so rows, check boxes and the page combo are
        // rebuilt from the service's new list.
        refreshImageList();
        return;
    case ImageDeleteReply::Outcome::Refused:
        ServiceText::showBox(this, QMessageBox::Warning, QStringLiteral("删除失败"),
                             result.message);
        qCWarning(lcImage).noquote() << "删除图片失败:" << result.message;
        qCWarning(lcImage).noquote()
            << "服务器返回完整响应:" << ServiceWire::logExcerpt(result.indentedJson.toUtf8());
        // A rejected token clears the logged-in flag, so the next delete asks for a login first.
        if (result.tokenRejected)
            dropLoginAfterTokenRejection();
        return;
    }
}
