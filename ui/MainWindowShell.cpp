// The frameless shell: title bar, tray icon, side menu, page stack, style sheet,
// window drag and the shell's page switches.

#include "ui/MainWindow.h"
#include "ui/MenuIconPainter.h"
#include "core/BuildInfo.h"
#include "platform/FramelessWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Built once during static initialisation. The title bar and updateTitleVersionLabel both use this
// same string.
const QString kTitleText =
    QStringLiteral("Halvane v%1").arg(QLatin1String(BuildInfo::kShownVersion));
const QString kTitleLabelStyle = QStringLiteral(
    "QLabel { color: #FFFFFF; font-size: 14px; font-weight: normal; background-color: transparent; "
    "border: none; padding: 0px; } QLabel:hover { background-color: transparent; }");

// %1 is the object name, so the rules reach only the button with that name. The extra text is
// spliced into the normal-state rule, and hover and pressed set the background for those states.
QString titleButtonStyle(const QString& name, const QString& extra, const QString& hover,
                         const QString& pressed)
{
    return QStringLiteral("QPushButton#%1 {   background-color: transparent;   border: none;%2   "
                          "border-radius: 0;}QPushButton#%1:hover {   background-color: %3;}"
                          "QPushButton#%1:pressed {   background-color: %4;}")
        .arg(name, extra, hover, pressed);
}

// Every title button is 40x40 with a hand cursor. Each gets its own sheet because each sheet's
// rules name that button's object.
QPushButton* makeTitleButton(QWidget* parent, const QString& objectName, const QString& styleSheet)
{
    auto* button = new QPushButton(parent);
    button->setFixedSize(40, 40);
    button->setObjectName(objectName);
    button->setStyleSheet(styleSheet);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

const QString kHoverTint = QStringLiteral("rgba(255, 255, 255, 0.2)");
const QString kPressedTint = QStringLiteral("rgba(255, 255, 255, 0.3)");

}  // namespace

// Order matters. The title bar, tray and frame come first. Every page is then created before
// composePageStack, which reads processingContainer, imageProcessingPage and the other page
// pointers. The style sheet and re-polish come last.
void MainWindow::initUi()
{
    // Not combined with CustomizeWindowHint: together with the default button hints Qt
    // would drop the frameless hint again and the system title bar would come back.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground, false);
    // Files and folders dropped anywhere on the window are added to the file table.
    setAcceptDrops(true);
    // winId() makes Qt create the native window now, so the platform helper receives a real
    // handle.
    platform::prepareFramelessWindow(winId());
    isDraggingWindow = false;

    buildTitleBar();
    // Title bar events go to MainWindow::eventFilter first.
    titleBar->installEventFilter(this);
    titleLabel->show();
    titleLabel->update();

    buildTrayIcon();

    // The frame draws the 1 px blue border and white background around all content. Its layout
    // stacks the title bar above the row holding the menu and pages.
    auto* borderFrame = new QFrame(this);
    borderFrame->setObjectName(QStringLiteral("mainWindowBorderFrame"));
    borderFrame->setStyleSheet(QStringLiteral(
        "#mainWindowBorderFrame {    border: 1px solid #1976D2;    border-radius: 0px;    "
        "background-color: #ffffff;}"));
    setCentralWidget(borderFrame);
    auto* frameLayout = new QVBoxLayout(borderFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);
    auto* frameContent = new QWidget(borderFrame);
    auto* contentLayout = new QVBoxLayout(frameContent);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    frameLayout->addWidget(frameContent);
    contentLayout->addWidget(titleBar);
    auto* contentRow = new QWidget(frameContent);
    mainLayout = new QHBoxLayout(contentRow);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    contentLayout->addWidget(contentRow, 1);

    hideMenuBar();
    createSideMenu();
    createProcessingContainer();
    createImageManagementPage();
    createPersonalCenterPage();
    createAboutPage();
    createSettingsPage();
    createImageProcessingPage();

    // The side menu goes on the left and the stack on the right, with stretch 1 so the stack takes
    // the spare width.
    composePageStack();
    mainLayout->addWidget(menuWidget);
    mainLayout->addWidget(pageStack, 1);
    menuWidget->raise();

    // These names repeat what makeButton already set. They must be in place before loadStyleSheet
    // so the sheet's name selectors match.
    for (QPushButton* b : {addFilesButton, startButton})
        b->setObjectName(QStringLiteral("primaryButton"));
    for (QPushButton* b :
         {deleteSelectedButton, clearListButton, copyAllButton, copySelectedButton})
        b->setObjectName(QStringLiteral("secondaryButton"));

    loadStyleSheet();
    // Unpolishing and polishing makes the style re-evaluate each button against the sheet, now
    // that both the names and the sheet are set.
    for (QPushButton* b : {addFilesButton, startButton, deleteSelectedButton, clearListButton,
                           copyAllButton, copySelectedButton}) {
        b->style()->unpolish(b);
        b->style()->polish(b);
    }
}

