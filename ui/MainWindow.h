#pragma once
// The whole windowed interface: frameless shell, side menu, page stack and the
// processing page with its batch-run state. The implementation is split by topic
// over MainWindow*.cpp files in ui/ and ui/settings/.

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QMutex>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QSystemTrayIcon>

#include <functional>
#include <utility>

#include "account/UpdaterLauncher.h"
#include "image/CompressionTask.h"

#include "core/CosConfig.h"
#include "core/FtpConfig.h"
#include "core/OssConfig.h"
#include "image/WatermarkSettings.h"

#include "account/UploadedImageListReply.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDialog;
class QDragEnterEvent;
class QDropEvent;
class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMenuBar;
class QMouseEvent;
class QNetworkAccessManager;
class QNetworkReply;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QStackedLayout;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QTimer;
class QVBoxLayout;

class CosUploaderQt;
class FileAddWorker;
class FtpUploaderCurl;
class ImageCompressWorker;
class OssUploaderQt;
struct TokenValidationReply;
struct UploadProfileKind;
enum class BatchDownloadState : int;  // account/window/AccountTableVocabulary.h

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Byte count as shown in the file table: "B", then "KB"/"MB"/"GB" with two decimals.
    static QString formatFileSize(qint64 bytes);
    // Rough output size estimate; kept for callers that want a size guess.
    static QString estimateConvertedSize(qint64 sourceBytes, const QString& sourceFormat,
                                         const QString& targetFormat, int quality, double scale);
    static QImage renderTextImage(const QString& text, const QColor& background,
                                  const QColor& textColor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void onAddFilesButtonClicked();
    void onClearListButtonClicked();
    void onStartCompressionButtonClicked();
    void onBrowseButtonClicked();
    void onAboutMenuClicked();
    void onExitMenuClicked();
    void onSettingsMenuClicked();
    void onSettingsSaved();
    void onTitleBarCloseClicked();
    void onTitleBarSettingsClicked();
    void onHelpButtonClicked();
    void onCheckUpdateClicked();
    void onCheckUpdateFinished();
    void checkForUpdatesOnStartup();
    void onStartupCheckUpdateFinished(QNetworkReply* reply);
    void onTitleVersionLabelClicked(QString link);
    void onQualitySliderValueChanged(int value);
    void onScaleSliderValueChanged(int value);
    void onFormatComboBoxCurrentIndexChanged(int index);
    void onCompressionFinished(int row, bool success);
    void onAllCompressionTasksCompleted();
    void stopProcessing();
    void startUploadOnlyTasks();
    void onUploadToCloudCheckBoxStateChanged(Qt::CheckState state);
    void onUseSourceDirCheckBoxStateChanged(Qt::CheckState state);
    void onTextColorButtonClicked();
    void onTextOpacitySliderValueChanged(int value);
    void onImagePathButtonClicked();
    void onImageOpacitySliderValueChanged(int value);
    void onPositionButtonClicked(QAbstractButton* button);
    void onSaveWatermarkSettingsButtonClicked();
    void onSaveUploadSettingsButtonClicked();
    void onUploadProgress(QString filePath, qlonglong bytesSent, qlonglong bytesTotal);
    void onUploadSuccess(QString filePath, QString downloadUrl);
    void onUploadFailed(QString filePath, QString errorMessage);
    void onUploaderLogMessage(QString message);
    void onTableItemClicked(int row, int column);
    void onProgressTextChanged(QString text);
    void checkNetworkStatus();
    void onRetryTimerTimeout();
    void onRetryUploadButtonClicked(int row);
    void onCopyUrlButtonClicked(int row);
    void onHeaderCheckBoxStateChanged(Qt::CheckState state);
    void onRowCheckBoxStateChanged(int row, Qt::CheckState state);
    // The thumbnail arrives as an image made on the worker thread; the pixmap is made here.
    void onFileProcessed(QString filePath, QImage thumbnail, QString fileSize);
    void onFileAddProgressUpdated(int current, int total);
    void onFileAddFinished();
    void onCopyAllUrlsButtonClicked();
    void onCopySelectedUrlsButtonClicked();
    void checkUploadStatus();
    void retryUploadFiles();
    void showCompletionMessage();
    void loadOssConfig();
    void loadUploadSettings();
    void onUploadTimerTimeout();
    void onAuthChanged(bool isLoggedIn);

private:
    template <typename Uploader>
    void connectUploader(Uploader* uploader);

    // ---- Shell (MainWindowShell.cpp) ----
    void initUi();
    void buildTitleBar();
    void buildTrayIcon();
    void hideMenuBar();
    void createSideMenu();
    void addMenuButtons();
    void createMenuButton(QPushButton*& button, const QString& text, const QString& iconName);
    void composePageStack();
    void loadStyleSheet();
    bool startWindowDrag(QMouseEvent* event);
    bool dragWindow(QMouseEvent* event);
    bool endWindowDrag();
    void onSideMenuButtonClicked(QPushButton* button);
    void showFromTray();
    void confirmExitFromTray();
    void onTrayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void updateTitleVersionLabel();
    bool hasUsableTray() const;
    // With a tray the window hides into it and stays alive without visible windows;
    // without one, closing minimises instead.
    void applyTrayAvailability(bool available);

    // ---- Processing page (MainWindowProcessingPage.cpp) ----
    void createProcessingContainer();
    void createImageProcessingPage();
    QWidget* createAddTile();
    void createFileTable();

    // ---- File table (MainWindowFileTable.cpp) ----
    // The one way a file becomes a row: every path of adding goes through here, so one
    // duplicate rule holds for all of them. Returns false for unsupported or known files.
    bool appendFileRow(const QString& filePath, const QPixmap& thumbnail, qint64 fileSize);
    bool addFileToTable(const QString& filePath);
    // Hands the chosen files to the file-add worker, replacing an add still loading.
    void startAddingFiles(const QStringList& files);
    void addFilesFromDirectory(const QString& dirPath);
    void removeFileRow(int row);
    void onRowDeleteClicked(QObject* button);
    void deleteCheckedFiles();
    void removeCheckedOrSelectedRows();
    void removeRowsForgettingFiles(QList<int> rows);
    QList<int> chosenRows(bool fromSelectedIndexes) const;
    void renumberRows(int fromRow = 0);
    void updateFileListPage();
    void placeCenterProgressLabel();
    QWidget* createRowCheckCell(int row);
    QWidget* createRowOperationCell(int row);
    int rowOfCellWidgetChild(int column, QObject* child) const;
    bool refuseDuringRun();

    // Row helpers shared with the batch run. The operation buttons of a row carry the
    // dynamic property "rowAction" ("retry", "copy", "delete"); each finds its row when
    // clicked, so removing rows above never misdirects them.
    void setRowOperationButtons(int row, bool showRetry, bool showCopy, bool showDelete = true);
    // Writes a new centred "● <state>" item into column 5 or 6 with the colour of that state.
    void setRowState(int row, int column, const QString& stateWord);

    // ---- Local preview (MainWindowPreview.cpp) ----
    void showImagePreview(const QString& filePath);

    // ---- About page (MainWindowAbout.cpp) ----
    void createAboutPage();
    void createAboutUsTab();
    void createVersionHistoryTab();
    void createPrivacyTab();
    void createDisclaimerTab();
    void createAgreementTab();
    QWidget* addAboutTabFrame(QWidget*& content);
    void onAboutTabClicked(int index);
    void openProductWebsite();

    // ---- Settings page (ui/settings/) ----
    enum class UploadKind { Ftp, Oss, Cos };
    //   frame (MainWindowSettings.cpp)
    void createSettingsPage();
    void onSettingsTabClicked(int index);
    //   watermark tab (MainWindowSettingsWatermarkTab.cpp)
    void createWatermarkSettingsTab();
    void updateWatermarkTypePanels(QAbstractButton* button);
    void chooseWatermarkTextColor();
    void chooseWatermarkImage();
    void onWatermarkTabComboChanged(int index);
    //   upload tab (MainWindowSettingsUploadTab.cpp)
    void createUploadSettingsTab();
    QWidget* createOssSettingsTab();
    QWidget* createDefaultUploadTab();
    QWidget* createFtpSettingsTab();
    QWidget* createCosSettingsTab();
    QHBoxLayout* createProfileRow(QWidget* parent, UploadKind kind);
    QWidget* createSecretRow(QWidget* parent, QLineEdit*& edit, QPushButton*& toggle,
                             const QString& toolTip);
    void onFtpProfileComboIndexChanged(int index);
    void onOssProfileComboIndexChanged(int index);
    void onCosProfileComboIndexChanged(int index);
    void onFtpPasswordVisibilityToggled();
    void onOssSecretVisibilityToggled();
    void onCosSecretVisibilityToggled();
    //   default and task-count tabs (MainWindowSettingsDefaultTabs.cpp)
    void createDefaultSettingsTab();
    void chooseDefaultSavePath();
    void createTaskSettingsTab();
    //   loading (MainWindowSettingsLoad.cpp)
    void loadSettingsPage();
    void loadWatermarkTab(const WatermarkSettings& settings);
    void loadDefaultAndTaskTabs();
    // The processing page's cloud-upload box and, with it, its source-folder box.
    void showCloudUploadOnProcessingPage(bool cloudUpload);
    // Hand a configuration to the uploader of its kind, when that uploader exists.
    void configureFtpUploader(const FtpConfig& config);
    void configureOssUploader(const OssConfig& config);
    void configureCosUploader(const CosConfig& config);
    //   a kind's tab fields and its configuration record (MainWindowSettingsFields.cpp)
    // Fill the fields of a kind's tab from a configuration; the 设为默认 boxes stay.
    void fillFtpFields(const FtpConfig& config);
    void fillOssFields(const OssConfig& config);
    void fillCosFields(const CosConfig& config);
    // The configuration a kind's tab shows, under that name, with its 设为默认 box as the flag.
    FtpConfig ftpConfigFromFields(const QString& name) const;
    OssConfig ossConfigFromFields(const QString& name) const;
    CosConfig cosConfigFromFields(const QString& name) const;
    // A kind's text fields, each with the record member it shows.
    template <typename Config>
    using TextFields = QList<std::pair<QLineEdit*, QString Config::*>>;
    TextFields<FtpConfig> ftpTextFields() const;
    TextFields<OssConfig> ossTextFields() const;
    TextFields<CosConfig> cosTextFields() const;
    //   saving (MainWindowSettingsSave.cpp)
    // False when settings.ini or upload_configs.json could not be written; the reason is in
    // settingsSaveError.
    bool saveSettingsPage();
    void onSaveSettingsClicked();
    WatermarkSettings watermarkSettingsFromPage() const;
    bool saveUploadProfiles();
    void reselectProfile(QComboBox* combo, const QString& name);
    void reconfigureUploadersWithDefaults();
    void applySavedDefaultsToProcessingPage();
    //   upload profiles (MainWindowSettingsProfiles.cpp)
    void refreshFtpProfileCombo();
    void refreshOssProfileCombo();
    void refreshCosProfileCombo();
    void showFtpProfile(const QString& name);
    void showOssProfile(const QString& name);
    void showCosProfile(const QString& name);
    void onNewFtpProfileClicked();
    void onDeleteFtpProfileClicked();
    void onRenameFtpProfileClicked();
    void onNewOssProfileClicked();
    void onDeleteOssProfileClicked();
    void onRenameOssProfileClicked();
    void onNewCosProfileClicked();
    void onDeleteCosProfileClicked();
    void onRenameCosProfileClicked();
    UploadProfileKind profileKind(UploadKind kind);
    void refreshProfileCombo(const UploadProfileKind& kind);
    void createProfile(const UploadProfileKind& kind);
    void deleteProfile(const UploadProfileKind& kind);
    void renameProfile(const UploadProfileKind& kind);
    void reportStoreFailure();
    //   slots of the earlier pages (MainWindowSettingsLegacy.cpp)
    void loadCosConfig();
    void updatePositionButtons(int anchor);
    void loadWatermarkSettingsToPage();

    // ---- Account and web service (MainWindowAccount.cpp) ----

    // ---- Login session (account/window/MainWindowSession.cpp) ----
    bool initDatabase();
    bool loadSavedLogin();
    void validateAuthToken();
    void onValidateTokenFinished();
    void onLoginReplyFinished();
    void onNetworkRestoredReply(QNetworkReply* reply);
    void onNetworkCheckReply(QNetworkReply* reply);
    void confirmLogout();
    void updateAccountMenuButton();
    // updateAccountMenuButton, the my-info card, the title label: the end of every change
    // of the login state.
    void refreshAccountDisplay();
    // Runs after every showing: token validation or reachability probe, update check.
    void startAccountChecksAfterShow();
    void sendReachabilityProbe(void (MainWindow::*handler)(QNetworkReply*));
    enum class LoginNotice { Checking, Offline, Refused };
    void showLoginNotice(LoginNotice notice, const QString& message = {});
    void hideLoginNotice();
    void setLoginFieldsEnabled(bool enabled);
    void setLoginFormEnabled(bool enabled);
    // Offline after a network failure: notice, form disabled, probe every 10 s.
    void enterOfflineState();
    void finishTokenValidation();
    void applyValidTokenReply(const TokenValidationReply& reply);
    // Stores the login for the next start; a failure is logged as a warning.
    void saveLogin();
    void applyRefusedTokenReply(const QString& message);
    void forgetLogin();

    // ---- Login form (account/window/MainWindowLoginForm.cpp) ----
    void setupVerificationCountdown();
    void updateSendCodeButtonState(const QString& email);
    void updateLoginButtonState(const QString& code);
    // The send-code and login rules for the form as it stands.
    void applyLoginFormRules();
    void onVerificationCountdownTick();
    void stopVerificationCountdown();
    void sendVerificationCode();
    void onSendVerificationFinished();
    void verifyCodeAndLogin();
    void recordVerificationSend();
    void startVerificationCountdown(int seconds);

    // ---- Personal centre (account/window/MainWindowPersonalCentre.cpp) ----
    void createPersonalCenterPage();
    QWidget* createPersonalCenterTabBar(QWidget* page);
    QWidget* createLoginPage();
    QWidget* createLoginCard(QWidget* parent);
    QWidget* createMyInfoPage();
    QWidget* createMessagePage();
    void connectPersonalCenterPage();
    void onPersonalCenterTabClicked(int index);
    void onTitleBarMessageClicked();
    void showPersonalCenterTab(int index);
    void fillMyInfoCard();

    // ---- Message centre (account/window/MainWindowMessages.cpp) ----
    void fetchMessageList(bool loadMore, int specificPage);
    void reloadMessageList();
    void showPreviousMessagePage();
    void showNextMessagePage();
    void onMessageListReplyFinished();
    void displayMessageList(const QJsonArray& list, bool append);
    void showMessageDetail(QListWidgetItem* item);
    void markMessageRead(int messageId, qulonglong rowSerial);
    void onMarkMessageReadFinished(QNetworkReply* reply, int messageId, qulonglong rowSerial);
    // The row that was opened while it is shown; once paging or a reload took it away, the
    // first row of that message on the page shown; null when there is none.
    QListWidgetItem* messageRowItem(int messageId, qulonglong rowSerial) const;
    void showLoadingWidget(bool show);
    void updateMessagePageControls();
    void updateMessageBadge(int count);

    // ---- Uploaded-images page (account/window/MainWindowImage*.cpp) ----
    //   page, list request and table (MainWindowImagePage.cpp)
    void createImageManagementPage();
    QHBoxLayout* createImageToolbar();
    void createImageTable();
    QHBoxLayout* createImagePageBar();
    void fetchImageList(int page);
    void refreshImageList();
    void onImagePageChanged(int index);
    void onImagePageSizeChanged(int index);
    void onImageListReplyFinished(QNetworkReply* reply);
    void showImageListPage(const UploadedImageListReply& page);
    void refillImagePageCombo();
    void fillImageRow(int row, const UploadedImageRecord& record);
    QWidget* createImageCheckCell();
    QLabel* createImageThumbnailLabel(const QString& url);
    QWidget* createImageActionCell(const UploadedImageRecord& record);
    QCheckBox* imageRowCheckBox(int row) const;
    QList<int> checkedImageRows() const;
    void copyImageUrl(const QString& url);
    void toggleSelectAllImages();
    // A reply said the token is invalid, expired or banned: the login no longer counts,
    // though the token stays held and stored.
    void dropLoginAfterTokenRejection();
    //   thumbnails (MainWindowImageThumbnails.cpp)
    QString thumbnailCacheDir();
    QString thumbnailCachePath(const QString& url);
    void loadImageThumbnail(const QString& url, QLabel* label);
    void sendWaitingThumbnails();
    void onThumbnailReplyFinished(QNetworkReply* reply);
    // The page is refilled: its thumbnails stop waiting, and its requests are aborted.
    void dropPageThumbnails();
    static void showImageThumbnail(QLabel* label, const QImage& image);
    // "加载失败", the reason as the tool tip and in the log.
    static void showThumbnailFailure(QLabel* label, const QString& reason);
    //   deleting (MainWindowImageDelete.cpp)
    void deleteImageRow(int id);
    // The 删除 of a row whose id the service did not really give: nothing is sent, a box says why.
    void refuseDeletingWithoutId(const QString& url);
    void deleteSelectedImages();
    void deleteImageLogs(const QList<int>& ids);
    void onDeleteImagesFinished(QNetworkReply* reply, QNetworkAccessManager* manager);
    //   remote preview (MainWindowImagePreview.cpp)
    void showUploadedImagePreview(const QString& url);
    void onPreviewImageLoaded(QNetworkReply* reply, QPointer<QDialog> dialog,
                              QPointer<QLabel> loadingLabel, const QString& url,
                              QPointer<QLabel> imageLabel);
    static void fitPreviewPixmap(QLabel* label, const QPixmap& pixmap);
    //   download buttons and the batch-download dialog (MainWindowImageDownload.cpp)
    void downloadSelectedImages();
    void downloadSingleImage(const QString& url);
    QVariant imageRowUrl(int row) const;
    void showBatchDownloadDialog(const QStringList& urls, const QString& dir);
    QHBoxLayout* createBatchDownloadButtons(QDialog* dialog);
    void fillBatchDownloadTable();
    QPushButton* batchDownloadButton(const char* objectName) const;
    void openDownloadDirectory();
    //   one download after another, cancel and retry (MainWindowBatchDownload.cpp)
    void downloadNextImage();
    // Starts the row's download; false when its URL was refused and the row failed at once.
    bool startImageDownload(int row);
    void showBatchDownloadEndState();
    void onImageDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onImageDownloadFinished(QNetworkReply* reply);
    // Writes a finished download to its target; false (and the reason) when nothing usable
    // was written.
    bool saveDownloadedImage(int row, const QByteArray& body, QString* errorText);
    void markBatchDownloadFailed(int row, BatchDownloadState state, const QString& reason);
    // The state cell shows the state's word and colour and keeps the state itself.
    void setBatchDownloadStatus(int row, BatchDownloadState state);
    BatchDownloadState batchDownloadStatus(int row) const;
    void updateBatchDownloadProgress();
    void cancelBatchDownload();
    void retryFailedDownloads();

    // ---- Update check and updater launch (account/window/MainWindowUpdate*.cpp) ----
    QNetworkReply* sendVersionCheck();
    void showUpdateStatus(const QString& text, const QString& styleSheet);
    // The title becomes a link that starts a manual check.
    void showNewVersionTitleLink(const QString& versionCode);
    // Starts the updater with the package and quits, or tells why it cannot.
    void launchUpdater(const QString& packageUrl);

    // ---- Batch run helpers (MainWindowBatchRun.cpp, MainWindowRunEnd.cpp) ----
    // Stops and waits for the conversion workers of a run; used before shutdown.
    void stopCompressWorkers();
    void setRunControlsBusy(bool busy);
    bool planRunRows(const QString& outputFolder, const QString& format,
                     QList<CompressionTask>& tasks, QList<int>& uploadOnlyRows);
    CompressionTask buildCompressionTask(int row, const QString& sourcePath,
                                         const QString& outputPath) const;
    QString chosenOutputFolder() const;
    void resetRunState();
    void startCompressWorkers(int count);
    void recordConvertedOutput(const CompressionTask& task);
    bool conversionsSettled() const;
    QStringList completionFolders() const;
    // ---- Upload helpers (MainWindowUploads.cpp) ----
    void dispatchUpload(const QString& outputPath);
    bool takeInFlightUpload(const QString& outputPath);
    void resumeUploadScheduler();
    void offerManualReupload(int row);
    // Cancels every upload, the queue and the pending retry round.
    void haltUploads();
    // The row that holds the source of an output path, found by the path the row holds.
    int rowOfOutputPath(const QString& outputPath) const;
    QString sourcePathOfRow(int row) const;

    // ================= Members =================
    // Shell
    QHBoxLayout* mainLayout = nullptr;
    // Processing page: layout of the file-list page
    QVBoxLayout* processingPageLayout = nullptr;
    QStackedWidget* pageStack = nullptr;

    // Batch run
    QList<ImageCompressWorker*> compressWorkers;
    QMutex progressMutex;
    int totalFiles = 0;
    QDateTime runStartTime;
    QList<CompressionTask> runTasks;
    QSet<int> processedRows;
    // Counts every start, stop and clearing: results tagged with an older value are late
    // reports of a run that is over and change nothing.
    int runGeneration = 0;
    bool runUploadsToCloud = false;                   // the cloud-upload box as the run started
    QHash<QString, QString> convertedOutputBySource;  // source path -> its last output file
    QHash<QString, QString> sourceByOutputPath;       // output path -> source path of its row

    // Uploads
    QStringList uploadQueue;
    QStringList uploadOnlyFiles;
    int nextUploadIndex = 0;
    QHash<QString, int> outputPathToRow;
    QHash<QString, QString> uploadedUrls;  // output path -> public URL
    int uploadedFileCount = 0;
    QHash<QString, qint64> lastUploadedBytes;    // output path -> last bytesSent seen
    QHash<QString, qint64> lastUploadRefreshMs;  // output path -> time of last row refresh
    QHash<QString, int> uploadsInFlight;         // output path -> dispatches not yet answered

    // Processing page: header check box (never placed on the page)
    QCheckBox* headerCheckBox = nullptr;

    // Timers and retries
    QTimer* retryTimer = nullptr;
    int retryCount = 0;
    QTimer* uploadTimer = nullptr;
    int maxRetries = 3;
    QStringList failedUploads;
    int maxConcurrentUploads = 4;
    int activeUploads = 0;

    // File loading
    FileAddWorker* fileAddWorker = nullptr;
    QSet<QString> addedFilePaths;
    bool isAddingFiles = false;
    bool isProcessing = false;
    // Adds by dialog started and not yet reported finished. Every run of the worker ends
    // with exactly one "finished", so only the last one ends the adding state.
    int pendingFileAddRuns = 0;

    // Processing page: the file-list page
    QWidget* imageProcessingPage = nullptr;
    QHBoxLayout* buttonRowLayout = nullptr;
    QPushButton* addFilesButton = nullptr;
    QPushButton* deleteSelectedButton = nullptr;
    QPushButton* clearListButton = nullptr;
    QPushButton* startButton = nullptr;
    QPushButton* copyAllButton = nullptr;
    QPushButton* copySelectedButton = nullptr;
    QLabel* formatLabel = nullptr;
    QComboBox* formatComboBox = nullptr;
    QTableWidget* fileTableWidget = nullptr;
    QVBoxLayout* progressLayout = nullptr;
    QProgressBar* compressionProgressBar = nullptr;
    QCheckBox* uploadToCloudCheckBox = nullptr;
    QLabel* uploadHintLabel = nullptr;
    QCheckBox* useSourceDirCheckBox = nullptr;
    QComboBox* sourceDirLevelComboBox = nullptr;
    QWidget* fileListContainer = nullptr;
    QVBoxLayout* fileListLayout = nullptr;
    QStackedLayout* fileListStackLayout = nullptr;
    QWidget* overlayWidget = nullptr;
    QLabel* addImageLabel = nullptr;
    QLabel* supportedFormatsLabel = nullptr;
    QLabel* centerProgressLabel = nullptr;

    // Uploaders
    FtpUploaderCurl* ftpUploader = nullptr;
    OssUploaderQt* ossUploader = nullptr;
    CosUploaderQt* cosUploader = nullptr;
    QString currentUploadMethod = QStringLiteral("ftp");

    // Side menu
    QWidget* menuWidget = nullptr;
    QVBoxLayout* menuLayout = nullptr;
    QPushButton* processingMenuButton = nullptr;
    QPushButton* imageManagementMenuButton = nullptr;
    QPushButton* accountMenuButton = nullptr;
    QPushButton* exitMenuButton = nullptr;

    // Personal centre
    QStackedWidget* personalCenterStack = nullptr;
    QList<QPushButton*> personalCenterTabButtons;

    // Side menu: logo holder
    QLabel* logoLabel = nullptr;

    // Pages
    QWidget* processingContainer = nullptr;
    QWidget* imageManagementPage = nullptr;
    QWidget* personalCenterPage = nullptr;
    QWidget* aboutPage = nullptr;
    QWidget* settingsPage = nullptr;

    // Processing page: options strip and option rows
    QVBoxLayout* imageProcessingLayout = nullptr;
    QHBoxLayout* metadataLayout = nullptr;
    QHBoxLayout* bottomLayout = nullptr;
    QCheckBox* keepMetadataCheckBox = nullptr;
    QHBoxLayout* optionsRowLayout = nullptr;
    QHBoxLayout* savePathRowLayout = nullptr;
    QLabel* savePathLabel = nullptr;
    QLineEdit* savePathEdit = nullptr;
    QPushButton* browseButton = nullptr;
    QHBoxLayout* qualityRowLayout = nullptr;
    QLabel* qualityLabel = nullptr;
    QSlider* qualitySlider = nullptr;
    QLabel* qualityValueLabel = nullptr;
    QHBoxLayout* scaleRowLayout = nullptr;
    QLabel* scaleLabel = nullptr;
    QSlider* scaleSlider = nullptr;
    QLabel* scaleValueLabel = nullptr;

    // About page
    QVBoxLayout* aboutLayout = nullptr;
    QLabel* aboutTitleLabel = nullptr;
    QLabel* aboutSiteLabel = nullptr;
    QLabel* aboutRightsLabel = nullptr;
    QStackedWidget* aboutTabStack = nullptr;
    QList<QPushButton*> aboutTabButtons;
    QWidget* versionHistoryContent = nullptr;
    QWidget* aboutUsContent = nullptr;
    QWidget* privacyContent = nullptr;
    QWidget* disclaimerContent = nullptr;
    QWidget* agreementContent = nullptr;
    QPushButton* checkUpdateButton = nullptr;
    QLabel* updateStatusLabel = nullptr;
    QLabel* buildTimeLabel = nullptr;
    //   the updater beside the program; its folder and start are replaceable
    UpdaterLauncher updaterLauncher;
    //   today, for the automatic check's question about an outdated build
    std::function<QDate()> currentDate = [] { return QDate::currentDate(); };

    // Menu bar (hidden by the shell)
    QMenuBar* hiddenMenuBar = nullptr;

    // Login form
    QLineEdit* emailEdit = nullptr;
    QLineEdit* verificationEdit = nullptr;
    QPushButton* sendVerificationButton = nullptr;
    QPushButton* loginButton = nullptr;

    // Network
    QNetworkAccessManager* networkManager = nullptr;

    // Login form: send-code limits
    int dailyCodeCount = 0;
    QDate dailyCodeDate;
    QTimer* verificationTimer = nullptr;
    int verificationSeconds = 0;

    // Login state
    bool isLoggedIn = false;
    bool isValidatingToken = false;
    bool isOffline = false;
    QTimer* networkCheckTimer = nullptr;
    QString authToken;
    int userId = 0;
    QString userEmail;
    QString userNickname;
    QString userMemberLevel;
    QString userExpireTime;

    // Personal centre
    QLabel* loginErrorLabel = nullptr;  // the login form's notice
    QLabel* userInfoLabel = nullptr;    // my-info card: the account
    QLabel* userEmailDetailLabel = nullptr;
    QLabel* userIdDetailLabel = nullptr;
    QLabel* myInfoErrorLabel = nullptr;  // object name errorLabel
    QPushButton* logoutButton = nullptr;

    // Messages
    QListWidget* messageListWidget = nullptr;
    int messageCurrentPage = 0;
    int messageTotalPages = 0;
    int messageTotalCount = 0;
    bool isLoadingMessages = false;
    QWidget* loadingRowWidget = nullptr;
    QPushButton* messagePrevButton = nullptr;
    QPushButton* messageNextButton = nullptr;
    QLabel* messagePageLabel = nullptr;
    QLabel* messageDetailTitleLabel = nullptr;
    QLabel* messageDetailContentLabel = nullptr;
    QJsonArray loadedMessages;

    // Settings page
    QStackedWidget* settingsTabStack = nullptr;
    QList<QPushButton*> settingsTabButtons;
    //   watermark tab
    QCheckBox* watermarkEnabledCheckBox = nullptr;
    QGroupBox* watermarkTypeGroup = nullptr;
    QButtonGroup* watermarkTypeButtonGroup = nullptr;
    QRadioButton* watermarkTextRadio = nullptr;
    QRadioButton* watermarkImageRadio = nullptr;
    QGroupBox* watermarkTextGroup = nullptr;
    QLineEdit* watermarkTextEdit = nullptr;
    QComboBox* watermarkFontCombo = nullptr;
    QSpinBox* watermarkFontSizeSpin = nullptr;
    QPushButton* watermarkColorButton = nullptr;
    QLabel* watermarkColorSwatch = nullptr;
    QSpinBox* watermarkTextOpacitySpin = nullptr;
    QGroupBox* watermarkImageGroup = nullptr;
    QLineEdit* watermarkImagePathEdit = nullptr;
    QPushButton* watermarkImageBrowseButton = nullptr;
    QSpinBox* watermarkImageOpacitySpin = nullptr;
    QSpinBox* watermarkImageSizeSpin = nullptr;
    QGroupBox* watermarkPositionGroup = nullptr;
    QComboBox* watermarkPositionCombo = nullptr;
    QSpinBox* watermarkOffsetXSpin = nullptr;
    QSpinBox* watermarkOffsetYSpin = nullptr;
    //   upload tab
    QTabWidget* uploadSettingsTabs = nullptr;
    QWidget* ossSettingsWidget = nullptr;
    QWidget* defaultUploadWidget = nullptr;
    QScrollArea* ftpScrollArea = nullptr;
    QWidget* ftpSettingsWidget = nullptr;
    QWidget* cosSettingsWidget = nullptr;
    QComboBox* ossProfileCombo = nullptr;
    QPushButton* ossNewProfileButton = nullptr;
    QPushButton* ossDeleteProfileButton = nullptr;
    QPushButton* ossRenameProfileButton = nullptr;
    QCheckBox* ossSetDefaultCheckBox = nullptr;
    QLineEdit* ossEndpointEdit = nullptr;
    QLineEdit* ossAccessKeyIdEdit = nullptr;
    QLineEdit* ossAccessKeySecretEdit = nullptr;
    QPushButton* ossSecretToggleButton = nullptr;
    QLineEdit* ossBucketNameEdit = nullptr;
    QLineEdit* ossUploadPathEdit = nullptr;
    QLineEdit* ossCustomDomainEdit = nullptr;
    QComboBox* defaultUploadMethodCombo = nullptr;
    QCheckBox* cloudUploadDefaultCheckBox = nullptr;
    QComboBox* ftpProfileCombo = nullptr;
    QPushButton* ftpNewProfileButton = nullptr;
    QPushButton* ftpDeleteProfileButton = nullptr;
    QPushButton* ftpRenameProfileButton = nullptr;
    QCheckBox* ftpSetDefaultCheckBox = nullptr;
    QLineEdit* ftpHostEdit = nullptr;
    QLineEdit* ftpPortEdit = nullptr;
    QLineEdit* ftpUsernameEdit = nullptr;
    QLineEdit* ftpPasswordEdit = nullptr;
    QPushButton* ftpPasswordToggleButton = nullptr;
    QLineEdit* ftpRemoteDirEdit = nullptr;
    QCheckBox* ftpPassiveModeCheckBox = nullptr;
    QLineEdit* ftpBaseUrlEdit = nullptr;
    QComboBox* ftpProtocolCombo = nullptr;
    QComboBox* ftpCharsetCombo = nullptr;
    QCheckBox* ftpCompatibilityModeCheckBox = nullptr;
    QComboBox* ftpTlsVersionCombo = nullptr;
    QLineEdit* ftpDataPortRangeEdit = nullptr;
    QLineEdit* ftpClientPublicIpEdit = nullptr;
    QComboBox* cosProfileCombo = nullptr;
    QPushButton* cosNewProfileButton = nullptr;
    QPushButton* cosDeleteProfileButton = nullptr;
    QPushButton* cosRenameProfileButton = nullptr;
    QCheckBox* cosSetDefaultCheckBox = nullptr;
    QLineEdit* cosSecretIdEdit = nullptr;
    QLineEdit* cosSecretKeyEdit = nullptr;
    QPushButton* cosSecretToggleButton = nullptr;
    QLineEdit* cosBucketEdit = nullptr;
    QLineEdit* cosRegionEdit = nullptr;
    QLineEdit* cosUploadPathEdit = nullptr;
    QLineEdit* cosCustomDomainEdit = nullptr;
    //   default and task-count tabs
    QComboBox* defaultFormatCombo = nullptr;
    QSpinBox* defaultQualitySpin = nullptr;
    QLineEdit* defaultSavePathEdit = nullptr;
    QPushButton* defaultSavePathBrowseButton = nullptr;
    QCheckBox* defaultKeepMetadataCheckBox = nullptr;
    QLabel* cpuCoresLabel = nullptr;
    QComboBox* conversionThreadsCombo = nullptr;
    QComboBox* uploadThreadsCombo = nullptr;
    QCheckBox* batchDownloadCheckBox = nullptr;
    //   containers and layouts
    QWidget* watermarkTabContent = nullptr;
    QWidget* uploadSettingsPage = nullptr;
    QHBoxLayout* ossProfileRow = nullptr;
    QHBoxLayout* ftpProfileRow = nullptr;
    QHBoxLayout* cosProfileRow = nullptr;
    QFormLayout* ossFormLayout = nullptr;
    QFormLayout* ftpFormLayout = nullptr;
    QFormLayout* cosFormLayout = nullptr;
    QFormLayout* defaultUploadFormLayout = nullptr;
    QWidget* defaultSettingsPage = nullptr;
    QFormLayout* defaultSettingsFormLayout = nullptr;
    QWidget* taskSettingsPage = nullptr;
    QGroupBox* taskSettingsGroup = nullptr;
    QFormLayout* taskSettingsFormLayout = nullptr;
    //   the watermark values last loaded or saved by the page
    WatermarkSettings watermarkSettings;
    //   why the last save failed
    QString settingsSaveError;

    // Uploaded images
    QVBoxLayout* imageManagementLayout = nullptr;
    QTableWidget* imageTable = nullptr;
    QPushButton* refreshImagesButton = nullptr;
    QPushButton* downloadSelectedImagesButton = nullptr;
    QPushButton* deleteSelectedImagesButton = nullptr;
    QPushButton* selectAllImagesButton = nullptr;
    QComboBox* perPageComboBox = nullptr;
    QComboBox* pageComboBox = nullptr;
    QLabel* imagePageInfoLabel = nullptr;
    QLabel* imagePageSizeLabel = nullptr;
    int currentImagePage = 1;
    int totalImagePages = 1;
    int imagePageSize = 10;
    QNetworkAccessManager* imageListManager = nullptr;
    QNetworkAccessManager* thumbnailManager = nullptr;
    // A label goes with its row when the table is refilled; its reply may still come.
    QMap<QNetworkReply*, QPointer<QLabel>> thumbnailReplyLabels;
    // Thumbnails to fetch once a request in flight has ended: URL and label, in page order.
    QList<QPair<QString, QPointer<QLabel>>> waitingThumbnails;
    QDialog* uploadedImagePreviewDialog = nullptr;

    // Batch download
    QDialog* batchDownloadDialog = nullptr;
    QProgressBar* batchTotalProgressBar = nullptr;
    QLabel* batchTotalLabel = nullptr;
    QTableWidget* batchDownloadTable = nullptr;
    QStringList batchDownloadUrls;
    QString batchDownloadDir;
    int batchNextIndex = 0;
    int batchTotalCount = 0;
    int batchCompletedCount = 0;
    int batchFailedCount = 0;
    QList<int> batchFailedRows;
    QNetworkAccessManager* imageDownloadManager = nullptr;
    QMap<QNetworkReply*, int> downloadReplyRows;

    // Settings page: save button
    QPushButton* saveSettingsButton = nullptr;

    // Title bar
    QWidget* titleBar = nullptr;
    QLabel* titleLabel = nullptr;
    QPushButton* messageButton = nullptr;
    QLabel* messageBadge = nullptr;
    int unreadMessageCount = 0;
    QPushButton* settingsButton = nullptr;
    QPushButton* helpButton = nullptr;
    QPushButton* closeButton = nullptr;

    // Tray
    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* trayMenu = nullptr;
    bool trayAvailable = false;  // a system tray exists to hide the window into

    // Window drag
    QPoint dragOffset;
    bool isDraggingWindow = false;

    friend class MainWindowTestAccess;
};
