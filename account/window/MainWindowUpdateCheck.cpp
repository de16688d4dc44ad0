// The update check: the automatic one after every showing of the window, the manual one
// of the about page and the title link, and how their answers change the title and the
// about page.

#include "ui/MainWindow.h"

#include "account/ServiceWire.h"
#include "account/VersionCheck.h"
#include "account/window/ServiceText.h"
#include "core/LogCategories.h"

#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>

namespace {

// Style sheet for every failed status line, shared by statusLineFor and the network-error path of
// onCheckUpdateFinished.
const QString kRedStatus = QStringLiteral("font-size: 12px; color: #ef4444;");
const QString kGreenStatus = QStringLiteral("font-size: 12px; color: #22c55e;");

// One status line for the about page: the text and style sheet that showUpdateStatus applies
// together.
struct StatusLine
{
    QString text;
    QString styleSheet;
};

// Gives each verdict its own status line. NewerRelease leaves the switch for the final return,
// which names the release's version code and name, each cut to ServiceText::kShownNameLength (100)
// characters.
StatusLine statusLineFor(const versioncheck::Result& result)
{
    using versioncheck::Verdict;
    switch (result.verdict) {
    case Verdict::NotJson:
        return {QStringLiteral("解析更新信息失败"), kRedStatus};
    case Verdict::Refused:
        return {QStringLiteral("获取版本信息失败"), kRedStatus};
    case Verdict::BadReleaseDate:
        return {QStringLiteral("无法解析远程版本日期"), kRedStatus};
    case Verdict::BadBuildTime:
        return {QStringLiteral("无法解析当前版本日期"), kRedStatus};
    case Verdict::UpToDate:
        return {QStringLiteral("当前已是最新版本 %1 (%2)")
                    .arg(versioncheck::kCurrentVersion, versioncheck::kEdition),
                kGreenStatus};
    case Verdict::NewerRelease:
        break;
    }
    // Also reached by any verdict value the switch does not name, so such a value reads as a new
    // release.
    return {QStringLiteral("发现新版本 %1 (%2)")
                .arg(ServiceText::shortenedName(result.release.versionCode),
                     ServiceText::shortenedName(result.release.versionName)),
            QStringLiteral("font-size: 12px; color: #22c55e; font-weight: bold;")};
}

// Reads the whole body, lets the event loop delete the reply and judges the body; an
// answer that cannot be used goes to the log as a short, masked excerpt.
versioncheck::Result readVersionReply(QNetworkReply* reply)
{
    // The body is read before deleteLater. The reply stays valid until control returns to the
    // event loop, so callers may still use it until then.
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    const versioncheck::Result result = versioncheck::evaluate(body);
    // Only these two verdicts carry a usable answer. Every other verdict is logged here and left
    // to the caller.
    const bool usable = result.verdict == versioncheck::Verdict::UpToDate
        || result.verdict == versioncheck::Verdict::NewerRelease;
    if (!usable)
        qCWarning(lcNetwork) << "版本信息无法使用:" << ServiceWire::logExcerpt(body);
    return result;
}

}  // namespace

// Both the automatic and the manual check send their request here. The caller connects to
// finished, and the reply is freed either by readVersionReply or by the caller's error branch.
QNetworkReply* MainWindow::sendVersionCheck()
{
    return networkManager->get(versioncheck::request());
}

void MainWindow::checkForUpdatesOnStartup()
{
    QNetworkReply* reply = sendVersionCheck();
    // The lambda passes the reply explicitly instead of relying on sender(). With this as the
    // context object, the connection goes away if the window is destroyed first.
    connect(reply, &QNetworkReply::finished, this,
            [this, reply] { onStartupCheckUpdateFinished(reply); });
}

void MainWindow::onStartupCheckUpdateFinished(QNetworkReply* reply)
{
    if (!reply)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcNetwork) << "自动检查更新失败:" << reply->errorString();
        // This branch never reaches readVersionReply, so it must free the reply itself.
        reply->deleteLater();
        return;
    }
    const versioncheck::Result result = readVersionReply(reply);
    // An up-to-date answer resets the title label. Every unusable verdict returns quietly, because
    // the automatic check writes no status line.
    if (result.verdict == versioncheck::Verdict::UpToDate) {
        updateTitleVersionLabel();
        return;
    }
    if (result.verdict != versioncheck::Verdict::NewerRelease)
        return;
    // The title link appears for any newer release. The warning box follows only when the build's
    // year is earlier than the current year.
    showNewVersionTitleLink(result.release.versionCode);
    // Only calendar years are compared: a build from the previous year triggers the warning even
    // if it is only days old, and one from the current year never does.
    const int buildYear = versioncheck::parseTime(versioncheck::kBuildTime).date().year();
    if (buildYear >= currentDate().year())
        return;
    const QString text =
        QStringLiteral(
            "您的软件版本已过旧（发布于%1年），建议立即升级到最新版本后再使用。\n\n当前版本：%2 (%3)\n"
            "最新版本：%4 (%5)\n\n是否立即更新？")
            .arg(QString::number(buildYear), versioncheck::kCurrentVersion, versioncheck::kEdition,
                 ServiceText::shortenedName(result.release.versionCode),
                 ServiceText::shortenedName(result.release.versionName));
    // PlainText keeps the service's version code and name from being read as markup. Unlike the
    // manual box, no default button is set.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("版本过旧提示"), text,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    // Yes hands the release's download address to launchUpdater, which may quit the application.
    if (box.exec() == QMessageBox::Yes)
        launchUpdater(result.release.downloadUrl);
}

