// Tab 1 of the settings page: one named configuration of each upload kind with its profile
// row, and the default upload method. The widgets only show and collect values; filling them
// and storing them belong to the profile, load and save files.

#include "ui/MainWindow.h"
#include "ui/settings/SettingsPageWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kDomainPlaceholder =
    QStringLiteral("示例: img.example.com (无需http://或https://前缀)");

// The text is the field's starting value, which a loaded configuration may replace; the
// placeholder shows only while the field is empty.
QLineEdit* createEdit(QWidget* parent, const QString& text, const QString& placeholder)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// A form container with its layout, placed under the profile row of a kind's tab.
QFormLayout* addFormContainer(QVBoxLayout* tabLayout, QWidget* tab)
{
    // The container is the parent of the form, so callers recover it with parentWidget() and
    // create their fields inside it; it lands under the profile row because callers add that row
    // to the tab layout first.
    auto* container = new QWidget(tab);
    auto* form = new QFormLayout(container);
    tabLayout->addWidget(container);
    return form;
}

// Reads the toggle's checked state instead of a signal argument, so the three visibility slots can
// share it. Checked shows plain text with the lock glyph; unchecked masks the text with the eye
// glyph, the state createSecretRow starts in.
void setSecretVisible(QLineEdit* edit, QPushButton* toggle)
{
    const bool visible = toggle->isChecked();
    edit->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    toggle->setText(visible ? QStringLiteral("🔒") : QStringLiteral("👁"));
}

}  // namespace

// The connects must follow the create calls, because createProfileRow and createSecretRow are what
// assign the combo, button and toggle members. The combos are refreshed only after being
// connected, so if a refresh sets a current index, the change handler shows that configuration in
// the fields.
void MainWindow::createUploadSettingsTab()
{
    uploadSettingsPage = new QWidget(settingsTabStack);
    uploadSettingsPage->setStyleSheet(QStringLiteral("background-color: #f9fafb;"));
    auto* pageLayout = new QVBoxLayout(uploadSettingsPage);
    pageLayout->setContentsMargins(20, 20, 20, 20);
    uploadSettingsTabs = new QTabWidget(uploadSettingsPage);

    // Sub-tab order is OSS, default method, FTP, COS, and each create call returns the widget that
    // becomes its page.
    uploadSettingsTabs->addTab(createOssSettingsTab(), QStringLiteral("阿里云OSS"));
    uploadSettingsTabs->addTab(createDefaultUploadTab(), QStringLiteral("默认上传设置"));
    uploadSettingsTabs->addTab(createFtpSettingsTab(), QStringLiteral("FTP上传设置"));
    uploadSettingsTabs->addTab(createCosSettingsTab(), QStringLiteral("腾讯云COS"));

    pageLayout->addWidget(uploadSettingsTabs);
    // The page's index in settingsTabStack follows the order in which the create*Tab methods are
    // called.
    settingsTabStack->addWidget(uploadSettingsPage);

    connect(ftpProfileCombo, &QComboBox::currentIndexChanged, this,
            &MainWindow::onFtpProfileComboIndexChanged);
    connect(ftpNewProfileButton, &QPushButton::clicked, this, &MainWindow::onNewFtpProfileClicked);
    connect(ftpDeleteProfileButton, &QPushButton::clicked, this,
            &MainWindow::onDeleteFtpProfileClicked);
    connect(ftpRenameProfileButton, &QPushButton::clicked, this,
            &MainWindow::onRenameFtpProfileClicked);
    // toggled carries a bool that the slot does not take; Qt allows a slot with fewer arguments,
    // and the slot reads the button's checked state itself.
    connect(ftpPasswordToggleButton, &QPushButton::toggled, this,
            &MainWindow::onFtpPasswordVisibilityToggled);
    connect(ossProfileCombo, &QComboBox::currentIndexChanged, this,
            &MainWindow::onOssProfileComboIndexChanged);
    connect(ossNewProfileButton, &QPushButton::clicked, this, &MainWindow::onNewOssProfileClicked);
    connect(ossDeleteProfileButton, &QPushButton::clicked, this,
            &MainWindow::onDeleteOssProfileClicked);
    connect(ossRenameProfileButton, &QPushButton::clicked, this,
            &MainWindow::onRenameOssProfileClicked);
    connect(ossSecretToggleButton, &QPushButton::toggled, this,
            &MainWindow::onOssSecretVisibilityToggled);
    connect(cosProfileCombo, &QComboBox::currentIndexChanged, this,
            &MainWindow::onCosProfileComboIndexChanged);
    connect(cosNewProfileButton, &QPushButton::clicked, this, &MainWindow::onNewCosProfileClicked);
    connect(cosDeleteProfileButton, &QPushButton::clicked, this,
            &MainWindow::onDeleteCosProfileClicked);
    connect(cosRenameProfileButton, &QPushButton::clicked, this,
            &MainWindow::onRenameCosProfileClicked);
    connect(cosSecretToggleButton, &QPushButton::toggled, this,
            &MainWindow::onCosSecretVisibilityToggled);

    refreshFtpProfileCombo();
    refreshOssProfileCombo();
    refreshCosProfileCombo();
}

