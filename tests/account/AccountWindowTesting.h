#pragma once
// The real main window against the loopback fake playing the web service: access to its
// login members and widgets, and a fixture that starts each test from a known saved login.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include "account/AuthDatabaseSetup.h"
#include "account/AuthManager.h"
#include "account/ComputerIdentity.h"
#include "account/ServiceWire.h"
#include "core/SettingsManager.h"
#include "ui/MainWindow.h"
#include "HttpFakeFixture.h"
#include "MessageBoxCloser.h"
#include "TestMain.h"

class MainWindowTestAccess
{
public:
    explicit MainWindowTestAccess(MainWindow* window) : w(window) {}

    bool isLoggedIn() const { return w->isLoggedIn; }
    bool isValidatingToken() const { return w->isValidatingToken; }
    bool isOffline() const { return w->isOffline; }
    QString authToken() const { return w->authToken; }
    int userId() const { return w->userId; }
    QString userEmail() const { return w->userEmail; }
    int dailyCodeCount() const { return w->dailyCodeCount; }

    QLineEdit* emailEdit() const { return w->emailEdit; }
    QLineEdit* codeEdit() const { return w->verificationEdit; }
    QPushButton* sendCodeButton() const { return w->sendVerificationButton; }
    QPushButton* loginButton() const { return w->loginButton; }
    QPushButton* logoutButton() const { return w->logoutButton; }
    QLabel* notice() const { return w->loginErrorLabel; }
    QLabel* userInfo() const { return w->userInfoLabel; }
    QPushButton* accountButton() const { return w->accountMenuButton; }
    QPushButton* messageButton() const { return w->messageButton; }
    QStackedWidget* pages() const { return w->pageStack; }
    QWidget* personalCentre() const { return w->personalCenterPage; }
    QStackedWidget* centreStack() const { return w->personalCenterStack; }
    QList<QPushButton*> tabs() const { return w->personalCenterTabButtons; }
    QTimer* probeTimer() const { return w->networkCheckTimer; }
    QTimer* countdownTimer() const { return w->verificationTimer; }

    // Timer seams: one tick without waiting for it.
    void probeTick() { w->checkNetworkStatus(); }
    void countdownTick() { w->onVerificationCountdownTick(); }
    void sendCode() { w->sendVerificationCode(); }
    void login() { w->verifyCodeAndLogin(); }
    // Also for tabs the account display has hidden.
    void clickTab(int index) { w->onPersonalCenterTabClicked(index); }

    QList<bool> loginFormEnabled() const
    {
        return {w->emailEdit->isEnabled(), w->verificationEdit->isEnabled(), w->sendVerificationButton->isEnabled(),
                w->loginButton->isEnabled()};
    }
    QList<bool> visibleTabs() const
    {
        QList<bool> shown;
        for (QPushButton* tab : w->personalCenterTabButtons)
            shown << !tab->isHidden();
        return shown;
    }

private:
    MainWindow* w;
};

// One fake for the test program; each test starts with no saved login, no stored counts
// and a computer identifier longer than 80 characters.
class AccountWindowFixture
{
public:
    static QString computerId()
    {
        return QStringLiteral("0123456789abcdef+/").repeated(6);  // 108 characters
    }
    static QByteArray encoded(const QString& text) { return QUrl::toPercentEncoding(text); }

    void startFake()
    {
        fake = std::make_unique<HttpFakeFixture>();
    }

    void resetState()
    {
        fake->useAsProxy();
        fake->reset();
        ServiceWire::setTransferTimeoutMs(0);
        setComputerIdentifierSource([] { return computerId(); });
        QFile::remove(SettingsManager::instance()->settingsFilePath());
        window.reset();
        access.reset();
    }

    // A saved login as an earlier run left it.
    void saveLogin(const QString& token, int id, const QString& email)
    {
        setUpAuthDatabase();
        AuthManager::instance()->clearToken();
        AuthManager::instance()->saveToken(token, id, email);
    }

    void clearSavedLogin()
    {
        setUpAuthDatabase();
        AuthManager::instance()->clearToken();
        AuthManager::instance()->removeConfigValue(QStringLiteral("login_error_message"));
    }

    void openWindow(bool show = true)
    {
        window = std::make_unique<MainWindow>();
        access = std::make_unique<MainWindowTestAccess>(window.get());
        if (show)
            window->show();
    }

    void closeWindow()
    {
        access.reset();
        window.reset();
    }

    QJsonArray requestsTo(const QString& path) const { return fake->requests(path); }

    std::unique_ptr<HttpFakeFixture> fake;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
};
