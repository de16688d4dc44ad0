// Page 2, the personal centre: a tab bar over the login form, the my-info card and the
// message centre, and the two ways of switching between them.

#include "ui/MainWindow.h"

#include "account/window/ServiceText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Tab buttons are checkable, and the :checked rule draws the blue underline and bold text that
// mark the current tab; showPersonalCenterTab sets the checked state that this style reacts to.
const char* const kTabStyle =
    "QPushButton { background: transparent; color: #6b7280; border: none; border-bottom: 3px solid transparent;"
    " border-radius: 0px; padding: 0 16px; font-size: 14px; font-weight: normal; }"
    "QPushButton:hover { color: #3b82f6; background: #f3f4f6; border-radius: 0px; }"
    "QPushButton:checked { color: #3b82f6; border-bottom: 3px solid #3b82f6; font-weight: bold;"
    " border-radius: 0px; }";
// Shared by the e-mail and verification-code edits through styledEdit; the :focus rule switches
// the background to white while the user types.
const char* const kLineEditStyle =
    "QLineEdit { height: 44px; font-size: 14px; color: #333333; background: #f8f9fa; border: 1px solid #e9ecef;"
    " border-radius: 8px; padding: 0 16px; }"
    "QLineEdit:focus { border-color: #3b82f6; background: white; }"
    "QLineEdit:hover { border-color: #ced4da; }";
// The :disabled rule matters from the start, because the send-code button is created disabled and
// stays so until the e-mail handler enables it.
const char* const kSendCodeStyle =
    "QPushButton { height: 44px; font-size: 13px; font-weight: 500; color: #3b82f6; background: #f0f9ff;"
    " border: 1px solid #dbeafe; border-radius: 8px; padding: 0 16px; }"
    "QPushButton:hover { background: #e0f2fe; border-color: #bfdbfe; }"
    "QPushButton:pressed { background: #dbf4ff; }"
    "QPushButton:disabled { color: #93c5fd; background: #f8fafc; border-color: #f1f5f9; }";
// The login button is also created disabled, so its pale :disabled look is what the user sees
// first.
const char* const kLoginButtonStyle =
    "QPushButton { height: 48px; font-size: 15px; font-weight: 600; color: white; background: #3b82f6;"
    " border: none; border-radius: 8px; padding: 0 24px; }"
    "QPushButton:hover { background: #2563eb; }"
    "QPushButton:pressed { background: #1d4ed8; }"
    "QPushButton:disabled { background: #93c5fd; color: #eff6ff; }";
const char* const kFieldLabelStyle = "font-size: 13px; font-weight: 500; color: #333333;";
// Both pager buttons start disabled, so the :disabled colours are their first appearance until
// paging logic enables them.
const char* const kPagerButtonStyle =
    "QPushButton { background: #f3f4f6; border: 1px solid #d1d5db; border-radius: 4px; color: #374151;"
    " font-size: 12px; }"
    "QPushButton:hover { background: #e5e7eb; }"
    "QPushButton:disabled { background: #f9fafb; color: #9ca3af; }";
// The %1 in the track background is a placeholder; each user must fill it with QString::arg before
// applying the sheet, as the my-info scroll area does with "transparent" and the message list does
// with "white", or the literal %1 would stay in the style sheet.
const char* const kThinScrollBar =
    "QScrollBar:vertical { width: 6px; background: %1; }"
    "QScrollBar::handle:vertical { background: #d1d5db; border-radius: 3px; min-height: 30px; }"
    "QScrollBar::handle:vertical:hover { background: #9ca3af; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }";

// The style strings here are plain ASCII, so reading them as Latin-1 is lossless; the label is
// parented at once, so Qt owns and deletes it with the parent.
QLabel* styledLabel(const QString& text, const char* style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QString::fromLatin1(style));
    return label;
}

// The new vertical layout is appended to into immediately and returned, so the caller's next
// addWidget or addLayout lands directly under the caption with 6 px spacing.
QVBoxLayout* fieldGroup(const QString& caption, QWidget* parent, QVBoxLayout* into)
{
    auto* group = new QVBoxLayout;
    group->setSpacing(6);
    group->setContentsMargins(0, 0, 0, 0);
    group->addWidget(styledLabel(caption, kFieldLabelStyle, parent));
    into->addLayout(group);
    return group;
}