// The title bar runs left to right: icon, title, stretch, then the message, settings, help and
// close buttons.
void MainWindow::buildTitleBar()
{
    titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setFixedHeight(45);
    titleBar->setAttribute(Qt::WA_StyledBackground, true);
    titleBar->setStyleSheet(QStringLiteral("QWidget#titleBar {   background-color: #1976D2;}"));
    auto* layout = new QHBoxLayout(titleBar);
    layout->setContentsMargins(15, 0, 10, 0);
    layout->setSpacing(8);

    auto* appIcon = new QLabel(titleBar);
    appIcon->setPixmap(QPixmap(QStringLiteral(":/icons/app.png"))
                           .scaled(20, 20, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    appIcon->setFixedSize(20, 20);
    layout->addWidget(appIcon);
    layout->addSpacing(8);

    titleLabel = new QLabel(kTitleText, titleBar);
    titleLabel->setStyleSheet(kTitleLabelStyle);
    titleLabel->setMinimumWidth(300);
    titleLabel->setMinimumHeight(30);
    titleLabel->setCursor(Qt::PointingHandCursor);
    connect(titleLabel, &QLabel::linkActivated, this, &MainWindow::onTitleVersionLabelClicked);
    layout->addWidget(titleLabel);
    layout->addStretch();

    // The container lets the badge overlap the message button's corner. The button sits at (0,0)
    // and the 18 px badge at (22,2), raised above it.
    auto* messageContainer = new QWidget(titleBar);
    messageContainer->setFixedSize(40, 40);
    messageContainer->setStyleSheet(QStringLiteral("background-color: transparent;"));
    const QString messageName = QStringLiteral("titleBarMessageButton");
    messageButton =
        makeTitleButton(messageContainer, messageName,
                        titleButtonStyle(messageName, QString(), kHoverTint, kPressedTint));
    messageButton->move(0, 0);
    messageButton->setIcon(QIcon(QStringLiteral(":/icons/envelope.svg")));
    messageButton->setIconSize(QSize(18, 18));
    connect(messageButton, &QPushButton::clicked, this, &MainWindow::onTitleBarMessageClicked);
    messageButton->installEventFilter(this);
    messageBadge = new QLabel(messageContainer);
    messageBadge->setObjectName(QStringLiteral("messageBadge"));
    messageBadge->setFixedSize(18, 18);
    messageBadge->move(22, 2);
    messageBadge->setAlignment(Qt::AlignCenter);
    messageBadge->setStyleSheet(QStringLiteral(
        "QLabel#messageBadge {   background-color: #ef4444;   color: white;   border-radius: 9px;   "
        "font-size: 10px;   font-weight: bold;}"));
    messageBadge->hide();
    messageBadge->raise();
    unreadMessageCount = 0;
    layout->addWidget(messageContainer);

    const QString settingsName = QStringLiteral("titleBarSettingsButton");
    settingsButton =
        makeTitleButton(titleBar, settingsName,
                        titleButtonStyle(settingsName, QString(), kHoverTint, kPressedTint));
    settingsButton->setIcon(QIcon(QStringLiteral(":/icons/settings-icon.svg")));
    settingsButton->setIconSize(QSize(18, 18));
    connect(settingsButton, &QPushButton::clicked, this, &MainWindow::onTitleBarSettingsClicked);
    layout->addWidget(settingsButton);

    const QString helpName = QStringLiteral("titleBarHelpButton");
    helpButton = makeTitleButton(
        titleBar, helpName,
        titleButtonStyle(helpName,
                         QStringLiteral("   color: white;   font-size: 16px;   font-weight: bold;"),
                         kHoverTint, kPressedTint));
    helpButton->setText(QStringLiteral("?"));
    connect(helpButton, &QPushButton::clicked, this, &MainWindow::onHelpButtonClicked);
    layout->addWidget(helpButton);

    const QString closeName = QStringLiteral("titleBarCloseButton");
    closeButton = makeTitleButton(
        titleBar, closeName,
        titleButtonStyle(closeName, QStringLiteral("   color: white;   font-size: 18px;"),
                         QStringLiteral("#e81123"), QStringLiteral("#c50f1f")));
    closeButton->setText(QStringLiteral("✕"));
    connect(closeButton, &QPushButton::clicked, this, &MainWindow::onTitleBarCloseClicked);
    layout->addWidget(closeButton);
}

// The tray menu offers two entries: show the window, and exit after confirmation. Activating the
// icon itself goes to onTrayIconActivated.
void MainWindow::buildTrayIcon()
{
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setIcon(QIcon(QStringLiteral(":/icons/app.png")));
    trayIcon->setToolTip(QStringLiteral("Halvane"));
    trayMenu = new QMenu(this);
    trayMenu->setStyleSheet(QStringLiteral(
        "QMenu {   background-color: #ffffff;   border: 1px solid #e5e7eb;   border-radius: 6px;   "
        "padding: 4px 0;}QMenu::item {   padding: 8px 24px 8px 16px;   background-color: transparent;   "
        "color: #374151;}QMenu::item:selected {   background-color: #f3f4f6;   color: #1f2937;}"
        "QMenu::item:pressed {   background-color: #e5e7eb;}"));
    QAction* showAction = trayMenu->addAction(QStringLiteral("显示主窗口"));
    QAction* exitAction = trayMenu->addAction(QStringLiteral("退出"));
    connect(showAction, &QAction::triggered, this, &MainWindow::showFromTray);
    connect(exitAction, &QAction::triggered, this, &MainWindow::confirmExitFromTray);
    connect(trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::onTrayIconActivated);
    trayIcon->setContextMenu(trayMenu);
    // Availability is read once, at build time.
    applyTrayAvailability(QSystemTrayIcon::isSystemTrayAvailable());
}

void MainWindow::applyTrayAvailability(bool available)
{
    trayAvailable = available;
    if (trayIcon)
        trayIcon->setVisible(available);
    // Hidden in the tray the window is still reachable, so closing a dialog while it is
    // hidden must not end the program; the exit entries quit explicitly. Without a tray
    // the window is never hidden, and closing it the usual way ends the program.
    QApplication::setQuitOnLastWindowClosed(!available);
}

// True only when the icon exists and the tray was reported available. onTitleBarCloseClicked uses
// it to choose between hiding and minimising.
bool MainWindow::hasUsableTray() const
{
    return trayIcon && trayAvailable;
}

// menuBar() creates QMainWindow's menu bar if there is none. Hiding it, fixing its height at zero
// and giving it Ignored policy keep it from taking any space.
void MainWindow::hideMenuBar()
{
    hiddenMenuBar = menuBar();
    hiddenMenuBar->hide();
    hiddenMenuBar->setFixedHeight(0);
    hiddenMenuBar->setMaximumHeight(0);
    hiddenMenuBar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

// Builds a 160 px wide column: the logo, a 5 px gap, then the menu buttons.
void MainWindow::createSideMenu()
{
    menuWidget = new QWidget(this);
    menuWidget->setFixedWidth(160);
    menuWidget->setObjectName(QStringLiteral("menuWidget"));
    menuWidget->setAttribute(Qt::WA_StyledBackground, true);
    menuLayout = new QVBoxLayout(menuWidget);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->setSpacing(0);

    logoLabel = new QLabel(menuWidget);
    QPixmap logo(QStringLiteral(":/meunlogo.png"));
    if (logo.width() > 200)
        logo = logo.scaledToWidth(200, Qt::SmoothTransformation);
    logoLabel->setPixmap(logo);
    logoLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    logoLabel->setAlignment(Qt::AlignCenter);
    logoLabel->setObjectName(QStringLiteral("logoLabel"));
    logoLabel->setMargin(0);
    menuLayout->addWidget(logoLabel);
    menuLayout->setAlignment(logoLabel, Qt::AlignHCenter);
    menuLayout->addSpacerItem(new QSpacerItem(1, 5, QSizePolicy::Fixed, QSizePolicy::Fixed));
    logoLabel->raise();
    menuWidget->raise();

    addMenuButtons();
}

// Buttons stack in call order, and the stretch pushes the exit entry to the bottom. The image
// management button is created but hidden.
void MainWindow::addMenuButtons()
{
    createMenuButton(processingMenuButton, QStringLiteral("图片处理"),
                     QStringLiteral("image-processing-icon"));
    createMenuButton(imageManagementMenuButton, QStringLiteral("图片管理"),
                     QStringLiteral("image-management-icon"));
    imageManagementMenuButton->hide();
    createMenuButton(accountMenuButton, QStringLiteral("登录"), QStringLiteral("login-icon"));
    menuLayout->addStretch(1);
    createMenuButton(exitMenuButton, QStringLiteral("退出软件"), QStringLiteral("exit-icon"));
    // The exit entry asks and quits; it is no page, so it must not stay marked as the
    // current one after the question is answered No.
    exitMenuButton->setCheckable(false);
    processingMenuButton->setChecked(true);

    // Each page button's lambda passes the button itself, so one handler decides which page to
    // show.
    for (QPushButton* button :
         {processingMenuButton, imageManagementMenuButton, accountMenuButton}) {
        connect(button, &QPushButton::clicked, this,
                [this, button] { onSideMenuButtonClicked(button); });
    }
    connect(exitMenuButton, &QPushButton::clicked, this, &MainWindow::onExitMenuClicked);
}

// Takes the member pointer by reference so the caller's member is assigned. Each button is
// checkable and gets an icon only when menuIconForName knows the name. It is appended to
// menuLayout, so call order is on-screen order.
void MainWindow::createMenuButton(QPushButton*& button, const QString& text,
                                  const QString& iconName)
{
    button = new QPushButton(this);
    button->setObjectName(QStringLiteral("menuButton"));
    button->setFixedHeight(50);
    button->setCheckable(true);
    MenuIcon icon;
    QColor color;
    if (menuIconForName(iconName, &icon, &color)) {
        button->setIcon(QIcon(paintMenuIcon(color, icon)));
        button->setIconSize(QSize(24, 24));
    }
    button->setText(text);
    menuLayout->addWidget(button);
    // The button's events go to MainWindow::eventFilter first.
    button->installEventFilter(this);
}

// Stack indices follow the list order: 0 processing, 1 image management, 2 personal center, 3
// about, 4 settings. onSideMenuButtonClicked switches by these numbers, so reordering the list
// changes which page each menu button opens.
void MainWindow::composePageStack()
{
    pageStack = new QStackedWidget(this);

    // The processing page is a row: a padded column holding processingContainer on the left, and
    // imageProcessingPage taking the remaining width.
    auto* processingPage = new QWidget(pageStack);
    auto* processingRow = new QHBoxLayout(processingPage);
    processingRow->setContentsMargins(0, 0, 0, 0);
    processingRow->setSpacing(0);
    auto* column = new QWidget(processingPage);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 20, 0, 20);
    columnLayout->setSpacing(0);
    columnLayout->addWidget(processingContainer);
    processingRow->addWidget(column);
    processingRow->addWidget(imageProcessingPage, 1);
    // The column and every page share the name contentWidget, so one style sheet rule covers them
    // all.
    column->setObjectName(QStringLiteral("contentWidget"));

    const QList<QWidget*> pages{processingPage, imageManagementPage, personalCenterPage, aboutPage,
                                settingsPage};
    for (QWidget* page : pages) {
        page->setObjectName(QStringLiteral("contentWidget"));
        pageStack->addWidget(page);
    }
    pageStack->setCurrentIndex(0);
}

// A missing or unopenable resource returns silently and sets no sheet. After the sheet is set,
// processEvents lets pending events be handled before the caller re-polishes the buttons.
void MainWindow::loadStyleSheet()
{
    QFile file(QStringLiteral(":/styles/styles.qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream stream(&file);
    const QString sheet = stream.readAll();
    file.close();
    qApp->setStyleSheet(sheet);
    QCoreApplication::processEvents();
}

// Paints the base window, then a 1 px grey outline at the outer edge and a 3 px red rectangle one
// pixel inside it.
void MainWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(QStringLiteral("#d0d0d0")), 1));
    painter.drawRect(0, 0, width() - 1, height() - 1);
    painter.setPen(QPen(Qt::red, 3));
    painter.drawRect(1, 1, width() - 3, height() - 3);
}

// Runs on every show, including a return from the tray, so both calls repeat each time.
void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    updateTitleVersionLabel();
    startAccountChecksAfterShow();
}

