// The about page: five tabs of program information.

#include "ui/MainWindow.h"
#include "ui/AboutPageTexts.h"
#include "ui/PageTabHeader.h"
#include "core/BuildInfo.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStringConverter>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Shared by every tab's scroll area: a white background and an 8px vertical scroll bar with a
// rounded grey handle; the add-line and sub-line rules set height 0, which removes the arrow
// buttons at the ends of the bar.
const QString kScrollAreaStyle = QStringLiteral(
    "QScrollArea { background-color: #ffffff; }QScrollBar:vertical {   background: transparent;   width: 8px;   "
    "margin: 0;}QScrollBar::handle:vertical {   background: #c1c1c1;   min-height: 30px;   border-radius: 4px;}"
    "QScrollBar::handle:vertical:hover {   background: #a8a8a8;}QScrollBar::add-line:vertical, "
    "QScrollBar::sub-line:vertical {   height: 0px;}QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {   "
    "background: transparent;}");
const QString kDocumentTitleStyle =
    QStringLiteral("font-size: 18px; font-weight: bold; color: #1f2937;");
const QString kDisclaimerTitleStyle =
    QStringLiteral("font-size: 18px; font-weight: bold; color: #d32f2f;");
const QString kDateStyle = QStringLiteral("font-size: 12px; color: #6b7280;");
const QString kSectionTitleStyle =
    QStringLiteral("font-size: 16px; font-weight: bold; color: #333333;");

// The single multi-argument arg() fills %1, %2 and %3 in one pass, so a value holding a percent
// sign is not substituted again. For example, kInfoCard yields "color: #555555; …
// background-color: #e0f2fe; … border: 1px solid #7dd3fc;".
QString cardStyle(const QString& color, const QString& background, const QString& border)
{
    return QStringLiteral(
               "color: %1; font-size: 13px; background-color: %2; padding: 15px; border-radius: 8px; "
               "border: 1px solid %3;")
        .arg(color, background, border);
}

const QString kPlainCard =
    cardStyle(QStringLiteral("#555555"), QStringLiteral("#ffffff"), QStringLiteral("#e0e0e0"));
const QString kInfoCard =
    cardStyle(QStringLiteral("#555555"), QStringLiteral("#e0f2fe"), QStringLiteral("#7dd3fc"));
const QString kWarningCard =
    cardStyle(QStringLiteral("#555555"), QStringLiteral("#fff8e1"), QStringLiteral("#ffcc80"));
const QString kNoticeCard =
    cardStyle(QStringLiteral("#d32f2f"), QStringLiteral("#fff8e1"), QStringLiteral("#ffcc80"));

// The label is created without a parent; addWidget reparents it to the widget that owns the
// layout, which then deletes it.
QLabel* addLabel(QVBoxLayout* layout, const QString& text, const QString& style)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(style);
    layout->addWidget(label);
    return label;
}

// Rich text is forced rather than left to Qt's auto-detection, so HTML in a body is always
// rendered. Word wrap lets long paragraphs fit the width of the scroll area.
QLabel* addCard(QVBoxLayout* layout, const QString& richText, const QString& style)
{
    QLabel* card = addLabel(layout, richText, style);
    card->setWordWrap(true);
    card->setTextFormat(Qt::RichText);
    return card;
}

// Widgets are appended in this order: title, date line, intro card, then a heading and a card for
// each section. An empty section list leaves only the first three widgets.
void addLegalDocument(QVBoxLayout* layout, const QString& title, const QString& titleStyle,
                      const QString& intro, const QString& introStyle,
                      const QList<AboutSection>& sections)
{
    addLabel(layout, title, titleStyle);
    // This is a fixed string, so every legal tab shows the same date.
    addLabel(layout, QStringLiteral("最后更新日期：2026年1月1日"), kDateStyle);
    addCard(layout, intro, introStyle);
    for (const AboutSection& section : sections) {
        addLabel(layout, section.title, kSectionTitleStyle);
        // Sections flagged as a warning get the amber card; all others get the plain white card.
        addCard(layout, section.body, section.warning ? kWarningCard : kPlainCard);
    }
}

