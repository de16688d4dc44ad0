// UpdaterWindow: the tray icon, closing to the tray and leaving the program.
#include "updater/UpdaterWindow.h"

#include "updater/UpdaterIcons.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMessageBox>

// Called once from the constructor. The icon is made here but shown only when the window is closed
// into the tray.
void UpdaterWindow::setupTrayIcon()
{
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setIcon(QIcon(UpdaterIcons::trayIcon()));
    trayIcon->setToolTip(QStringLiteral("Vextora - 正在更新"));
    trayMenu = new QMenu(this);
    QAction* showAction = trayMenu->addAction(QStringLiteral("显示窗口"));
    connect(showAction, &QAction::triggered, this, &UpdaterWindow::onShowWindow);
    trayMenu->addSeparator();
    QAction* exitAction = trayMenu->addAction(QStringLiteral("退出"));
    connect(exitAction, &QAction::triggered, this, &UpdaterWindow::onExitApplication);
    trayIcon->setContextMenu(trayMenu);
    connect(trayIcon, &QSystemTrayIcon::activated, this, &UpdaterWindow::onTrayIconActivated);
}

void UpdaterWindow::closeEvent(QCloseEvent* event)
{
    // Completed or Failed: closing ends the program instead of going to the tray.
    if (isFinished(state)) {
        event->accept();
        QCoreApplication::quit();
        return;
    }
    // An unfinished update goes on in the background.
    event->ignore();
    // Hidden rather than closed. inTray lets showBalloon reach the tray from now on.
    hide();
    inTray = true;
    trayIcon->show();
    trayIcon->showMessage(QStringLiteral("Vextora"),
                          QStringLiteral("正在后台更新，点击托盘图标可查看进度"),
                          QSystemTrayIcon::Information, 3000);
}

void UpdaterWindow::onExitApplication()
{
    // Asks for confirmation only while the update is unfinished; No is the default answer.
    if (!isFinished(state)) {
        const auto answer = QMessageBox::question(
            this, QStringLiteral("确认退出"), QStringLiteral("更新尚未完成，确定要退出吗？"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return;
    }
    trayIcon->hide();
    // Quits even in the middle of an update once the user has confirmed.
    QCoreApplication::quit();
}

void UpdaterWindow::onShowWindow()
{
    show();
    activateWindow();
    raise();
    // Clearing inTray stops balloons while the window shows the status itself; the tray icon stays
    // visible.
    inTray = false;
}

void UpdaterWindow::onTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A single click (Trigger) or double click brings the window back; the context click opens the
    // menu instead.
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        onShowWindow();
}

void UpdaterWindow::showBalloon(const QString& text, QSystemTrayIcon::MessageIcon icon,
                                int milliseconds)
{
    // Balloons appear only while the window is hidden in the tray.
    if (inTray)
        trayIcon->showMessage(QStringLiteral("Vextora"), text, icon, milliseconds);
}
