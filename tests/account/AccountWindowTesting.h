#pragma once
// The real main window against the loopback fake playing the web service: a fixture that
// starts each test from a known saved login and opens the window with the shared access.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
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
#include "MainWindowTestAccess.h"
#include "MessageBoxCloser.h"
#include "TestMain.h"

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

    void startFake() { fake = std::make_unique<HttpFakeFixture>(); }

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

    // The preview of url, opened as a click on a row's thumbnail opens it.
    QDialog* openPreview(const QString& url)
    {
        QLabel probe;
        probe.setProperty("imageUrl", url);
        probe.installEventFilter(window.get());
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&probe, &release);
        return access->imagePreview();
    }

    std::unique_ptr<HttpFakeFixture> fake;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowTestAccess> access;
};
