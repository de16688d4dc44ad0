/*
 * Gives window tests direct reach into a MainWindow's private widgets, flags and slots through one
 * pointer it does not own, so a test can read state, set it and call handlers without going
 * through mouse clicks. Most members are one-line getters or forwarders. A few hold their own
 * logic: state() strips the "● " marker from a state cell, rowButton() finds a row's
 * operation-cell button by its "rowAction" property, pick() maps a "ftp", "oss" or "cos" kind to
 * one of three members, and uploadWith() drives one uploader and waits up to 30 s for its result
 * signal. The window must stay alive for as long as any accessor is called.
 */
#pragma once
// The window tests' view into MainWindow's members: its widgets, run, login and page state, and slots.
// MainWindow names this class its friend; every window test shares this one copy.
#include "ui/FileTableVocabulary.h"
#include "ui/MainWindow.h"
#include "upload/CosUploaderQt.h"
#include "upload/FtpUploaderCurl.h"
#include "upload/OssUploaderQt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

class MainWindowTestAccess
{
public:
    // Keeps the pointer without taking ownership; every accessor dereferences it, so it must point
    // at a live window whenever one is called.
    explicit MainWindowTestAccess(MainWindow* window) : w(window) {}
    explicit MainWindowTestAccess(MainWindow& window) : w(&window) {}

    // Shell, side menu and pages
    QStackedWidget* pages() const { return w->pageStack; }
    QWidget* aboutPage() const { return w->aboutPage; }
    QWidget* settingsPage() const { return w->settingsPage; }
    QWidget* titleBar() const { return w->titleBar; }
    QPushButton* closeButton() const { return w->closeButton; }
    QPushButton* settingsButton() const { return w->settingsButton; }
    QPushButton* helpButton() const { return w->helpButton; }
    // Maps a role word to a side-menu button. Any word other than the three named ones, an empty
    // one included, yields the exit button.
    QPushButton* menuButton(const QString& role) const
    {
        if (role == QLatin1String("processing"))
            return w->processingMenuButton;
        if (role == QLatin1String("management"))
            return w->imageManagementMenuButton;
        if (role == QLatin1String("account"))
            return w->accountMenuButton;
        return w->exitMenuButton;
    }
    QPushButton* managementButton() const { return w->imageManagementMenuButton; }
    // Runs the window's builder on a local pointer that starts as nullptr and returns whatever the
    // builder left in it, so the result is nullptr if the builder sets nothing.
    QPushButton* createMenuButton(const QString& text, const QString& iconName)
    {
        QPushButton* button = nullptr;
        w->createMenuButton(button, text, iconName);
        return button;
    }
    QList<QPushButton*> aboutTabs() const { return w->aboutTabButtons; }
    QStackedWidget* aboutTabStack() const { return w->aboutTabStack; }
    QLabel* buildTimeLabel() const { return w->buildTimeLabel; }
    QLabel* updateStatusLabel() const { return w->updateStatusLabel; }
    QLabel* titleLabel() const { return w->titleLabel; }

    // Update check and updater launch
    QPushButton* checkUpdateButton() const { return w->checkUpdateButton; }
    void checkForUpdatesOnStartup() { w->checkForUpdatesOnStartup(); }
    // The day the automatic check compares the build year with.
    void setToday(const QDate& today)
    {
        // The lambda captures the date by value, so every later call of the window's date source
        // returns this fixed day whatever the system clock says.
        w->currentDate = [today] { return today; };
    }
    UpdaterLauncher& updaterLauncher() { return w->updaterLauncher; }
    QWidget* versionHistoryContent() const { return w->versionHistoryContent; }
    QSystemTrayIcon* tray() const { return w->trayIcon; }
    // Hands the flag straight to the window's tray setup, so a test picks the tray case instead of
    // relying on the desktop it runs on.
    void useTray(bool available) { w->applyTrayAvailability(available); }
    // Sets the flag alone; no token check and no display refresh follow.
    void setLoggedIn(bool on) { w->isLoggedIn = on; }
    void setAuthToken(const QString& token) { w->authToken = token; }