// version_info.txt beside the program, read whole; a null string when it cannot be opened.
QString readVersionInfoFile()
{
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("/version_info.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    const QString text = stream.readAll();
    // Reading an empty file can give a null QString. Turning it into an empty string keeps a
    // successful read distinguishable from the null returned when the file cannot be opened.
    return text.isNull() ? QStringLiteral("") : text;
}

}  // namespace

void MainWindow::createAboutPage()
{
    aboutPage = new QWidget(this);
    aboutLayout = new QVBoxLayout(aboutPage);
    aboutLayout->setContentsMargins(0, 0, 0, 0);
    aboutLayout->setSpacing(0);

    // The tab buttons and the trailing stretch go into the header row returned here.
    QHBoxLayout* headerLayout = addPageTabHeader(aboutLayout);

    const QStringList tabTexts{QStringLiteral("关于我们"), QStringLiteral("版本说明"),
                               QStringLiteral("隐私说明"), QStringLiteral("免责声明"),
                               QStringLiteral("软件使用协议")};
    // Clearing first means the list holds only the buttons made by this call.
    aboutTabButtons.clear();
    for (int i = 0; i < tabTexts.size(); ++i) {
        QPushButton* button = addHeaderTabButton(
            headerLayout, tabTexts.at(i), i,
            QStringLiteral(
                "QPushButton {   background-color: transparent;   color: #6b7280;   border: none;   border-bottom: 3px "
                "solid transparent;   border-radius: 0;   padding: 0 16px;   font-size: 14px;   font-weight: normal;}"
                "QPushButton:hover {   color: #3b82f6;   background-color: #f3f4f6;   border-radius: 0;}"
                "QPushButton:checked {   color: #3b82f6;   border-bottom: 3px solid #3b82f6;   font-weight: bold;   "
                "border-radius: 0;}"));
        // i is captured by value, so each button reports its own index. That index picks the
        // button and the stack page alike, so the create*Tab calls below must run in the same
        // order as tabTexts.
        connect(button, &QPushButton::clicked, this, [this, i] { onAboutTabClicked(i); });
        aboutTabButtons.append(button);
    }
    // This is safe because tabTexts is non-empty. It marks the first tab as checked, matching the
    // stack, which shows its first page by default.
    aboutTabButtons.first()->setChecked(true);
    headerLayout->addStretch();

    // The stack must exist before the create*Tab calls, because addAboutTabFrame parents each
    // scroll area to it and appends to it.
    aboutTabStack = new QStackedWidget(aboutPage);
    createAboutUsTab();
    createVersionHistoryTab();
    createPrivacyTab();
    createDisclaimerTab();
    createAgreementTab();
    aboutLayout->addWidget(aboutTabStack, 1);
}

// Writes the new content widget into the caller's member pointer through the reference and also
// returns it. Callers rely on it installing a QVBoxLayout when they static_cast the result of
// layout().
QWidget* MainWindow::addAboutTabFrame(QWidget*& content)
{
    auto* scrollArea = new QScrollArea(aboutTabStack);
    // A resizable widget tracks the viewport width. With horizontal scrolling off, word-wrapped
    // cards wrap instead of overflowing sideways.
    scrollArea->setWidgetResizable(true);
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea->setStyleSheet(kScrollAreaStyle);
    content = new QWidget(scrollArea);
    auto* layout = new QVBoxLayout(content);
    layout->setSpacing(20);
    layout->setContentsMargins(20, 20, 20, 20);
    scrollArea->setWidget(content);
    // Pages are added in call order, so each page's stack index equals its position in the
    // creation sequence.
    aboutTabStack->addWidget(scrollArea);
    return content;
}