// The object name is set so each edit can be told apart by name, while the shared line-edit style
// gives every field the same 44 px height.
QLineEdit* styledEdit(const QString& objectName, const QString& placeholder, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(placeholder);
    edit->setStyleSheet(QString::fromLatin1(kLineEditStyle));
    return edit;
}

}  // namespace

// Order matters here: personalCenterStack must exist before the three page builders run, because
// each of them uses it as the parent of its page widget.
void MainWindow::createPersonalCenterPage()
{
    personalCenterPage = new QWidget(this);
    auto* layout = new QVBoxLayout(personalCenterPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createPersonalCenterTabBar(personalCenterPage));

    // Stack pages are added as login, my-info, messages, so stack indices 0, 1 and 2 line up with
    // the three tab buttons; showPersonalCenterTab and updateAccountMenuButton rely on that
    // correspondence.
    personalCenterStack = new QStackedWidget(personalCenterPage);
    personalCenterStack->addWidget(createLoginPage());
    personalCenterStack->addWidget(createMyInfoPage());
    personalCenterStack->addWidget(createMessagePage());
    // A stretch factor of 1 lets the stack take all the height left under the fixed 50 px tab bar.
    layout->addWidget(personalCenterStack, 1);

    // Wiring runs only after every builder has returned, since it dereferences the member pointers
    // those builders fill in.
    connectPersonalCenterPage();
    setupVerificationCountdown();
}

QWidget* MainWindow::createPersonalCenterTabBar(QWidget* page)
{
    auto* bar = new QWidget(page);
    bar->setObjectName(QStringLiteral("personalCenterTabBar"));
    bar->setFixedHeight(50);
    // A plain QWidget paints a style-sheet background only with WA_StyledBackground set; without
    // it, the white bar and its bottom border would not be drawn.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral(
        "#personalCenterTabBar { background: white; border-bottom: 1px solid #e5e7eb; }"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(0);
    // Exactly three tabs are made, in the same order as the stack pages; updateAccountMenuButton
    // does nothing unless personalCenterTabButtons holds exactly three buttons.
    const QStringList texts = {QStringLiteral("登录"), QStringLiteral("我的信息"),
                               QStringLiteral("我的消息")};
    for (int i = 0; i < texts.size(); ++i) {
        auto* button = new QPushButton(texts.at(i), bar);
        button->setCheckable(true);
        button->setFixedHeight(50);
        button->setCursor(Qt::PointingHandCursor);
        button->setProperty("tabIndex", i);
        button->setStyleSheet(QString::fromLatin1(kTabStyle));
        // i is captured by value, so each button reports its own index; for example, the third
        // button always calls onPersonalCenterTabClicked(2).
        connect(button, &QPushButton::clicked, this, [this, i] { onPersonalCenterTabClicked(i); });
        personalCenterTabButtons.append(button);
        row->addWidget(button);
    }
    // The buttons are not in an exclusive group, so the initial checked state is set by hand to
    // match the stack's default page 0; later changes go through showPersonalCenterTab, which
    // unchecks the others.
    personalCenterTabButtons.first()->setChecked(true);
    // The trailing stretch keeps the tabs packed at the left edge instead of spreading them across
    // the bar.
    row->addStretch();
    return bar;
}

