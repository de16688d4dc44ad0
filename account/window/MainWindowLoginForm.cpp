// The login form: the send-code and login rules, the 60-second resend countdown, the daily
// limit of ten code requests kept in settings.ini, and the two requests.

#include "ui/MainWindow.h"

#include "account/AuthManager.h"
#include "account/ComputerIdentity.h"
#include "account/LoginWire.h"
#include "account/SendCodeWire.h"
#include "account/window/ServiceText.h"
#include "core/SettingsManager.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {
// Ten code requests per calendar day. The count rises on each send and falls when the service
// refuses one, and the send button stays disabled once the count reaches ten.
constexpr int kDailyCodeLimit = 10;
// The send button stays locked for this many seconds after a send. The tick handler counts down
// from this value by one each second.
constexpr int kResendSeconds = 60;
// Whenever the countdown stops, the button's text goes back to this, replacing the "N秒后重发" text
// shown while counting.
const QString kSendCodeText = QStringLiteral("发送验证码");
}  // namespace

void MainWindow::setupVerificationCountdown()
{
    // The countdown methods use verificationTimer without a null check, so this setup must run
    // before any of them.
    SettingsManager* settings = SettingsManager::instance();
    dailyCodeCount = settings->verificationCount();
    // The count is checked against the date only here: a run past midnight keeps counting.
    if (settings->verificationLastDate() != QDate::currentDate()) {
        dailyCodeCount = 0;
        // Storing the zero with today's date keeps the stored count and date consistent, so later
        // calls to recordVerificationSend continue from zero.
        settings->saveVerificationState(0, QDate::currentDate());
    }
    verificationTimer = new QTimer(this);
    connect(verificationTimer, &QTimer::timeout, this, &MainWindow::onVerificationCountdownTick);
}

void MainWindow::updateSendCodeButtonState(const QString& email)
{
    if (!sendVerificationButton)
        return;
    // A running countdown keeps the button disabled even for a valid address under the limit. With
    // a count of 10 it stays disabled whatever the address.
    const bool counting = verificationTimer && verificationTimer->isActive();
    sendVerificationButton->setEnabled(!counting && AuthManager::isValidEmail(email)
                                       && dailyCodeCount < kDailyCodeLimit);
}

void MainWindow::updateLoginButtonState(const QString& code)
{
    // Here only a non-empty code is required. The six-digit format is checked only when the login
    // is clicked, in verifyCodeAndLogin.
    if (loginButton && emailEdit)
        loginButton->setEnabled(!code.isEmpty() && AuthManager::isValidEmail(emailEdit->text()));
}

void MainWindow::applyLoginFormRules()
{
    if (emailEdit)
        updateSendCodeButtonState(emailEdit->text());
    if (verificationEdit)
        updateLoginButtonState(verificationEdit->text());
}

void MainWindow::onVerificationCountdownTick()
{
    // Started at 60, the first tick shows "59秒后重发", and the sixtieth tick reaches 0, stops the
    // timer and restores the text.
    --verificationSeconds;
    if (verificationSeconds > 0) {
        sendVerificationButton->setText(QStringLiteral("%1秒后重发").arg(verificationSeconds));
        return;
    }
    stopVerificationCountdown();
    // The timer is now stopped, so the button re-enables only if the address is valid and the
    // count is below the limit.
    updateSendCodeButtonState(emailEdit->text());
}

void MainWindow::stopVerificationCountdown()
{
    verificationTimer->stop();
    sendVerificationButton->setText(kSendCodeText);
}

void MainWindow::startVerificationCountdown(int seconds)
{
    // The button's text is not changed here; it changes only on the first tick, one second later.
    verificationSeconds = seconds;
    verificationTimer->start(1000);
}

void MainWindow::recordVerificationSend()
{
    // Both a send and a refund persist the in-memory count through here, always stamped with
    // today's date.
    SettingsManager::instance()->saveVerificationState(dailyCodeCount, QDate::currentDate());
}