    // Processing page
    QTableWidget* table() const { return w->fileTableWidget; }
    QStackedLayout* listStack() const { return w->fileListStackLayout; }
    QLabel* centerLabel() const { return w->centerProgressLabel; }
    QLabel* addTile() const { return w->addImageLabel; }
    QSlider* scaleSlider() const { return w->scaleSlider; }
    QCheckBox* uploadBox() const { return w->uploadToCloudCheckBox; }
    QCheckBox* sourceDirBox() const { return w->useSourceDirCheckBox; }
    QComboBox* levelCombo() const { return w->sourceDirLevelComboBox; }
    QCheckBox* headerBox() const { return w->headerCheckBox; }
    QComboBox* formatCombo() const { return w->formatComboBox; }
    QLineEdit* savePathEdit() const { return w->savePathEdit; }
    QSlider* processingQuality() const { return w->qualitySlider; }
    QList<QPushButton*> processingButtons() const
    {
        // Order is fixed: add, start, delete selected, clear, copy all, copy selected. Index 1 is
        // the start button, and startRefusals reads its text there.
        return {w->addFilesButton,  w->startButton,   w->deleteSelectedButton,
                w->clearListButton, w->copyAllButton, w->copySelectedButton};
    }
    QProgressBar* progressBar() const { return w->compressionProgressBar; }

    // Adding and removing rows
    void addFiles(const QStringList& paths)
    {
        // QVERIFY2 returns from this function at the first refused path and names it in the
        // failure, so later paths are not added and the page is not refreshed.
        for (const QString& path : paths)
            QVERIFY2(w->addFileToTable(path), qPrintable(path));
        // One page update after every row is in, instead of one per file.
        w->updateFileListPage();
    }
    // Unlike addFiles, a refusal neither fails the test nor refreshes the list page; the caller
    // gets the window's verdict and decides.
    bool tryToAdd(const QString& path) { return w->addFileToTable(path); }
    void startAddingFiles(const QStringList& files) { w->startAddingFiles(files); }
    FileAddWorker* fileAddWorker() const { return w->fileAddWorker; }
    bool isAddingFiles() const { return w->isAddingFiles; }
    // Only flips the flag; no worker starts. A test that sets it must clear it again, as
    // startRefusals does at its end.
    void setAddingFiles(bool on) { w->isAddingFiles = on; }
    void removeRow(int row) { w->removeFileRow(row); }
    void deleteCheckedRows() { w->deleteCheckedFiles(); }
    void clickAddFiles() { w->onAddFilesButtonClicked(); }
    void clearList() { w->onClearListButtonClicked(); }
    void clickTableCell(int row, int column) { w->onTableItemClicked(row, column); }
    void setProgressText(const QString& text) { w->onProgressTextChanged(text); }

    // Rows: states, URLs and buttons
    void setRowState(int row, int column, const QString& word)
    {
        w->setRowState(row, column, word);
    }
    // A state cell's word, without the leading "● ".
    QString state(int row, int column) const
    {
        // A cell that was never filled has no item, and then an empty string comes back instead of
        // a crash.
        const QTableWidgetItem* item = w->fileTableWidget->item(row, column);
        // remove() drops every "● " in the text, not only the leading one.
        return item ? item->text().remove(QStringLiteral("● ")) : QString();
    }
    QString url(int row) const
    {
        // The uploaded address lives in the upload-state item's user-role data, not in its visible
        // text. The result is empty when the item or the data is missing.
        const QTableWidgetItem* item = w->fileTableWidget->item(row, UploadStateColumn);
        return item ? item->data(Qt::UserRole).toString() : QString();
    }
    QString source(int row) const
    {
        // The source path is read from the source column item's user-role data, the same key
        // outputOf() takes.
        const QTableWidgetItem* item = w->fileTableWidget->item(row, SourceColumn);
        return item ? item->data(Qt::UserRole).toString() : QString();
    }
    int rowHoldingCellChild(QObject* child) const
    {
        // Maps a widget inside a row's operation cell back to the row that holds it now, so a test
        // can check lookups after rows above have moved.
        return w->rowOfCellWidgetChild(OperationColumn, child);
    }
    QPushButton* rowButton(int row, const char* action) const
    {
        // Rows without an operation cell widget yield nullptr before any search.
        QWidget* cell = w->fileTableWidget->cellWidget(row, OperationColumn);
        if (!cell)
            return nullptr;
        // findChildren searches all descendants, so a button nested inside layouts of the cell is
        // still found; the first whose "rowAction" property equals action wins.
        for (QPushButton* button : cell->findChildren<QPushButton*>()) {
            if (button->property("rowAction").toString() == QLatin1String(action))
                return button;
        }
        return nullptr;
    }
    bool offers(int row, const char* action) const
    {
        const QPushButton* button = rowButton(row, action);
        // A button that exists but is hidden counts as not offered, so offers() is false both for
        // an absent and for a hidden action.
        return button && !button->isHidden();
    }
    void copyUrl(int row) { w->onCopyUrlButtonClicked(row); }
    void copyAllUrls() { w->onCopyAllUrlsButtonClicked(); }
    void copySelectedUrls() { w->onCopySelectedUrlsButtonClicked(); }

