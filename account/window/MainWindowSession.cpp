// The login state of the window: the saved login restored at start, the stored token
// validated after every showing, login replies, logout, and the offline state with its
// reachability probe every 10 s until the service answers again.

#include "ui/MainWindow.h"

#include "account/AuthDatabaseSetup.h"
#include "account/AuthManager.h"
#include "account/ComputerIdentity.h"
#include "account/LoginWire.h"
#include "account/TokenValidationWire.h"
#include "account/window/ServiceText.h"
#include "core/LogCategories.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

namespace {

// This pairs the prefix text of a login notice with the style sheet that showLoginNotice applies
// to loginErrorLabel.
struct NoticeLook
{
    const char* text;
    const char* style;
};

// The entry is picked by the integer value of a LoginNotice, so the enum's order and this table's
// order must agree; nothing checks the range, so only the three listed positions may be asked for.
NoticeLook noticeLook(int notice)
{
    // The third entry's text is a prefix; showLoginNotice appends the service's refusal message
    // after it.
    static const NoticeLook looks[] = {
        {"正在验证登录状态...",
         "color: #0284c7; font-size: 12px; padding: 8px; background-color: #e0f2fe; border-radius: 4px;"},
        {"请连接网络后重试",
         "color: #f57c00; font-size: 12px; padding: 8px; background-color: #fff3e0; border-radius: 4px;"},
        {"验证失败：",
         "color: #dc2626; font-size: 12px; padding: 8px; background-color: #fef2f2; border-radius: 4px;"},
    };
    return looks[notice];
}

}  // namespace

bool MainWindow::initDatabase()
{
    return setUpAuthDatabase();
}

// It returns false both when nothing is stored and when the stored token is rejected; on success
// it fills authToken, userId and userEmail, but leaves isLoggedIn unchanged.
bool MainWindow::loadSavedLogin()
{
    QString token, email, pcguid, pcname;
    int storedUserId = 0;
    if (!AuthManager::instance()->loadToken(token, storedUserId, email, pcguid, pcname))
        return false;
    // The token is later sent with requests, so a stored token that fails
    // ServiceWire::fitsInHeader is dropped and the start proceeds as logged out.
    if (!ServiceWire::fitsInHeader(token)) {
        qCWarning(lcAuth()) << "保存的登录令牌含有控制字符，按未登录处理";
        return false;
    }
    // A restored login counts only once the service has validated it.
    authToken = token;
    userId = storedUserId;
    userEmail = email;
    return true;
}

// With a stored token, validation is posted to the event loop; without one, the logged-out display
// is set and a single reachability probe is sent. In both cases the update check fires 1000 ms
// later.
void MainWindow::startAccountChecksAfterShow()
{
    if (!authToken.isEmpty()) {
        QTimer::singleShot(0, this, &MainWindow::validateAuthToken);
    } else {
        isOffline = false;
        isLoggedIn = false;
        refreshAccountDisplay();
        // This probe reports to onNetworkCheckReply, which only switches to the offline state when
        // the probe fails.
        sendReachabilityProbe(&MainWindow::onNetworkCheckReply);
    }
    QTimer::singleShot(1000, this, &MainWindow::checkForUpdatesOnStartup);
}

// Passing a member-function pointer lets one HEAD probe serve both the start-up check and the
// offline polling; the chosen handler receives the reply and must deleteLater it.
void MainWindow::sendReachabilityProbe(void (MainWindow::*handler)(QNetworkReply*))
{
    QNetworkReply* reply = networkManager->head(ServiceWire::reachabilityProbe());
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, handler] { (this->*handler)(reply); });
}

void MainWindow::validateAuthToken()
{
    if (!networkManager) {
        qCWarning(lcNetwork()) << "网络管理器未初始化";
        return;
    }
    if (authToken.isEmpty()) {
        qCWarning(lcNetwork()) << "认证令牌为空";
        return;
    }
    // While isValidatingToken is set, updateAccountMenuButton leaves the tabs alone, so the
    // display does not jump to the login tab before the outcome is known.
    isValidatingToken = true;
    showLoginNotice(LoginNotice::Checking);
    refreshAccountDisplay();
    const ServicePost post =
        tokenValidationPost(authToken, computerIdentifier(), computerHostName());
    QNetworkReply* reply = networkManager->post(post.request, post.body);
    // If no reply object is created, finishTokenValidation still clears the flag and the checking
    // notice.
    if (!reply) {
        qCWarning(lcNetwork()) << "创建网络请求失败";
        finishTokenValidation();
        return;
    }
    connect(reply, &QNetworkReply::finished, this, &MainWindow::onValidateTokenFinished);
}

