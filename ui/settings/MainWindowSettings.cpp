// The settings page of the main window: building, loading and saving its tabs.

#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>

void MainWindow::createSettingsPage()
{
    settingsPage = new QWidget(this);
}

void MainWindow::loadSettingsPage() {}
bool MainWindow::saveSettingsPage() { return true; }
void MainWindow::onSaveSettingsClicked() {}
void MainWindow::loadUploadSettings() {}
void MainWindow::loadOssConfig() {}
void MainWindow::loadCosConfig() {}

void MainWindow::onTextColorButtonClicked() {}
void MainWindow::onTextOpacitySliderValueChanged(int) {}
void MainWindow::onImagePathButtonClicked() {}
void MainWindow::onImageOpacitySliderValueChanged(int) {}
void MainWindow::onPositionButtonClicked(QAbstractButton*) {}
void MainWindow::onSaveWatermarkSettingsButtonClicked() {}
void MainWindow::onSaveUploadSettingsButtonClicked() {}