    // Runs
    void setOptions(const QString& format, const QString& outputFolder, bool cloud)
    {
        // On a non-editable combo, setCurrentText only selects an item whose text matches; an
        // unknown format leaves the current choice as it was.
        w->formatComboBox->setCurrentText(format);
        w->savePathEdit->setText(outputFolder);
        w->uploadToCloudCheckBox->setChecked(cloud);
    }
    void setTaskCounts(int conversions, int uploads)
    {
        // Both counts go through selectCount, so a count the combo does not offer falls back to
        // its last item.
        selectCount(w->conversionThreadsCombo, conversions);
        selectCount(w->uploadThreadsCombo, uploads);
    }
    // Goes through click(), so the start button's connected slot runs as for a user click; a
    // disabled button does nothing.
    void pressStart() { w->startButton->click(); }
    void setProcessing(bool on) { w->isProcessing = on; }
    bool isProcessing() const { return w->isProcessing; }
    bool isIdle() const
    {
        // Idle needs all five at once: no processing flag, no conversion worker left, upload and
        // retry timers stopped and no upload counted active. The network-check timer is not part
        // of it.
        return !w->isProcessing && w->compressWorkers.isEmpty() && !w->uploadTimer->isActive()
            && !w->retryTimer->isActive() && w->activeUploads == 0;
    }
    int activeUploads() const { return w->activeUploads; }
    int workerCount() const { return w->compressWorkers.size(); }
    bool startEnabled() const { return w->startButton->isEnabled(); }
    QString outputOf(const QString& source) const
    {
        // An empty string for a source with no recorded output, such as one that has not been
        // converted.
        return w->convertedOutputBySource.value(source);
    }
    QList<QTimer*> runTimers() const
    {
        // Order: upload, retry, network check.
        return {w->uploadTimer, w->retryTimer, w->networkCheckTimer};
    }

    // Uploads
    FtpUploaderCurl* ftpUploader() const { return w->ftpUploader; }
    OssUploaderQt* ossUploader() const { return w->ossUploader; }
    CosUploaderQt* cosUploader() const { return w->cosUploader; }
    void reupload(int row) { w->onRetryUploadButtonClicked(row); }
    void reportUploadProgress(const QString& path, qint64 sent, qint64 total)
    {
        w->onUploadProgress(path, sent, total);
    }
    void reportUploadSuccess(const QString& path, const QString& url)
    {
        w->onUploadSuccess(path, url);
    }
    // Sends one file through the window's uploader of that kind; true on success.
    bool upload(const QString& kind, const QString& filePath, QString* detail = nullptr)
    {
        // Any kind other than "ftp" or "oss", an empty one included, goes to the cos uploader, the
        // same fallback pick() uses.
        if (kind == QLatin1String("ftp"))
            return uploadWith(w->ftpUploader, filePath, detail);
        if (kind == QLatin1String("oss"))
            return uploadWith(w->ossUploader, filePath, detail);
        return uploadWith(w->cosUploader, filePath, detail);
    }