// Every way out of a validation clears the flag and the checking notice; otherwise the
// notice would stay and the account display would never follow the state again.
void MainWindow::finishTokenValidation()
{
    isValidatingToken = false;
    hideLoginNotice();
    refreshAccountDisplay();
}

void MainWindow::onValidateTokenFinished()
{
    // The reply is taken from sender(), so this slot works only as a direct connection from a
    // QNetworkReply's finished signal.
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        qCWarning(lcNetwork()) << "令牌验证请求异常";
        finishTokenValidation();
        return;
    }
    reply->deleteLater();
    // This branch clears the flag itself instead of calling finishTokenValidation, which would
    // hide the notice that enterOfflineState is about to replace with the offline one.
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcNetwork()) << "令牌验证网络请求失败:" << reply->errorString();
        // The token and the saved login stay: the token is validated again once a probe
        // finds the service.
        isOffline = true;
        isLoggedIn = false;
        isValidatingToken = false;
        refreshAccountDisplay();
        enterOfflineState();
        return;
    }
    // Any reply without a transport error means the service is reachable, so the fields are
    // re-enabled before the body is even parsed.
    isOffline = false;
    setLoginFieldsEnabled(true);

    const TokenValidationReply parsed = parseTokenValidationReply(reply->readAll());
    switch (parsed.outcome) {
    // Empty, non-JSON and status-less replies only end the validation; isLoggedIn, the token and
    // the saved login all stay as they were.
    case TokenValidationReply::Outcome::Empty:
        finishTokenValidation();
        return;
    case TokenValidationReply::Outcome::NotJson:
        qCWarning(lcNetwork()) << "令牌验证服务器响应格式错误，解析错误:" << parsed.parseError
                               << "，位置:" << parsed.parseErrorOffset
                               << "，原始响应:" << parsed.excerpt;
        finishTokenValidation();
        return;
    case TokenValidationReply::Outcome::NoStatus:
        qCWarning(lcNetwork()) << "令牌验证服务器响应缺少status字段，原始响应:" << parsed.excerpt;
        finishTokenValidation();
        return;
    case TokenValidationReply::Outcome::Valid:
        applyValidTokenReply(parsed);
        return;
    case TokenValidationReply::Outcome::Refused:
        applyRefusedTokenReply(parsed.message);
        return;
    }
}

void MainWindow::applyValidTokenReply(const TokenValidationReply& reply)
{
    isLoggedIn = true;
    // tokenUnfit is only logged here; authToken changes just when reply.token is non-empty, so the
    // old token stays in use otherwise.
    if (reply.tokenUnfit)
        qCWarning(lcAuth()) << "令牌验证返回的新令牌含有控制字符，已忽略，继续使用原令牌";
    if (reply.hasUnreadCount)
        updateMessageBadge(reply.unreadCount);
    // A new user id is adopted only together with a new token; a reply carrying a userId but an
    // empty token keeps the old id.
    if (!reply.token.isEmpty()) {
        authToken = reply.token;
        if (reply.hasUserId)
            userId = reply.userId;
    }
    // This persists the possibly refreshed token before the flag is cleared and the display is
    // redrawn.
    saveLogin();
    isValidatingToken = false;
    hideLoginNotice();
    refreshAccountDisplay();
}

void MainWindow::saveLogin()
{
    // The session goes on either way; only the next start would find no saved login.
    if (!AuthManager::instance()->saveToken(authToken, userId, userEmail))
        qCWarning(lcAuth()) << "登录信息保存失败，下次启动需要重新登录";
}