void MainWindow::onCheckUpdateClicked()
{
    // The button stays disabled until onCheckUpdateFinished re-enables it, whether that check
    // succeeds or fails.
    checkUpdateButton->setEnabled(false);
    checkUpdateButton->setText(QStringLiteral("检查中..."));
    showUpdateStatus(QStringLiteral("正在检查更新..."),
                     QStringLiteral("font-size: 12px; color: #6b7280;"));
    // The slot finds the reply through sender(), so it must be reached through this connection and
    // not called directly.
    connect(sendVersionCheck(), &QNetworkReply::finished, this, &MainWindow::onCheckUpdateFinished);
}

void MainWindow::onCheckUpdateFinished()
{
    // sender() is null, or not a reply, when the slot is called directly; the early return then
    // also leaves the button disabled.
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    // The button is restored before the error test, so both outcomes give it back.
    checkUpdateButton->setEnabled(true);
    checkUpdateButton->setText(QStringLiteral("检查更新"));
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcNetwork) << "检查更新失败:" << reply->errorString();
        showUpdateStatus(QStringLiteral("检查更新失败，请检查网络连接"), kRedStatus);
        reply->deleteLater();
        return;
    }
    const versioncheck::Result result = readVersionReply(reply);
    const StatusLine status = statusLineFor(result);
    showUpdateStatus(status.text, status.styleSheet);
    // An up-to-date answer also resets the title label, removing any new-version link shown
    // earlier.
    if (result.verdict == versioncheck::Verdict::UpToDate)
        updateTitleVersionLabel();
    if (result.verdict != versioncheck::Verdict::NewerRelease)
        return;
    showNewVersionTitleLink(result.release.versionCode);
    // The release notes are cut to 2000 characters or 30 lines, which keeps the box's buttons on
    // screen.
    const QString text =
        QStringLiteral("当前版本：%1 (%2)\n新版本：%3 (%4)\n\n更新说明：%5\n\n是否立即更新？")
            .arg(versioncheck::kCurrentVersion, versioncheck::kEdition,
                 ServiceText::shortenedName(result.release.versionCode),
                 ServiceText::shortenedName(result.release.versionName),
                 ServiceText::shortened(result.release.description));
    QMessageBox box(QMessageBox::Information, QStringLiteral("发现新版本"), text,
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    // Yes is the default, so pressing Enter starts the update.
    box.setDefaultButton(QMessageBox::Yes);
    if (box.exec() == QMessageBox::Yes)
        launchUpdater(result.release.downloadUrl);
}

// Only the 'update' href written by showNewVersionTitleLink starts a manual check; any other link
// is ignored.
void MainWindow::onTitleVersionLabelClicked(QString link)
{
    if (link == QLatin1String("update"))
        onCheckUpdateClicked();
}

// The text is shown plain and cut. The label is then made visible whether or not it was hidden
// before.
void MainWindow::showUpdateStatus(const QString& text, const QString& styleSheet)
{
    ServiceText::show(updateStatusLabel, text);
    updateStatusLabel->setStyleSheet(styleSheet);
    updateStatusLabel->show();
}

void MainWindow::showNewVersionTitleLink(const QString& versionCode)
{
    // Without a title label the link is skipped; the rest of the check goes on unaffected.
    if (!titleLabel)
        return;
    // The version code comes from the service: escaped, it cannot add markup or links.
    titleLabel->setText(
        QStringLiteral("%1 <a href='update' style='color: #FFD700; text-decoration: none;'>"
                       "🔔 有新版本 v%2</a>")
            .arg(QStringLiteral("Vextora v%1").arg(versioncheck::kCurrentVersion),
                 ServiceText::shortenedName(versionCode).toHtmlEscaped()));
    // Rich text is needed for the anchor. Keeping external links off stops the label from handing
    // 'update' to the desktop as an address.
    titleLabel->setTextFormat(Qt::RichText);
    titleLabel->setOpenExternalLinks(false);
    titleLabel->setCursor(Qt::PointingHandCursor);
}