    // Settings page
    QList<QPushButton*> tabButtons() const { return w->settingsTabButtons; }
    QStackedWidget* tabStack() const { return w->settingsTabStack; }
    QPushButton* saveButton() const { return w->saveSettingsButton; }

    QCheckBox* watermarkEnabled() const { return w->watermarkEnabledCheckBox; }
    QRadioButton* textRadio() const { return w->watermarkTextRadio; }
    QRadioButton* imageRadio() const { return w->watermarkImageRadio; }
    QGroupBox* textGroup() const { return w->watermarkTextGroup; }
    QGroupBox* imageGroup() const { return w->watermarkImageGroup; }
    QLineEdit* watermarkText() const { return w->watermarkTextEdit; }
    QComboBox* fontCombo() const { return w->watermarkFontCombo; }
    QSpinBox* fontSize() const { return w->watermarkFontSizeSpin; }
    QLabel* colorSwatch() const { return w->watermarkColorSwatch; }
    QSpinBox* textOpacity() const { return w->watermarkTextOpacitySpin; }
    QLineEdit* imagePath() const { return w->watermarkImagePathEdit; }
    QSpinBox* imageOpacity() const { return w->watermarkImageOpacitySpin; }
    QSpinBox* imageSize() const { return w->watermarkImageSizeSpin; }
    QComboBox* positionCombo() const { return w->watermarkPositionCombo; }
    QSpinBox* offsetX() const { return w->watermarkOffsetXSpin; }
    QSpinBox* offsetY() const { return w->watermarkOffsetYSpin; }

    QComboBox* methodCombo() const { return w->defaultUploadMethodCombo; }
    QCheckBox* cloudDefault() const { return w->cloudUploadDefaultCheckBox; }
    QComboBox* ftpProtocol() const { return w->ftpProtocolCombo; }
    QComboBox* ftpTls() const { return w->ftpTlsVersionCombo; }
    QLineEdit* ftpPort() const { return w->ftpPortEdit; }
    // A kind's secret field and its 👁/🔒 button.
    QLineEdit* secretEdit(const QString& kind) const
    {
        // Same three-way choice by kind as the other per-kind accessors.
        return pick(kind, w->ftpPasswordEdit, w->ossAccessKeySecretEdit, w->cosSecretKeyEdit);
    }
    QPushButton* secretToggle(const QString& kind) const
    {
        return pick(kind, w->ftpPasswordToggleButton, w->ossSecretToggleButton,
                    w->cosSecretToggleButton);
    }

    QComboBox* defaultFormatCombo() const { return w->defaultFormatCombo; }
    QSpinBox* quality() const { return w->defaultQualitySpin; }
    QLineEdit* savePath() const { return w->defaultSavePathEdit; }
    QCheckBox* keepMetadata() const { return w->defaultKeepMetadataCheckBox; }
    QComboBox* conversionCombo() const { return w->conversionThreadsCombo; }
    QComboBox* uploadCombo() const { return w->uploadThreadsCombo; }
    QCheckBox* batchDownload() const { return w->batchDownloadCheckBox; }

    QComboBox* profileCombo(const QString& kind) const
    {
        return pick(kind, w->ftpProfileCombo, w->ossProfileCombo, w->cosProfileCombo);
    }
    QCheckBox* setDefaultBox(const QString& kind) const
    {
        return pick(kind, w->ftpSetDefaultCheckBox, w->ossSetDefaultCheckBox,
                    w->cosSetDefaultCheckBox);
    }
    QPushButton* profileButton(const QString& kind, const QString& action) const
    {
        // Any action other than "new" or "delete" gives the rename button.
        if (action == QLatin1String("new"))
            return pick(kind, w->ftpNewProfileButton, w->ossNewProfileButton,
                        w->cosNewProfileButton);
        if (action == QLatin1String("delete"))
            return pick(kind, w->ftpDeleteProfileButton, w->ossDeleteProfileButton,
                        w->cosDeleteProfileButton);
        return pick(kind, w->ftpRenameProfileButton, w->ossRenameProfileButton,
                    w->cosRenameProfileButton);
    }