void MainWindow::applyRefusedTokenReply(const QString& message)
{
    qCWarning(lcNetwork()) << "令牌验证失败:" << message;
    // The refusal text is stored under login_error_message; the successful-login path removes this
    // same key.
    AuthManager::instance()->setConfigValue(QStringLiteral("login_error_message"), message);
    AuthManager::instance()->clearToken();
    forgetLogin();
    isValidatingToken = false;
    // This redraw runs with the flag already cleared, so updateAccountMenuButton switches to the
    // logged-out tabs and the login page before the refusal notice is shown on that page.
    refreshAccountDisplay();
    showLoginNotice(LoginNotice::Refused, message);
    QMessageBox::information(this, QStringLiteral("登录已失效"),
                             QStringLiteral("您的登录已失效，请重新登录。"));
    if (pageStack)
        pageStack->setCurrentIndex(2);
    if (accountMenuButton)
        accountMenuButton->setChecked(true);
}

void MainWindow::onLoginReplyFinished()
{
    // The override cursor is restored first, so every exit below, including the early returns,
    // undoes it.
    QApplication::restoreOverrideCursor();
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        QMessageBox::warning(this, QStringLiteral("登录失败"),
                             QStringLiteral("网络请求异常，请稍后重试！"));
        return;
    }
    reply->deleteLater();
    // On a transport error, the error string is put into the %1 of the given template for the
    // warning box, and the window then goes offline.
    if (reply->error() != QNetworkReply::NoError) {
        ServiceText::showBox(this, QMessageBox::Warning, QStringLiteral("登录失败"),
                             reply->errorString(),
                             QStringLiteral("网络请求失败：%1\n请连接网络后重试！"));
        isOffline = true;
        isLoggedIn = false;
        enterOfflineState();
        refreshAccountDisplay();
        return;
    }
    isOffline = false;
    setLoginFieldsEnabled(true);

    const LoginReply parsed = parseLoginReply(reply->readAll());
    // Unusable, Refused and TokenUnfit replies return without changing any login state, and the
    // form keeps its input so the user can try again.
    if (parsed.outcome == LoginReply::Outcome::Unusable) {
        QMessageBox::warning(this, QStringLiteral("登录失败"),
                             QStringLiteral("服务器响应格式错误，请稍后重试！"));
        return;
    }
    if (parsed.outcome == LoginReply::Outcome::Refused) {
        ServiceText::showBox(this, QMessageBox::Warning, QStringLiteral("登录失败"),
                             parsed.message);
        return;
    }
    if (parsed.outcome == LoginReply::Outcome::TokenUnfit) {
        qCWarning(lcAuth()) << "登录令牌含有控制字符，登录未完成";
        QMessageBox::warning(this, QStringLiteral("登录失败"),
                             QStringLiteral("服务器返回的登录令牌含有控制字符，无法使用，请稍后重试！"));
        return;
    }
    isLoggedIn = true;
    authToken = parsed.token;
    userId = parsed.userId;
    // The e-mail is read from the edit before the edit is cleared a few lines below; reversing
    // that order would save an empty address.
    userEmail = emailEdit->text();
    saveLogin();
    // A refusal message stored by an earlier failed validation is removed once a fresh login
    // succeeds.
    AuthManager::instance()->removeConfigValue(QStringLiteral("login_error_message"));
    ServiceText::showBox(this, QMessageBox::Information, QStringLiteral("登录成功"),
                         parsed.message);
    emailEdit->clear();
    verificationEdit->clear();
    loginButton->setEnabled(false);
    sendVerificationButton->setEnabled(false);
    refreshAccountDisplay();
}

// The check for an already running timer means repeated offline events do not restart its
// interval.
void MainWindow::enterOfflineState()
{
    showLoginNotice(LoginNotice::Offline);
    setLoginFormEnabled(false);
    if (!networkCheckTimer->isActive())
        networkCheckTimer->start();
}

// Each timer tick sends a probe only while offline; ticks that arrive after the network returns do
// nothing.
void MainWindow::checkNetworkStatus()
{
    if (!isOffline)
        return;
    // One probe per tick, whether or not earlier probes have answered.
    sendReachabilityProbe(&MainWindow::onNetworkRestoredReply);
}