bool MainWindow::startWindowDrag(QMouseEvent* event)
{
    // Let the window system move the window where it can (X11, Wayland, Windows);
    // otherwise follow the mouse ourselves.
    if (QWindow* window = windowHandle(); window && window->startSystemMove()) {
        isDraggingWindow = false;
        return true;
    }
    isDraggingWindow = true;
    // The offset runs from the frame's top-left to the cursor. Example: a cursor at (500,300) with
    // the frame at (400,250) gives (100,50). A later cursor at (600,320) then makes dragWindow
    // move the frame to (500,270).
    dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    return true;
}

// Moves without checking isDraggingWindow itself, and always returns true.
bool MainWindow::dragWindow(QMouseEvent* event)
{
    move(event->globalPosition().toPoint() - dragOffset);
    return true;
}

// Clears the manual-drag flag and returns true, like the other two drag helpers.
bool MainWindow::endWindowDrag()
{
    isDraggingWindow = false;
    return true;
}

// Unchecks the three page buttons, checks the clicked one, then picks the stack index. The indices
// must match the page order set in composePageStack.
void MainWindow::onSideMenuButtonClicked(QPushButton* button)
{
    processingMenuButton->setChecked(false);
    imageManagementMenuButton->setChecked(false);
    accountMenuButton->setChecked(false);
    button->setChecked(true);
    if (button == processingMenuButton)
        pageStack->setCurrentIndex(0);
    else if (button == imageManagementMenuButton)
        pageStack->setCurrentIndex(1);
    else if (button == accountMenuButton)
        pageStack->setCurrentIndex(2);
}

