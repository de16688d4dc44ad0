// The about page: five tabs of program information.

#include "ui/MainWindow.h"

#include <QDesktopServices>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

void MainWindow::createAboutPage()
{
    aboutPage = new QWidget(this);
    aboutLayout = new QVBoxLayout(aboutPage);
    aboutTabStack = new QStackedWidget(aboutPage);
    aboutLayout->addWidget(aboutTabStack, 1);
}

void MainWindow::onAboutTabClicked(int index)
{
    for (int i = 0; i < aboutTabButtons.size(); ++i)
        aboutTabButtons.at(i)->setChecked(i == index);
    aboutTabStack->setCurrentIndex(index);
}

void MainWindow::openProductWebsite()
{
    QDesktopServices::openUrl(QUrl(QStringLiteral("https://www.vextora.example")));
}