QWidget* MainWindow::createOssSettingsTab()
{
    ossSettingsWidget = new QWidget(uploadSettingsTabs);
    ossSettingsWidget->setObjectName(QStringLiteral("settingsOssSettingsWidget"));
    auto* layout = new QVBoxLayout(ossSettingsWidget);
    ossProfileRow = createProfileRow(ossSettingsWidget, UploadKind::Oss);
    layout->addLayout(ossProfileRow);
    ossFormLayout = addFormContainer(layout, ossSettingsWidget);
    // This is the container made by addFormContainer, used as parent for every field of the form.
    QWidget* form = ossFormLayout->parentWidget();

    ossEndpointEdit =
        createEdit(form, QString(), QStringLiteral("示例: https://oss-cn-hangzhou.aliyuncs.com"));
    ossFormLayout->addRow(QStringLiteral("服务端点:"), ossEndpointEdit);
    ossAccessKeyIdEdit = createEdit(form, QString(), QString());
    ossFormLayout->addRow(QStringLiteral("AccessKey ID:"), ossAccessKeyIdEdit);
    // createSecretRow assigns ossAccessKeySecretEdit and ossSecretToggleButton through its
    // reference parameters, so both are null until this call has run.
    ossFormLayout->addRow(QStringLiteral("AccessKey Secret:"),
                          createSecretRow(form, ossAccessKeySecretEdit, ossSecretToggleButton,
                                          QStringLiteral("点击显示/隐藏密钥")));
    ossBucketNameEdit = createEdit(form, QString(), QString());
    ossFormLayout->addRow(QStringLiteral("存储桶名称:"), ossBucketNameEdit);
    ossUploadPathEdit =
        createEdit(form, QStringLiteral("test"), QStringLiteral("示例: test (无需前导斜杠)"));
    ossFormLayout->addRow(QStringLiteral("上传文件夹路径:"), ossUploadPathEdit);
    ossCustomDomainEdit = createEdit(form, QString(), kDomainPlaceholder);
    ossFormLayout->addRow(QStringLiteral("图片域名:"), ossCustomDomainEdit);
    layout->addStretch();
    return ossSettingsWidget;
}

// The item data "oss", "ftp" and "cos", not the shown text, is what saveSettingsPage reads with
// currentData and passes to setDefaultUploadMethod.
QWidget* MainWindow::createDefaultUploadTab()
{
    defaultUploadWidget = new QWidget(uploadSettingsTabs);
    defaultUploadWidget->setObjectName(QStringLiteral("settingsDefaultUploadWidget"));
    defaultUploadFormLayout = new QFormLayout(defaultUploadWidget);

    defaultUploadMethodCombo = new QComboBox(defaultUploadWidget);
    defaultUploadMethodCombo->setObjectName(QStringLiteral("defaultUploadMethodComboBox"));
    defaultUploadMethodCombo->addItem(QStringLiteral("阿里云OSS"), QStringLiteral("oss"));
    defaultUploadMethodCombo->addItem(QStringLiteral("FTP上传"), QStringLiteral("ftp"));
    defaultUploadMethodCombo->addItem(QStringLiteral("腾讯云COS"), QStringLiteral("cos"));
    defaultUploadFormLayout->addRow(QStringLiteral("默认上传方式:"), defaultUploadMethodCombo);

    // Its state is the third value saveSettingsPage passes to saveMemberSettings.
    cloudUploadDefaultCheckBox = new QCheckBox();
    defaultUploadFormLayout->addRow(
        QStringLiteral("云上传:"),
        createCheckBoxWithHint(defaultUploadWidget, cloudUploadDefaultCheckBox,
                               QStringLiteral("勾选后图片处理界面的云上传默认勾选")));
    return defaultUploadWidget;
}