    // Login state and the login form
    bool isLoggedIn() const { return w->isLoggedIn; }
    bool isValidatingToken() const { return w->isValidatingToken; }
    bool isOffline() const { return w->isOffline; }
    QString authToken() const { return w->authToken; }
    int userId() const { return w->userId; }
    QString userEmail() const { return w->userEmail; }
    int dailyCodeCount() const { return w->dailyCodeCount; }
    // A login as a validated token leaves it, without a request; the display is not refreshed.
    void logIn(const QString& token)
    {
        w->authToken = token;
        w->isLoggedIn = true;
    }
    void logOut()
    {
        // Clears token and flag only; like logIn, it leaves the account display as it was until
        // refreshAccountDisplay() is called.
        w->authToken.clear();
        w->isLoggedIn = false;
    }
    // The account display as the login state asks for, e.g. after logIn().
    void refreshAccountDisplay() { w->refreshAccountDisplay(); }
    QLineEdit* emailEdit() const { return w->emailEdit; }
    QLineEdit* codeEdit() const { return w->verificationEdit; }
    QPushButton* sendCodeButton() const { return w->sendVerificationButton; }
    QPushButton* loginButton() const { return w->loginButton; }
    QPushButton* logoutButton() const { return w->logoutButton; }
    QLabel* notice() const { return w->loginErrorLabel; }
    QLabel* userInfo() const { return w->userInfoLabel; }
    QPushButton* accountButton() const { return w->accountMenuButton; }
    QTimer* probeTimer() const { return w->networkCheckTimer; }
    QTimer* countdownTimer() const { return w->verificationTimer; }
    // Timer seams: one tick without waiting for it.
    void probeTick() { w->checkNetworkStatus(); }
    void countdownTick() { w->onVerificationCountdownTick(); }
    void sendCode() { w->sendVerificationCode(); }
    void verifyCodeAndLogin() { w->verifyCodeAndLogin(); }
    QList<bool> loginFormEnabled() const
    {
        // Order: email field, code field, send-code button, login button.
        return {w->emailEdit->isEnabled(), w->verificationEdit->isEnabled(),
                w->sendVerificationButton->isEnabled(), w->loginButton->isEnabled()};
    }

    // Personal centre
    QWidget* personalCentre() const { return w->personalCenterPage; }
    QStackedWidget* centreStack() const { return w->personalCenterStack; }
    QList<QPushButton*> centreTabs() const { return w->personalCenterTabButtons; }
    // Also for tabs the account display has hidden.
    void clickTab(int index) { w->onPersonalCenterTabClicked(index); }
    QList<bool> visibleTabs() const
    {
        QList<bool> shown;
        // One entry per tab button, in the window's tab order; an entry is true unless that tab
        // was hidden.
        for (QPushButton* tab : w->personalCenterTabButtons)
            shown << !tab->isHidden();
        return shown;
    }

    // Message centre
    QListWidget* messageList() const { return w->messageListWidget; }
    QPushButton* messagePreviousButton() const { return w->messagePrevButton; }
    QPushButton* messageNextButton() const { return w->messageNextButton; }
    QLabel* messagePageLabel() const { return w->messagePageLabel; }
    QLabel* detailTitle() const { return w->messageDetailTitleLabel; }
    QLabel* detailContent() const { return w->messageDetailContentLabel; }
    QLabel* badge() const { return w->messageBadge; }
    // The envelope beside the title.
    QPushButton* messageButton() const { return w->messageButton; }
    // QList::value gives nullptr when the window has fewer than three tabs instead of reading past
    // the end.
    QPushButton* messagesTab() const { return w->personalCenterTabButtons.value(2); }
    int unreadCount() const { return w->unreadMessageCount; }
    int messagePage() const { return w->messageCurrentPage; }
    bool isLoadingMessages() const { return w->isLoadingMessages; }
    QWidget* loadingRowWidget() const { return w->loadingRowWidget; }
    // Replies still owned by the window's manager: a request sent and not yet cleaned up.
    int liveReplies() const { return w->networkManager->findChildren<QNetworkReply*>().size(); }
    void reloadMessages() { w->reloadMessageList(); }
    void showPreviousMessagePage() { w->showPreviousMessagePage(); }
    void showNextMessagePage() { w->showNextMessagePage(); }
    void setBadge(int count) { w->updateMessageBadge(count); }