void MainWindow::createAboutUsTab()
{
    addAboutTabFrame(aboutUsContent);
    auto* layout = static_cast<QVBoxLayout*>(aboutUsContent->layout());

    auto* card = new QWidget(aboutUsContent);
    card->setStyleSheet(QStringLiteral("background-color: #ffffff; border-radius: 12px;"));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(20, 20, 20, 20);
    cardLayout->setSpacing(10);

    auto* iconLabel = new QLabel(card);
    iconLabel->setAlignment(Qt::AlignCenter);
    const QPixmap icon(QStringLiteral(":/icons/app.png"));
    // When the resource pixmap cannot be loaded, a 48px emoji is shown in place of the icon.
    if (icon.isNull()) {
        iconLabel->setText(QStringLiteral("🖼️"));
        iconLabel->setStyleSheet(QStringLiteral("font-size: 48px;"));
    } else {
        // KeepAspectRatio fits the image inside 64×64; a 128×96 image, for example, becomes 64×48.
        iconLabel->setPixmap(icon.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    cardLayout->addWidget(iconLabel);

    aboutTitleLabel = new QLabel(QStringLiteral("Halvane"), card);
    aboutTitleLabel->setObjectName(QStringLiteral("aboutTitleLabel"));
    aboutTitleLabel->setAlignment(Qt::AlignCenter);
    aboutTitleLabel->setStyleSheet(
        QStringLiteral("font-size: 24px; font-weight: bold; color: #1f2937;"));
    cardLayout->addWidget(aboutTitleLabel);

    auto* versionRow = new QWidget(card);
    auto* versionLayout = new QHBoxLayout(versionRow);
    versionLayout->setContentsMargins(0, 0, 0, 0);
    versionLayout->setSpacing(10);
    versionLayout->addStretch();
    // The version is read as Latin-1 and the edition as UTF-8, so only the edition may contain
    // non-ASCII text.
    auto* versionLabel = new QLabel(
        QStringLiteral("版本 %1 (%2)")
            .arg(QLatin1String(BuildInfo::kShownVersion), QString::fromUtf8(BuildInfo::kEdition)),
        versionRow);
    versionLabel->setStyleSheet(QStringLiteral("font-size: 14px; color: #6b7280;"));
    versionLayout->addWidget(versionLabel);
    checkUpdateButton = new QPushButton(QStringLiteral("检查更新"), versionRow);
    checkUpdateButton->setFixedSize(80, 32);
    checkUpdateButton->setStyleSheet(QStringLiteral(
        "QPushButton {   background-color: #3b82f6;   color: white;   border: none;   border-radius: 4px;   "
        "font-size: 12px;}QPushButton:hover {   background-color: #2563eb;}QPushButton:pressed {   "
        "background-color: #1d4ed8;}"));
    connect(checkUpdateButton, &QPushButton::clicked, this, &MainWindow::onCheckUpdateClicked);
    versionLayout->addWidget(checkUpdateButton);
    versionLayout->addStretch();
    cardLayout->addWidget(versionRow);

    // Starts hidden with no text, under the version row.
    updateStatusLabel = new QLabel(card);
    updateStatusLabel->setAlignment(Qt::AlignCenter);
    updateStatusLabel->setStyleSheet(QStringLiteral("font-size: 12px; color: #6b7280;"));
    updateStatusLabel->hide();
    cardLayout->addWidget(updateStatusLabel);

    // Holds the build time, but it is hidden and this code never shows it.
    buildTimeLabel = new QLabel(QLatin1String(BuildInfo::kBuildTime), card);
    buildTimeLabel->hide();
    cardLayout->addWidget(buildTimeLabel);

    auto* websiteButton = new QPushButton(QStringLiteral("🌐 访问官方网站"), card);
    websiteButton->setFixedSize(160, 36);
    websiteButton->setStyleSheet(QStringLiteral(
        "QPushButton {   background-color: #3b82f6;   color: white;   border: none;   border-radius: 6px;   "
        "font-size: 14px;   font-weight: bold;   padding: 8px 16px;}QPushButton:hover {   background-color: #2563eb;}"
        "QPushButton:pressed {   background-color: #1d4ed8;}"));
    connect(websiteButton, &QPushButton::clicked, this, &MainWindow::openProductWebsite);
    cardLayout->addWidget(websiteButton, 0, Qt::AlignHCenter);

    // A single-argument arg() replaces every %1, so the site address becomes both the href and the
    // visible link text.
    aboutSiteLabel = new QLabel(
        QStringLiteral("<a href='%1' style='color: #3b82f6; text-decoration: none;'>%1</a>")
            .arg(AboutPageTexts::productSite()),
        card);
    aboutSiteLabel->setAlignment(Qt::AlignCenter);
    aboutSiteLabel->setStyleSheet(QStringLiteral("font-size: 14px; color: #3b82f6;"));
    // With external links enabled, a click opens the address in the system browser instead of only
    // emitting linkActivated.
    aboutSiteLabel->setOpenExternalLinks(true);
    cardLayout->addWidget(aboutSiteLabel);

    aboutRightsLabel = new QLabel(QStringLiteral("© 2026 Vextora 保留所有权利"), card);
    aboutRightsLabel->setAlignment(Qt::AlignCenter);
    aboutRightsLabel->setStyleSheet(QStringLiteral("font-size: 12px; color: #9ca3af;"));
    cardLayout->addWidget(aboutRightsLabel);
    layout->addWidget(card);

    addLabel(layout, QStringLiteral("🔧 技术信息"), kSectionTitleStyle);
    addCard(layout, AboutPageTexts::technicalInfo(), kPlainCard);
    addLabel(layout, QStringLiteral("👨‍💻 开发者信息"), kSectionTitleStyle);
    // Only the developer card lets its links open externally; the technical-info card does not.
    addCard(layout, AboutPageTexts::developerInfo(), kPlainCard)->setOpenExternalLinks(true);
    // The stretch pushes the cards to the top when they are shorter than the viewport.
    layout->addStretch();
}

void MainWindow::createVersionHistoryTab()
{
    addAboutTabFrame(versionHistoryContent);
    auto* layout = static_cast<QVBoxLayout*>(versionHistoryContent->layout());
    addLabel(layout, QStringLiteral("📝 版本更新日志"), kDocumentTitleStyle);
    // The file is read once; an empty file that opens shows an empty card.
    const QString fileText = readVersionInfoFile();
    // A null result (file missing or unreadable) falls back to the built-in history. The card is
    // named so it can be located by object name.
    addCard(layout, fileText.isNull() ? AboutPageTexts::builtInVersionHistory() : fileText,
            kPlainCard)
        ->setObjectName(QStringLiteral("versionHistoryCard"));
    layout->addStretch();
}

void MainWindow::createPrivacyTab()
{
    addAboutTabFrame(privacyContent);
    auto* layout = static_cast<QVBoxLayout*>(privacyContent->layout());
    // The privacy intro uses the blue info card.
    addLegalDocument(layout, QStringLiteral("🔒 隐私说明"), kDocumentTitleStyle,
                     AboutPageTexts::privacyIntro(), kInfoCard, AboutPageTexts::privacySections());
    layout->addStretch();
}

void MainWindow::createDisclaimerTab()
{
    addAboutTabFrame(disclaimerContent);
    auto* layout = static_cast<QVBoxLayout*>(disclaimerContent->layout());
    // Unlike the other legal tabs, the disclaimer uses a red title and a red-text notice card for
    // its intro.
    addLegalDocument(layout, QStringLiteral("⚠️ 免责声明"), kDisclaimerTitleStyle,
                     AboutPageTexts::disclaimerNotice(), kNoticeCard,
                     AboutPageTexts::disclaimerSections());
    layout->addStretch();
}

void MainWindow::createAgreementTab()
{
    addAboutTabFrame(agreementContent);
    auto* layout = static_cast<QVBoxLayout*>(agreementContent->layout());
    addLegalDocument(layout, QStringLiteral("📜 软件使用协议"), kDocumentTitleStyle,
                     AboutPageTexts::agreementIntro(), kInfoCard,
                     AboutPageTexts::agreementSections());
    layout->addStretch();
}

void MainWindow::onAboutTabClicked(int index)
{
    // Exclusivity is enforced by hand: the clicked button is checked and every other one
    // unchecked, so exactly one tab shows the checked underline.
    for (int i = 0; i < aboutTabButtons.size(); ++i)
        aboutTabButtons.at(i)->setChecked(i == index);
    aboutTabStack->setCurrentIndex(index);
}

void MainWindow::openProductWebsite()
{
    // Opens the same address shown in aboutSiteLabel, using the system's default handler.
    QDesktopServices::openUrl(QUrl(AboutPageTexts::productSite()));
}