// Unlike the other kinds, the FTP form sits inside a scroll area, and the scroll area is what this
// returns as the tab page.
QWidget* MainWindow::createFtpSettingsTab()
{
    ftpScrollArea = createSettingsScrollArea(uploadSettingsTabs, settingsScrollBarStyle());
    ftpScrollArea->setObjectName(QStringLiteral("ftpScrollArea"));
    ftpSettingsWidget = new QWidget(ftpScrollArea);
    auto* layout = new QVBoxLayout(ftpSettingsWidget);
    layout->setContentsMargins(10, 10, 10, 10);
    ftpProfileRow = createProfileRow(ftpSettingsWidget, UploadKind::Ftp);
    layout->addLayout(ftpProfileRow);
    ftpFormLayout = addFormContainer(layout, ftpSettingsWidget);
    QWidget* form = ftpFormLayout->parentWidget();

    ftpHostEdit = createEdit(form, QString(), QStringLiteral("示例: ftp.example.com"));
    ftpFormLayout->addRow(QStringLiteral("FTP服务器:"), ftpHostEdit);
    // The port is free text with 21 as its starting value.
    ftpPortEdit = createEdit(form, QStringLiteral("21"), QStringLiteral("默认: 21"));
    ftpFormLayout->addRow(QStringLiteral("端口:"), ftpPortEdit);
    ftpUsernameEdit = createEdit(form, QString(), QString());
    ftpFormLayout->addRow(QStringLiteral("用户名:"), ftpUsernameEdit);
    ftpFormLayout->addRow(QStringLiteral("密码:"),
                          createSecretRow(form, ftpPasswordEdit, ftpPasswordToggleButton,
                                          QStringLiteral("点击显示/隐藏密码")));
    ftpRemoteDirEdit = createEdit(form, QStringLiteral("/"), QStringLiteral("示例: /upload"));
    ftpFormLayout->addRow(QStringLiteral("远程路径:"), ftpRemoteDirEdit);
    // Passive mode starts checked; the last two rows of this form are hinted as used only in
    // active mode.
    ftpPassiveModeCheckBox = new QCheckBox(form);
    ftpPassiveModeCheckBox->setChecked(true);
    ftpFormLayout->addRow(QStringLiteral("被动模式:"), ftpPassiveModeCheckBox);
    ftpBaseUrlEdit = createEdit(form, QString(), QStringLiteral("示例: https://www.example.com"));
    ftpFormLayout->addRow(QStringLiteral("访问域名:"), ftpBaseUrlEdit);

    // The stored protocol is the lower-case form the uploader compares against.
    ftpProtocolCombo = new QComboBox(form);
    ftpProtocolCombo->setObjectName(QStringLiteral("settingsFtpProtocolComboBox"));
    // The shown text differs from the item data only in case, so code reading the protocol should
    // use currentData.
    ftpProtocolCombo->addItem(QStringLiteral("FTP"), QStringLiteral("ftp"));
    ftpProtocolCombo->addItem(QStringLiteral("FTPs"), QStringLiteral("ftps"));
    ftpFormLayout->addRow(QStringLiteral("协议:"), ftpProtocolCombo);
    ftpCharsetCombo = new QComboBox(form);
    ftpCharsetCombo->setObjectName(QStringLiteral("settingsFtpCharsetComboBox"));
    // Text and data are the same string for each charset, so currentText and currentData give the
    // same value.
    for (const char* charset : {"UTF-8", "GBK", "ISO-8859-1", "UTF-16"})
        ftpCharsetCombo->addItem(QLatin1String(charset), QLatin1String(charset));
    ftpFormLayout->addRow(QStringLiteral("字符集:"), ftpCharsetCombo);
    ftpCompatibilityModeCheckBox = new QCheckBox(form);
    ftpFormLayout->addRow(QStringLiteral("兼容模式:"), ftpCompatibilityModeCheckBox);
    ftpTlsVersionCombo = new QComboBox(form);
    ftpTlsVersionCombo->setObjectName(QStringLiteral("settingsFtpTlsVersionComboBox"));
    for (const char* version : {"1.2", "1.3"})
        ftpTlsVersionCombo->addItem(QLatin1String(version), QLatin1String(version));
    ftpFormLayout->addRow(QStringLiteral("TLS版本:"), ftpTlsVersionCombo);
    // Both hints mark these values as used only in active mode, that is with the passive box
    // unchecked.
    ftpDataPortRangeEdit =
        createEdit(form, QString(), QStringLiteral("示例: 5000-6000 (仅主动模式使用)"));
    ftpFormLayout->addRow(QStringLiteral("数据端口范围:"), ftpDataPortRangeEdit);
    ftpClientPublicIpEdit =
        createEdit(form, QString(), QStringLiteral("示例: 203.0.113.10 (仅主动模式使用)"));
    ftpFormLayout->addRow(QStringLiteral("客户端公网IP:"), ftpClientPublicIpEdit);
    layout->addStretch();

    // setWidget is called after the form is filled; the scroll area then owns ftpSettingsWidget.
    ftpScrollArea->setWidget(ftpSettingsWidget);
    return ftpScrollArea;
}