    // Uploaded-images page
    QWidget* managementPage() const { return w->imageManagementPage; }
    QTableWidget* imageTable() const { return w->imageTable; }
    QComboBox* imagePageCombo() const { return w->pageComboBox; }
    QComboBox* perPageCombo() const { return w->perPageComboBox; }
    QLabel* imagePageInfoLabel() const { return w->imagePageInfoLabel; }
    QLabel* imagePageSizeLabel() const { return w->imagePageSizeLabel; }
    QPushButton* refreshButton() const { return w->refreshImagesButton; }
    QPushButton* selectAllButton() const { return w->selectAllImagesButton; }
    QPushButton* deleteSelectedButton() const { return w->deleteSelectedImagesButton; }
    QPushButton* downloadSelectedButton() const { return w->downloadSelectedImagesButton; }
    QDialog* imagePreview() const { return w->uploadedImagePreviewDialog; }
    int imagePage() const { return w->currentImagePage; }
    // One entry per thumbnail reply not yet handled, so 0 means every requested thumbnail has
    // answered or been dropped.
    int pendingThumbnails() const { return int(w->thumbnailReplyLabels.size()); }
    bool hasDownloadManager() const { return w->imageDownloadManager != nullptr; }

    // Batch download of uploaded images
    void download(const QStringList& urls, const QString& dir)
    {
        w->showBatchDownloadDialog(urls, dir);
    }
    QDialog* downloadDialog() const { return w->batchDownloadDialog; }
    QString downloadDir() const { return w->batchDownloadDir; }
    QTableWidget* downloadTable() const { return w->batchDownloadTable; }
    QLabel* totalLabel() const { return w->batchTotalLabel; }
    QProgressBar* totalBar() const { return w->batchTotalProgressBar; }
    // The number of download replies still mapped to a table row, i.e. downloads not yet finished
    // or cancelled.
    int runningDownloads() const { return int(w->downloadReplyRows.size()); }

private:
    // kind is "ftp", "oss" or "cos".
    template <typename T>
    static T pick(const QString& kind, T ftp, T oss, T cos)
    {
        // Any kind other than "ftp" or "oss", an empty one included, falls through to the third
        // value.
        return kind == QLatin1String("ftp") ? ftp : kind == QLatin1String("oss") ? oss : cos;
    }

    static void selectCount(QComboBox* combo, int count)
    {
        // A null combo is left alone, so callers need not check for a widget the window has not
        // built.
        if (!combo)
            return;
        // Looks the count up in the items' user-role data. When no item carries it, the last item
        // is chosen: with items carrying 1 to 4 in that order, a request for 8 selects 4, and so
        // does a request for 0.
        int index = combo->findData(count);
        if (index < 0)
            index = combo->count() - 1;
        // On an empty combo the index is -1, which clears the selection.
        combo->setCurrentIndex(index);
    }

    template <typename Uploader>
    static bool uploadWith(Uploader* uploader, const QString& filePath, QString* detail)
    {
        // Both spies are attached before uploadFile runs, so a result signal emitted inside that
        // call is still recorded.
        QSignalSpy succeeded(uploader, &Uploader::uploadSuccess);
        QSignalSpy failed(uploader, &Uploader::uploadFailed);
        uploader->uploadFile(filePath, QString());
        // qWaitFor keeps the event loop running until either spy holds a record or 30000 ms pass;
        // on timeout, detail gets a fixed text and the result is false.
        if (!QTest::qWaitFor([&] { return succeeded.count() + failed.count() > 0; }, 30000)) {
            if (detail)
                *detail = QStringLiteral("no answer from the uploader");
            return false;
        }
        // If both signals arrived, the success one is read. detail gets the signal's second
        // argument as text, or an empty string when the signal carried fewer than two.
        const QList<QVariant> result = !succeeded.isEmpty() ? succeeded.first() : failed.first();
        if (detail)
            *detail = result.value(1).toString();
        return !succeeded.isEmpty();
    }

    // Not owned; nothing here deletes the window.
    MainWindow* w;
};
