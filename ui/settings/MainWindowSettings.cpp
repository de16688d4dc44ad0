// The settings page frame: a header of four tab buttons over a stack of tabs, and one save
// button for all of them.

#include "ui/MainWindow.h"
#include "ui/PageTabHeader.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <iterator>

namespace {

// Label and Qt resource path of one header tab. The array position is the tab index passed to
// onSettingsTabClicked, so it must follow the order in which the tabs are added to the stack
// below.
struct SettingsTabButton
{
    const char* text;
    const char* icon;
};

const SettingsTabButton kTabButtons[] = {
    {"水印设置", ":/icons/watermark.svg"},
    {"上传设置", ":/icons/upload.svg"},
    {"默认设置", ":/icons/settings.svg"},
    {"会员设置", ":/icons/member.svg"},
};

// Shared style of the four header buttons. The checked button gets a blue bottom border and bold
// text, so the checked state is what marks the visible tab.
const char* const kTabButtonStyle =
    "QPushButton {   background-color: transparent;   color: #6b7280;   border: none;"
    "   border-bottom: 3px solid transparent;   border-radius: 0;   padding: 0 16px;"
    "   font-size: 14px;   font-weight: normal;   spacing: 6px;}"
    "QPushButton:hover {   color: #3b82f6;   background-color: #f3f4f6;   border-radius: 0;}"
    "QPushButton:checked {   color: #3b82f6;   border-bottom: 3px solid #3b82f6;"
    "   font-weight: bold;   border-radius: 0;}";

}  // namespace

void MainWindow::createSettingsPage()
{
    settingsPage = new QWidget(this);
    auto* pageLayout = new QVBoxLayout(settingsPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    QHBoxLayout* headerLayout = addPageTabHeader(pageLayout);

    // Cleared so the list holds only this build's buttons; the click handler indexes it by tab
    // number.
    settingsTabButtons.clear();
    for (int i = 0; i < int(std::size(kTabButtons)); ++i) {
        QPushButton* button =
            addHeaderTabButton(headerLayout, QString::fromUtf8(kTabButtons[i].text), i,
                               QString::fromLatin1(kTabButtonStyle));
        button->setIcon(QIcon(QPixmap(QString::fromUtf8(kTabButtons[i].icon))));
        button->setIconSize(QSize(18, 18));
        // Each button captures its own index by value, and the window as context object ties the
        // connection's lifetime to the window.
        connect(button, &QPushButton::clicked, this, [this, i] { onSettingsTabClicked(i); });
        settingsTabButtons.append(button);
    }
    // first() needs a non-empty array. Checking tab 0 matches the stack index set below.
    settingsTabButtons.first()->setChecked(true);
    headerLayout->addStretch();

    settingsTabStack = new QStackedWidget(settingsPage);
    // The tabs must be added in the order of kTabButtons, because a button's index is used
    // directly as the stack index.
    createWatermarkSettingsTab();
    createUploadSettingsTab();
    createDefaultSettingsTab();
    createTaskSettingsTab();
    settingsTabStack->setCurrentIndex(0);

    auto* bottomRow = new QHBoxLayout();
    bottomRow->setContentsMargins(20, 10, 20, 10);
    bottomRow->addStretch();
    saveSettingsButton = new QPushButton(QStringLiteral("保存设置"), settingsPage);
    saveSettingsButton->setObjectName(QStringLiteral("primaryButton"));
    saveSettingsButton->setFixedSize(120, 36);
    bottomRow->addWidget(saveSettingsButton);

    pageLayout->addWidget(settingsTabStack, 1);
    pageLayout->addLayout(bottomRow);

    connect(saveSettingsButton, &QPushButton::clicked, this, &MainWindow::onSaveSettingsClicked);

    // Loading runs last, once every tab's widgets exist, because it fills them; loadUploadSettings
    // also configures the uploaders.
    loadSettingsPage();
    loadUploadSettings();
}

// Qt has already toggled the clicked button; re-checking it keeps exactly one checked.
void MainWindow::onSettingsTabClicked(int index)
{
    // Unchecks every other button, because the buttons are not grouped, so one click leaves only
    // the button at the given index checked.
    for (int k = 0; k < settingsTabButtons.size(); ++k)
        settingsTabButtons[k]->setChecked(k == index);
    settingsTabStack->setCurrentIndex(index);
}