QWidget* MainWindow::createCosSettingsTab()
{
    cosSettingsWidget = new QWidget(uploadSettingsTabs);
    cosSettingsWidget->setObjectName(QStringLiteral("settingsCosSettingsWidget"));
    auto* layout = new QVBoxLayout(cosSettingsWidget);
    cosProfileRow = createProfileRow(cosSettingsWidget, UploadKind::Cos);
    layout->addLayout(cosProfileRow);
    cosFormLayout = addFormContainer(layout, cosSettingsWidget);
    QWidget* form = cosFormLayout->parentWidget();

    // The placeholder is a literal prefix followed by 32 'x' characters, showing the shape of an
    // id, not a value.
    cosSecretIdEdit =
        createEdit(form, QString(), QStringLiteral("示例: AKID") + QString(32, QLatin1Char('x')));
    cosFormLayout->addRow(QStringLiteral("SecretId:"), cosSecretIdEdit);
    cosFormLayout->addRow(QStringLiteral("SecretKey:"),
                          createSecretRow(form, cosSecretKeyEdit, cosSecretToggleButton,
                                          QStringLiteral("点击显示/隐藏密钥")));
    cosBucketEdit = createEdit(form, QString(), QStringLiteral("示例: mybucket-1250000000"));
    cosFormLayout->addRow(QStringLiteral("存储桶名称:"), cosBucketEdit);
    cosRegionEdit = createEdit(form, QString(), QStringLiteral("示例: ap-guangzhou (地域简称)"));
    cosFormLayout->addRow(QStringLiteral("地域:"), cosRegionEdit);
    cosUploadPathEdit =
        createEdit(form, QStringLiteral("test"), QStringLiteral("示例: test (无需前导斜杠)"));
    cosFormLayout->addRow(QStringLiteral("上传文件夹路径:"), cosUploadPathEdit);
    cosCustomDomainEdit = createEdit(form, QString(), kDomainPlaceholder);
    cosFormLayout->addRow(QStringLiteral("图片域名:"), cosCustomDomainEdit);
    layout->addStretch();
    return cosSettingsWidget;
}