// Switches by widget rather than index, so it does not depend on the stack order.
void MainWindow::onTitleBarSettingsClicked()
{
    processingMenuButton->setChecked(false);
    accountMenuButton->setChecked(false);
    pageStack->setCurrentWidget(settingsPage);
}

void MainWindow::onHelpButtonClicked()
{
    processingMenuButton->setChecked(false);
    accountMenuButton->setChecked(false);
    pageStack->setCurrentWidget(aboutPage);
}

void MainWindow::onAboutMenuClicked()
{
    pageStack->setCurrentWidget(aboutPage);
}

void MainWindow::onSettingsMenuClicked()
{}

void MainWindow::onSettingsSaved()
{}

// With a usable tray the window hides, and a tray message is shown for 2000 ms.
void MainWindow::onTitleBarCloseClicked()
{
    if (!hasUsableTray()) {
        // Without a tray a hidden window could never be brought back.
        showMinimized();
        return;
    }
    hide();
    trayIcon->showMessage(QStringLiteral("Halvane"), QStringLiteral("程序已最小化至系统托盘"),
                          QSystemTrayIcon::Information, 2000);
}

// Clears only the minimised bit. Show, raise and activate then bring the window to the front with
// focus.
void MainWindow::showFromTray()
{
    // Without a tray the close button minimised the window: bring it back as it was.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Trigger is a single click. Every other activation reason, such as a context-menu click, does
// nothing here.
void MainWindow::onTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
        showFromTray();
}

// Quits only on Yes. No or closing the box leaves everything as it was, and the exit button is not
// checkable, so no menu state changes.
void MainWindow::onExitMenuClicked()
{
    const auto answer = QMessageBox::question(
        this, QStringLiteral("退出软件"), QStringLiteral("确定要退出软件吗？"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer == QMessageBox::Yes)
        QCoreApplication::quit();
}

// Parentless, so the question does not depend on the window, which may be hidden in the tray. The
// icon is hidden before quitting.
void MainWindow::confirmExitFromTray()
{
    const auto answer = QMessageBox::question(
        nullptr, QStringLiteral("退出软件"), QStringLiteral("确定要退出软件吗？"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes)
        return;
    if (trayIcon)
        trayIcon->hide();
    QCoreApplication::quit();
}

// Called from showEvent. Each time, it resets the title to the fixed text in plain format with an
// arrow cursor and the shared style. Returns early if the title bar has not been built.
void MainWindow::updateTitleVersionLabel()
{
    if (!titleLabel)
        return;
    titleLabel->setText(kTitleText);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setCursor(Qt::ArrowCursor);
    titleLabel->setStyleSheet(kTitleLabelStyle);
    titleLabel->show();
    titleLabel->update();
}