void MainWindow::sendVerificationCode()
{
    const QString email = emailEdit->text();
    const QString title = QStringLiteral("发送失败");
    if (email.isEmpty()) {
        QMessageBox::warning(this, title, QStringLiteral("请填写邮箱地址！"));
        return;
    }
    if (dailyCodeCount >= kDailyCodeLimit) {
        QMessageBox::warning(this, title, QStringLiteral("今日发送验证码次数已达上限！"));
        return;
    }
    if (!AuthManager::isValidEmail(email)) {
        QMessageBox::warning(this, title, QStringLiteral("请输入正确的邮箱地址！"));
        return;
    }
    const ServicePost post = sendCodePost(email, computerHostName(), computerIdentifier());
    startVerificationCountdown(kResendSeconds);
    sendVerificationButton->setEnabled(false);
    QNetworkReply* reply = networkManager->post(post.request, post.body);
    connect(reply, &QNetworkReply::finished, this, &MainWindow::onSendVerificationFinished);
    // The send is counted as soon as the request leaves, before any answer. The tenth send brings
    // the count to 10, and the button then stays disabled.
    ++dailyCodeCount;
    recordVerificationSend();
}

void MainWindow::onSendVerificationFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        ServiceText::showBox(this, QMessageBox::Warning, QStringLiteral("发送失败"),
                             reply->errorString(),
                             QStringLiteral("验证码发送失败：%1\n请连接网络后重试！"));
        // The day's count is not given back: the request may have reached the service.
        isOffline = true;
        stopVerificationCountdown();
        // Stopping the countdown only restores the text, so the button is disabled again
        // explicitly while offline.
        sendVerificationButton->setEnabled(false);
        showLoginNotice(LoginNotice::Offline);
        // Starting the network check only when it is idle stops repeated failures from restarting
        // its interval.
        if (!networkCheckTimer->isActive())
            networkCheckTimer->start();
        return;
    }
    isOffline = false;
    const SendCodeReply parsed = parseSendCodeReply(reply->readAll());
    // Any outcome other than Refused keeps the countdown running and the send counted.
    if (parsed.outcome != SendCodeReply::Outcome::Refused)
        return;
    ServiceText::showBox(this, QMessageBox::Warning, QStringLiteral("发送失败"), parsed.message);
    // A refused request gives its count back, so refusals do not use up the day.
    --dailyCodeCount;
    recordVerificationSend();
    // Stopping the countdown and re-checking the rules lets the user retry at once if the refunded
    // count is under the limit.
    stopVerificationCountdown();
    updateSendCodeButtonState(emailEdit->text());
}

void MainWindow::verifyCodeAndLogin()
{
    const QString email = emailEdit->text();
    const QString code = verificationEdit->text();
    const QString title = QStringLiteral("输入错误");
    // The pattern is anchored, so the whole code must be exactly six digits; "12345" and "1234567"
    // are both refused.
    static const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    QString refusal;
    // Only the first failing rule is reported, in the order: address present, address valid, code
    // present, code format.
    if (email.isEmpty())
        refusal = QStringLiteral("请填写邮箱地址！");
    else if (!AuthManager::isValidEmail(email))
        refusal = QStringLiteral("请输入正确的邮箱地址！");
    else if (code.isEmpty())
        refusal = QStringLiteral("请填写验证码！");
    else if (!sixDigits.match(code).hasMatch())
        refusal = QStringLiteral("请输入6位数字验证码！");
    if (!refusal.isEmpty()) {
        QMessageBox::warning(this, title, refusal);
        return;
    }
    const ServicePost post = loginPost(email, code, computerIdentifier(), computerHostName());
    QNetworkReply* reply = networkManager->post(post.request, post.body);
    connect(reply, &QNetworkReply::finished, this, &MainWindow::onLoginReplyFinished);
    // Nothing in this method restores the override cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
}