// Label, combo, 新建, 删除, 重命名 and 设为默认 of one kind, left-aligned.
QHBoxLayout* MainWindow::createProfileRow(QWidget* parent, UploadKind kind)
{
    // The five controls are created alike for every kind, and the switch then stores them in that
    // kind's members, which createUploadSettingsTab connects and the load and save code reads.
    auto* combo = new QComboBox(parent);
    combo->setMinimumWidth(150);
    auto* newButton = new QPushButton(QStringLiteral("新建"), parent);
    newButton->setMinimumWidth(50);
    auto* deleteButton = new QPushButton(QStringLiteral("删除"), parent);
    deleteButton->setMinimumWidth(50);
    auto* renameButton = new QPushButton(QStringLiteral("重命名"), parent);
    renameButton->setMinimumWidth(60);
    auto* defaultBox = new QCheckBox(QStringLiteral("设为默认"), parent);

    switch (kind) {
    case UploadKind::Ftp:
        combo->setObjectName(QStringLiteral("settingsFtpProfileComboBox"));
        ftpProfileCombo = combo;
        ftpNewProfileButton = newButton;
        ftpDeleteProfileButton = deleteButton;
        ftpRenameProfileButton = renameButton;
        ftpSetDefaultCheckBox = defaultBox;
        break;
    case UploadKind::Oss:
        combo->setObjectName(QStringLiteral("settingsOssProfileComboBox"));
        ossProfileCombo = combo;
        ossNewProfileButton = newButton;
        ossDeleteProfileButton = deleteButton;
        ossRenameProfileButton = renameButton;
        ossSetDefaultCheckBox = defaultBox;
        break;
    case UploadKind::Cos:
        combo->setObjectName(QStringLiteral("settingsCosProfileComboBox"));
        cosProfileCombo = combo;
        cosNewProfileButton = newButton;
        cosDeleteProfileButton = deleteButton;
        cosRenameProfileButton = renameButton;
        cosSetDefaultCheckBox = defaultBox;
        break;
    }

    // The row has no parent; the tab's addLayout call takes it over. The label comes first, then
    // the five controls in the order of the list below.
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("配置:"), parent));
    // The casts give every element the same type, QWidget*, so the braced list can be deduced as
    // one initializer_list.
    for (QWidget* widget : {static_cast<QWidget*>(combo), static_cast<QWidget*>(newButton),
                            static_cast<QWidget*>(deleteButton),
                            static_cast<QWidget*>(renameButton), static_cast<QWidget*>(defaultBox)})
        row->addWidget(widget);
    row->addStretch();
    return row;
}

// edit and toggle are references to the caller's member pointers, so this both builds the row and
// sets those members. The field starts masked and the toggle unchecked with the eye glyph, which
// matches what setSecretVisible shows for the unchecked state.
QWidget* MainWindow::createSecretRow(QWidget* parent, QLineEdit*& edit, QPushButton*& toggle,
                                     const QString& toolTip)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    edit = new QLineEdit(row);
    edit->setEchoMode(QLineEdit::Password);
    toggle = new QPushButton(QStringLiteral("👁"), row);
    toggle->setCheckable(true);
    toggle->setFixedWidth(30);
    // The application's button padding would leave a 30 px button no room for its glyph.
    toggle->setStyleSheet(QStringLiteral("QPushButton { padding: 0px; }"));
    toggle->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);  // as tall as the edit
    toggle->setToolTip(toolTip);
    layout->addWidget(edit);
    layout->addWidget(toggle);
    return row;
}

// Index -1 means the combo has no current item, for example after it is cleared; the guard then
// leaves the fields unchanged. The UserRole data is the configuration name, the same value
// currentProfileName reads when saving.
void MainWindow::onFtpProfileComboIndexChanged(int index)
{
    if (index >= 0)
        showFtpProfile(ftpProfileCombo->itemData(index, Qt::UserRole).toString());
}

void MainWindow::onOssProfileComboIndexChanged(int index)
{
    if (index >= 0)
        showOssProfile(ossProfileCombo->itemData(index, Qt::UserRole).toString());
}

void MainWindow::onCosProfileComboIndexChanged(int index)
{
    if (index >= 0)
        showCosProfile(cosProfileCombo->itemData(index, Qt::UserRole).toString());
}

// The three visibility slots differ only in which field and toggle they pass.
void MainWindow::onFtpPasswordVisibilityToggled()
{
    setSecretVisible(ftpPasswordEdit, ftpPasswordToggleButton);
}

void MainWindow::onOssSecretVisibilityToggled()
{
    setSecretVisible(ossAccessKeySecretEdit, ossSecretToggleButton);
}

void MainWindow::onCosSecretVisibilityToggled()
{
    setSecretVisible(cosSecretKeyEdit, cosSecretToggleButton);
}