void MainWindow::onNetworkRestoredReply(QNetworkReply* reply)
{
    reply->deleteLater();
    // A failed probe is simply dropped; the still-running timer sends the next one.
    if (reply->error() != QNetworkReply::NoError)
        return;
    isOffline = false;
    // The buttons follow the form's own rules (countdown, daily limit, e-mail, code),
    // not simply "online".
    setLoginFieldsEnabled(true);
    applyLoginFormRules();
    hideLoginNotice();
    networkCheckTimer->stop();
    // After the network returns, a held token is validated again at once, which restores the login
    // that the earlier network error suspended.
    if (!authToken.isEmpty()) {
        qCDebug(lcAuth()) << "网络恢复，自动进行令牌验证";
        validateAuthToken();
    }
}

// This handles the start-up probe for a window without a token; failure starts the offline
// polling, while success only re-enables the two fields.
void MainWindow::onNetworkCheckReply(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        isOffline = true;
        enterOfflineState();
        return;
    }
    isOffline = false;
    setLoginFieldsEnabled(true);
}

void MainWindow::confirmLogout()
{
    if (QMessageBox::question(this, QStringLiteral("退出登录"),
                              QStringLiteral("确定要退出登录吗？"),
                              QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The in-memory state is cleared and the saved token is removed before the redraw, so the
    // display shows the login tab.
    forgetLogin();
    AuthManager::instance()->clearToken();
    refreshAccountDisplay();
}

// This clears only the in-memory login; callers that also want the saved login gone call
// AuthManager::clearToken themselves.
void MainWindow::forgetLogin()
{
    isLoggedIn = false;
    authToken.clear();
    userId = 0;
    userEmail.clear();
}

void MainWindow::onAuthChanged(bool loggedIn)
{
    isLoggedIn = loggedIn;
    refreshAccountDisplay();
}

// The account button and the tabs come first, then the info card and the title label, all read
// from the same current state.
void MainWindow::refreshAccountDisplay()
{
    updateAccountMenuButton();
    fillMyInfoCard();
    updateTitleVersionLabel();
}

void MainWindow::updateAccountMenuButton()
{
    // This does nothing before all three tabs and the stack exist, and nothing while a token
    // validation is running, so the last state set before that is kept until the validation ends.
    if (personalCenterTabButtons.size() != 3 || !personalCenterStack || isValidatingToken)
        return;
    if (accountMenuButton)
        accountMenuButton->setText(isLoggedIn ? QStringLiteral("个人中心")
                                              : QStringLiteral("登录"));
    personalCenterTabButtons[0]->setVisible(!isLoggedIn);
    personalCenterTabButtons[1]->setVisible(isLoggedIn);
    personalCenterTabButtons[2]->setVisible(isLoggedIn);
    // Logged in, the current tab is kept unless it is the hidden login tab, which moves to
    // my-info; for example, a user on tab 2 stays on tab 2. Logged out, the login tab is always
    // forced.
    if (isLoggedIn) {
        if (personalCenterStack->currentIndex() == 0) {
            personalCenterTabButtons[1]->setChecked(true);
            personalCenterStack->setCurrentIndex(1);
        }
    } else {
        personalCenterTabButtons[0]->setChecked(true);
        personalCenterStack->setCurrentIndex(0);
    }
}

void MainWindow::showLoginNotice(LoginNotice notice, const QString& message)
{
    if (!loginErrorLabel)
        return;
    // The notice's text and style both come from its table entry; the style sheet replaces the red
    // one set when the card was built.
    const NoticeLook look = noticeLook(static_cast<int>(notice));
    ServiceText::show(loginErrorLabel, QString::fromUtf8(look.text) + message);
    loginErrorLabel->setStyleSheet(QString::fromUtf8(look.style));
    loginErrorLabel->show();
}

void MainWindow::hideLoginNotice()
{
    if (loginErrorLabel)
        loginErrorLabel->hide();
}

// This changes only the two edits; setLoginFormEnabled also changes the send-code and login
// buttons, and it is the one the offline state uses to lock the whole form.
void MainWindow::setLoginFieldsEnabled(bool enabled)
{
    for (QLineEdit* edit : {emailEdit, verificationEdit}) {
        if (edit)
            edit->setEnabled(enabled);
    }
}

void MainWindow::setLoginFormEnabled(bool enabled)
{
    setLoginFieldsEnabled(enabled);
    for (QPushButton* button : {sendVerificationButton, loginButton}) {
        if (button)
            button->setEnabled(enabled);
    }
}