// The card sits in a container capped at 380 px wide and centred horizontally, so the form stays
// narrow on wide windows.
QWidget* MainWindow::createLoginPage()
{
    auto* page = new QWidget(personalCenterStack);
    page->setObjectName(QStringLiteral("loginPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 30, 0, 10);
    auto* container = new QWidget(page);
    container->setMaximumWidth(380);
    auto* containerRow = new QHBoxLayout(container);
    containerRow->setAlignment(Qt::AlignCenter);
    containerRow->setContentsMargins(0, 0, 0, 0);
    containerRow->addWidget(createLoginCard(container));
    layout->addWidget(container);
    // The expanding spacer, at least 80 px tall, takes up the spare height below the card, so the
    // card sits near the top instead of in the vertical middle.
    layout->addItem(new QSpacerItem(0, 80, QSizePolicy::Minimum, QSizePolicy::Expanding));
    return page;
}

// Besides returning the card, this fills the members emailEdit, verificationEdit,
// sendVerificationButton, loginButton and loginErrorLabel, which the session code reads and
// enables later.
QWidget* MainWindow::createLoginCard(QWidget* parent)
{
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("loginFormWidget"));
    card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral(
        "#loginFormWidget { background: white; border-radius: 16px; padding: 15px; }"));
    auto* layout = new QVBoxLayout(card);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(12);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* title =
        styledLabel(QStringLiteral("登录"),
                    "font-size: 24px; font-weight: 700; color: #1a1a1a; margin-bottom: 8px;", card);
    title->setObjectName(QStringLiteral("loginTitleLabel"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* subtitle = styledLabel(QStringLiteral("欢迎回来，请登录您的账号"),
                                 "font-size: 14px; color: #666666; margin-bottom: 16px;", card);
    subtitle->setObjectName(QStringLiteral("loginSubtitleLabel"));
    subtitle->setAlignment(Qt::AlignCenter);
    layout->addWidget(subtitle);

    // The caption group is added to the card layout before the edit goes into it, so the label
    // always sits above the field.
    emailEdit = styledEdit(QStringLiteral("emailEdit"), QStringLiteral("请输入邮箱地址"), card);
    fieldGroup(QStringLiteral("邮箱"), card, layout)->addWidget(emailEdit);

    QVBoxLayout* codeGroup = fieldGroup(QStringLiteral("验证码"), card, layout);
    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(12);
    verificationEdit =
        styledEdit(QStringLiteral("verificationEdit"), QStringLiteral("请输入验证码"), card);
    // Stretch 1 gives the spare width of the row to the code edit, while the send button keeps its
    // natural width.
    codeRow->addWidget(verificationEdit, 1);
    sendVerificationButton = new QPushButton(QStringLiteral("发送验证码"), card);
    sendVerificationButton->setObjectName(QStringLiteral("sendVerificationButton"));
    // The button starts disabled; it changes only through updateSendCodeButtonState, which
    // connectPersonalCenterPage hooks to the e-mail edit's textChanged.
    sendVerificationButton->setEnabled(false);
    sendVerificationButton->setMinimumHeight(44);
    sendVerificationButton->setStyleSheet(QString::fromLatin1(kSendCodeStyle));
    codeRow->addWidget(sendVerificationButton);
    codeGroup->addLayout(codeRow);

    loginButton = new QPushButton(QStringLiteral("登录"), card);
    loginButton->setObjectName(QStringLiteral("loginButton"));
    // The button starts disabled; updateLoginButtonState, driven by the code edit's textChanged,
    // is the handler that turns it on.
    loginButton->setEnabled(false);
    loginButton->setMinimumHeight(48);
    loginButton->setStyleSheet(QString::fromLatin1(kLoginButtonStyle));
    layout->addWidget(loginButton);

    // This label also serves as the notice area for showLoginNotice, which replaces both its text
    // and this red style sheet for each kind of notice.
    loginErrorLabel =
        styledLabel(QString(),
                    "color: #dc2626; font-size: 13px; padding: 12px; background-color: #fef2f2;"
                    " border: 1px solid #fecaca; border-radius: 8px; margin-top: -8px;",
                    card);
    loginErrorLabel->setObjectName(QStringLiteral("loginErrorLabel"));
    // It shows the service's refusal messages: as written, never read as markup.
    loginErrorLabel->setTextFormat(Qt::PlainText);
    loginErrorLabel->setWordWrap(true);
    loginErrorLabel->setAlignment(Qt::AlignCenter);
    // The label stays hidden until showLoginNotice shows it; hideLoginNotice hides it again.
    loginErrorLabel->hide();
    layout->addWidget(loginErrorLabel);

    auto* footer = styledLabel(QStringLiteral("未注册的邮箱验证后将自动创建账号"),
                               "font-size: 12px; color: #9ca3af; margin-top: 8px;", card);
    footer->setAlignment(Qt::AlignCenter);
    layout->addWidget(footer);
    return card;
}

// The info card sits inside a scroll area, while the logout bar is added to the page outside it,
// so the button stays pinned at the bottom whatever the card's height.
QWidget* MainWindow::createMyInfoPage()
{
    auto* page = new QWidget(personalCenterStack);
    page->setObjectName(QStringLiteral("myInfoPage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* scroll = new QScrollArea(page);
    // A resizable widget makes the content follow the viewport width, and with the horizontal bar
    // switched off, the card never scrolls sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }")
                          + QString::fromLatin1(kThinScrollBar).arg(QStringLiteral("transparent")));
    auto* content = new QWidget(scroll);
    content->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setAlignment(Qt::AlignTop);
    contentLayout->setSpacing(15);
    contentLayout->setContentsMargins(30, 30, 30, 15);

    auto* card = new QWidget(content);
    card->setObjectName(QStringLiteral("infoCardWidget"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#infoCardWidget { background: white; border: 1px solid #e5e7eb;"
                       " border-radius: 12px; }"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setSpacing(15);
    cardLayout->setContentsMargins(25, 20, 25, 20);

    auto* firstRow = new QHBoxLayout;
    firstRow->setContentsMargins(0, 0, 0, 0);
    firstRow->setSpacing(15);
    auto* avatar = styledLabel(QStringLiteral("👤"),
                               "background: #e0e7ff; border-radius: 28px; font-size: 28px;", card);
    avatar->setFixedSize(56, 56);
    avatar->setAlignment(Qt::AlignCenter);
    firstRow->addWidget(avatar);
    auto* details = new QVBoxLayout;
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(3);
    // The starting text is the same logged-out text that fillMyInfoCard writes back when nobody is
    // logged in.
    userInfoLabel = styledLabel(QStringLiteral("未登录"),
                                "font-size: 15px; font-weight: bold; color: #1f2937;", card);
    userInfoLabel->setObjectName(QStringLiteral("userInfoLabel"));
    details->addWidget(userInfoLabel);
    auto* detailRow = new QHBoxLayout;
    detailRow->setSpacing(8);
    userEmailDetailLabel = styledLabel(QString(), "font-size: 12px; color: #6b7280;", card);
    userIdDetailLabel = styledLabel(QString(), "font-size: 12px; color: #6b7280;", card);
    for (QLabel* label : {userEmailDetailLabel, userIdDetailLabel})
        label->setObjectName(QStringLiteral("userInfoLabel"));
    detailRow->addWidget(userEmailDetailLabel);
    // fillMyInfoCard finds this separator by its object name "userInfoSeparator" and shows it only
    // while logged in, so renaming it would leave the separator always shown.
    auto* separator = styledLabel(QStringLiteral("|"), "font-size: 12px; color: #d1d5db;", card);
    separator->setObjectName(QStringLiteral("userInfoSeparator"));
    detailRow->addWidget(separator);
    detailRow->addWidget(userIdDetailLabel);
    detailRow->addStretch();
    details->addLayout(detailRow);
    firstRow->addLayout(details, 1);
    firstRow->addStretch();
    cardLayout->addLayout(firstRow);

    // The label is created hidden, below the user row, with its own red error look.
    myInfoErrorLabel =
        styledLabel(QString(),
                    "color: #dc2626; font-size: 12px; padding: 8px; background-color: #fef2f2;"
                    " border: 1px solid #fecaca; border-radius: 8px;",
                    card);
    myInfoErrorLabel->setObjectName(QStringLiteral("errorLabel"));
    myInfoErrorLabel->setWordWrap(true);
    myInfoErrorLabel->setAlignment(Qt::AlignCenter);
    myInfoErrorLabel->hide();
    cardLayout->addWidget(myInfoErrorLabel);
    contentLayout->addWidget(card);
    scroll->setWidget(content);
    // Stretch 1 on the scroll area leaves the bottom bar at its natural height.
    layout->addWidget(scroll, 1);

    auto* bottomBar = new QWidget(page);
    bottomBar->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* bottomRow = new QHBoxLayout(bottomBar);
    bottomRow->setContentsMargins(30, 10, 30, 20);
    // connectPersonalCenterPage connects this button to confirmLogout, which asks before clearing
    // the login.
    logoutButton = new QPushButton(QStringLiteral("退出登录"), bottomBar);
    logoutButton->setMinimumHeight(44);
    logoutButton->setCursor(Qt::PointingHandCursor);
    logoutButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: #dc2626; border: 1px solid #fecaca; border-radius: 8px;"
        " font-size: 14px; font-weight: 500; }"
        "QPushButton:hover { background: #fef2f2; border-color: #dc2626; }"
        "QPushButton:pressed { background: #fee2e2; }"));
    bottomRow->addWidget(logoutButton);
    layout->addWidget(bottomBar);
    return page;
}

// The page splits into a list pane fixed at 320 px on the left, with a list, header and pager, and
// a detail pane on the right that takes the rest of the width.
QWidget* MainWindow::createMessagePage()
{
    auto* page = new QWidget(personalCenterStack);
    page->setObjectName(QStringLiteral("messagePage"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#messagePage { background: white; }"));
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* left = new QWidget(page);
    left->setObjectName(QStringLiteral("messageListPane"));
    left->setFixedWidth(320);
    left->setAttribute(Qt::WA_StyledBackground);
    left->setStyleSheet(QStringLiteral(
        "#messageListPane { background: #f9fafb; border-right: 1px solid #e5e7eb; }"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 1, 0);  // leaves the right border visible
    leftLayout->setSpacing(0);
    auto* header =
        styledLabel(QStringLiteral("消息列表"),
                    "font-size: 16px; font-weight: bold; color: #1f2937; padding: 0 20px;"
                    " background: white; border-bottom: 1px solid #e5e7eb;",
                    left);
    header->setFixedHeight(50);
    header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    leftLayout->addWidget(header);

    messageListWidget = new QListWidget(left);
    messageListWidget->setObjectName(QStringLiteral("messageListWidget"));
    messageListWidget->setStyleSheet(
        QStringLiteral("QListWidget { background: white; border: none; }"
                       "QListWidget::item { border-bottom: 1px solid #e5e7eb; }")
        + QString::fromLatin1(kThinScrollBar).arg(QStringLiteral("white")));
    messageListWidget->setCursor(Qt::PointingHandCursor);
    messageListWidget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // An expanding size policy lets the list fill the height between the 50 px header and the 40
    // px pager.
    messageListWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    leftLayout->addWidget(messageListWidget);

    auto* pager = new QWidget(left);
    pager->setObjectName(QStringLiteral("messagePager"));
    pager->setFixedHeight(40);
    pager->setAttribute(Qt::WA_StyledBackground);
    pager->setStyleSheet(
        QStringLiteral("#messagePager { background: white; border-top: 1px solid #e5e7eb; }"));
    auto* pagerRow = new QHBoxLayout(pager);
    pagerRow->setContentsMargins(10, 0, 10, 0);
    pagerRow->setSpacing(10);
    messagePrevButton = new QPushButton(QStringLiteral("上一页"), pager);
    messageNextButton = new QPushButton(QStringLiteral("下一页"), pager);
    // The label starts with a one-page placeholder text, matching the two pager buttons that start
    // disabled below.
    messagePageLabel =
        styledLabel(QStringLiteral("第 1 页 / 共 1 页"), "color: #6b7280; font-size: 12px;", pager);
    messagePageLabel->setAlignment(Qt::AlignCenter);
    // One loop gives both pager buttons the same fixed 70×32 size, the same disabled start and the
    // same style, so the two stay alike.
    for (QPushButton* button : {messagePrevButton, messageNextButton}) {
        button->setFixedSize(70, 32);
        button->setEnabled(false);
        button->setStyleSheet(QString::fromLatin1(kPagerButtonStyle));
    }
    pagerRow->addWidget(messagePrevButton);
    // Stretch 1 keeps the page label centred between the previous and next buttons.
    pagerRow->addWidget(messagePageLabel, 1);
    pagerRow->addWidget(messageNextButton);
    leftLayout->addWidget(pager);
    layout->addWidget(left);

    auto* detail = new QWidget(page);
    detail->setStyleSheet(QStringLiteral("background: white;"));
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(40, 40, 40, 40);
    detailLayout->setSpacing(24);
    // The title and content labels hold prompt texts until showMessageDetail, connected to the
    // list's itemClicked, fills them for a chosen message.
    messageDetailTitleLabel = styledLabel(
        QStringLiteral("请选择一条消息查看详情"),
        "font-size: 22px; font-weight: bold; color: #1f2937; margin-bottom: 8px;", detail);
    messageDetailTitleLabel->setAlignment(Qt::AlignLeft);
    messageDetailContentLabel = styledLabel(QStringLiteral("点击左侧消息列表查看消息详情"),
                                            "font-size: 14px; color: #6b7280;", detail);
    messageDetailContentLabel->setAlignment(Qt::AlignLeft);
    // Word wrap lets long message bodies break across lines instead of widening the detail pane.
    messageDetailContentLabel->setWordWrap(true);
    detailLayout->addWidget(messageDetailTitleLabel);
    detailLayout->addWidget(messageDetailContentLabel);
    // The trailing stretch keeps the title and body at the top of the pane.
    detailLayout->addStretch();
    layout->addWidget(detail, 1);
    return page;
}

// Each connection dereferences a pointer set by the page builders, so this must run after
// createLoginPage, createMyInfoPage and createMessagePage.
void MainWindow::connectPersonalCenterPage()
{
    connect(messagePrevButton, &QPushButton::clicked, this, &MainWindow::showPreviousMessagePage);
    connect(messageNextButton, &QPushButton::clicked, this, &MainWindow::showNextMessagePage);
    // The send-code button follows the e-mail text, and the login button follows the code text;
    // both buttons stay disabled until these handlers turn them on.
    connect(emailEdit, &QLineEdit::textChanged, this, &MainWindow::updateSendCodeButtonState);
    connect(verificationEdit, &QLineEdit::textChanged, this, &MainWindow::updateLoginButtonState);
    connect(sendVerificationButton, &QPushButton::clicked, this, &MainWindow::sendVerificationCode);
    connect(loginButton, &QPushButton::clicked, this, &MainWindow::verifyCodeAndLogin);
    connect(logoutButton, &QPushButton::clicked, this, &MainWindow::confirmLogout);
    connect(messageListWidget, &QListWidget::itemClicked, this, &MainWindow::showMessageDetail);
}

// The buttons are not mutually exclusive, so every one is set explicitly: for index 2, buttons 0
// and 1 are unchecked and button 2 is checked, and then the stack shows page 2.
void MainWindow::showPersonalCenterTab(int index)
{
    for (int i = 0; i < personalCenterTabButtons.size(); ++i)
        personalCenterTabButtons.at(i)->setChecked(i == index);
    personalCenterStack->setCurrentIndex(index);
}

// Index 2 is the message tab; the reload is posted with a zero-delay timer, so it runs from the
// event loop after the tab switch, and only while logged in.
void MainWindow::onPersonalCenterTabClicked(int index)
{
    showPersonalCenterTab(index);
    if (index == 2 && isLoggedIn)
        QTimer::singleShot(0, this, &MainWindow::reloadMessageList);
}

// The other two menu buttons are unchecked by hand so that only the account button looks active,
// and then the main stack is switched to the personal-centre page.
void MainWindow::onTitleBarMessageClicked()
{
    processingMenuButton->setChecked(false);
    imageManagementMenuButton->setChecked(false);
    accountMenuButton->setChecked(true);
    pageStack->setCurrentWidget(personalCenterPage);
    // When logged out, the call stops after the page switch, leaving whichever tab
    // updateAccountMenuButton last chose, which for a logged-out state is the login tab.
    if (!isLoggedIn)
        return;
    showPersonalCenterTab(2);
    fetchMessageList(false, 0);
}

// The card shows the e-mail address and the user id of the logged-in account.
void MainWindow::fillMyInfoCard()
{
    // This returns early if the card has not been built yet, so refreshAccountDisplay can run
    // before the page exists without touching null labels.
    if (!userInfoLabel)
        return;
    // The separator is looked up under the personal-centre page and hidden when logged out, so the
    // empty detail row shows no stray bar.
    if (auto* separator =
            personalCenterPage->findChild<QLabel*>(QStringLiteral("userInfoSeparator")))
        separator->setVisible(isLoggedIn);
    // When logged out, the detail labels are cleared rather than hidden, so the row keeps its
    // layout but shows nothing.
    if (!isLoggedIn) {
        userInfoLabel->setText(QStringLiteral("未登录"));
        userEmailDetailLabel->clear();
        userIdDetailLabel->clear();
        return;
    }
    // The address of a saved login is read back from disk, where anything may have put it.
    ServiceText::show(userInfoLabel, userEmail.isEmpty() ? QStringLiteral("已登录") : userEmail);
    ServiceText::show(
        userEmailDetailLabel,
        QStringLiteral("邮箱：%1").arg(userEmail.isEmpty() ? QStringLiteral("未知") : userEmail));
    // The numeric user id is put in with setText, unlike the e-mail, which goes through
    // ServiceText::show.
    userIdDetailLabel->setText(QStringLiteral("用户ID：%1").arg(userId));
}
