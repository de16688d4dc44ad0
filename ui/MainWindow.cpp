#include "ui/MainWindow.h"
#include "account/AuthManager.h"
#include "core/BuildInfo.h"
#include "image/FileAddWorker.h"
#include "upload/CosUploaderQt.h"
#include "upload/FtpUploaderCurl.h"
#include "upload/OssUploaderQt.h"
#include "upload/ProgressTracker.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QTimer>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.png")));
    isLoggedIn = false;
    networkManager = new QNetworkAccessManager(this);
    // The uploaders exist before the settings page is built: building it configures them.
    ftpUploader = new FtpUploaderCurl(this);
    ossUploader = new OssUploaderQt(this);
    cosUploader = new CosUploaderQt(this);
    currentUploadMethod = QStringLiteral("ftp");

    uploadTimer = new QTimer(this);
    maxConcurrentUploads = 4;
    activeUploads = 0;
    nextUploadIndex = 0;
    retryTimer = new QTimer(this);
    // A coarse timer may fire up to 5 % early; retry rounds keep their full 2000 ms pause.
    retryTimer->setTimerType(Qt::PreciseTimer);
    retryCount = 0;
    isAddingFiles = false;
    isProcessing = false;
    isOffline = false;

    networkCheckTimer = new QTimer(this);
    networkCheckTimer->setInterval(10000);
    connect(networkCheckTimer, &QTimer::timeout, this, &MainWindow::checkNetworkStatus);

    fileAddWorker = new FileAddWorker(this);
    connect(fileAddWorker, &FileAddWorker::fileProcessed, this, &MainWindow::onFileProcessed,
            Qt::QueuedConnection);
    connect(fileAddWorker, &FileAddWorker::progressUpdated, this,
            &MainWindow::onFileAddProgressUpdated, Qt::QueuedConnection);
    connect(fileAddWorker, &FileAddWorker::finished, this, &MainWindow::onFileAddFinished,
            Qt::QueuedConnection);

    connect(uploadTimer, &QTimer::timeout, this, &MainWindow::onUploadTimerTimeout);
    connect(retryTimer, &QTimer::timeout, this, &MainWindow::onRetryTimerTimeout);
    connectUploader(ftpUploader);
    connectUploader(ossUploader);
    connect(ossUploader, &OssUploaderQt::logMessage, this, &MainWindow::onUploaderLogMessage);
    connectUploader(cosUploader);
    connect(cosUploader, &CosUploaderQt::logMessage, this, &MainWindow::onUploaderLogMessage);

    initUi();

    setWindowTitle(QStringLiteral("Halvane v%1").arg(QLatin1String(BuildInfo::kShownVersion)));
    resize(962, 600);
    setMinimumSize(962, 600);
    setAttribute(Qt::WA_InputMethodEnabled);

    connect(ProgressTracker::instance(), &ProgressTracker::progressTextChanged, this,
            &MainWindow::onProgressTextChanged);

    // The saved login: the store exists before its database is set up; the restored token
    // counts only once the service has validated it (after the window shows).
    AuthManager::instance();
    initDatabase();
    connect(AuthManager::instance(), &AuthManager::authChanged, this, &MainWindow::onAuthChanged);
    loadSavedLogin();

    // Conversion threads are stopped while the event loop ends, before the image library is shut down.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::stopCompressWorkers);
}

// The three uploaders share no base class but the same result signals.
template <typename Uploader>
void MainWindow::connectUploader(Uploader* uploader)
{
    connect(uploader, &Uploader::uploadProgress, this, &MainWindow::onUploadProgress);
    connect(uploader, &Uploader::uploadSuccess, this, &MainWindow::onUploadSuccess);
    connect(uploader, &Uploader::uploadFailed, this, &MainWindow::onUploadFailed);
}

MainWindow::~MainWindow()
{
    // Conversion threads must not outlive the window nor run into the image library's
    // shutdown: stop them and wait before the children go.
    stopCompressWorkers();
    delete headerCheckBox;  // made without a parent: it is never placed on the page
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == titleBar) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            return mouse->button() == Qt::LeftButton ? startWindowDrag(mouse) : false;
        }
        case QEvent::MouseMove:
            return isDraggingWindow ? dragWindow(static_cast<QMouseEvent*>(event)) : false;
        case QEvent::MouseButtonRelease:
            return endWindowDrag();
        default:
            return false;
        }
    }

    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
        && watched->property("isAddButton").toBool()) {
        onAddFilesButtonClicked();
        return true;
    }

    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (auto* label = qobject_cast<QLabel*>(watched)) {
            const QString imageUrl = label->property("imageUrl").toString();
            if (!imageUrl.isEmpty()) {
                showUploadedImagePreview(imageUrl);
                return true;
            }
            const QString filePath = label->property("filePath").toString();
            if (!filePath.isEmpty()) {
                showImagePreview(filePath);
                return true;
            }
        }
    }

    if (event->type() == QEvent::MouseButtonDblClick && watched == savePathEdit) {
        savePathEdit->clear();
        savePathEdit->setPlaceholderText(QStringLiteral("默认：原文件同级目录"));
        return true;
    }

    if (event->type() == QEvent::Resize) {
        if (auto* label = qobject_cast<QLabel*>(watched)) {
            const QPixmap original = label->property("originalPixmap").value<QPixmap>();
            if (!original.isNull()) {
                if (label->width() > 0 && label->height() > 0) {
                    label->setPixmap(original.scaled(label->size(), Qt::KeepAspectRatio,
                                                     Qt::SmoothTransformation));
                }
                return true;
            }
        }
    }

    // The file table takes only its own item drags: file drags over it are accepted here,
    // on entering and on every move, so that the drop reaches the window's own handling.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData() && drag->mimeData()->hasUrls()) {
            drag->acceptProposedAction();
            return true;
        }
    }

    if (event->type() == QEvent::Drop) {
        dropEvent(static_cast<QDropEvent*>(event));
        return true;
    }

    return QObject::eventFilter(watched, event);
}
