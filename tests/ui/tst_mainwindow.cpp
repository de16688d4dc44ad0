// The real main window, offscreen: its shell, the processing page and its file table,
// the local preview, the about page, and the embedded resources and style sheet.

#include <QApplication>

#include "HttpFakeFixture.h"
#include "MainWindowTestAccess.h"
#include "TestMain.h"
#include "image/FileAddWorker.h"
#include "image/ImageConverter.h"
#include "ImageFixtures.h"
#include "ui/MainWindow.h"
#include "ui/MenuIconPainter.h"
#include "ui/ScaledSize.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Qt's own warnings (style sheet parsing, missing resources, ...) fail the test that
// caused them; the program's own log categories are left to the program.
QStringList g_qtWarnings;
QtMessageHandler g_previousHandler = nullptr;

void recordQtWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QByteArray category(context.category ? context.category : "default");
    // The offscreen platform supports neither raising windows nor a tray; the tray tests
    // still switch the tray on to follow the window's tray path.
    const bool platformNoise = message.startsWith(QLatin1String("This plugin does not support"))
        || message.contains(QLatin1String("systemTrayWindowChanged"));
    // Debug and info messages are never recorded. Warnings, criticals and fatals are recorded
    // unless their category starts with the program's prefix or they match the offscreen noise
    // above. A message with no category counts as "default", so a plain qWarning from any code
    // fails the test.
    if (type != QtDebugMsg && type != QtInfoMsg && !category.startsWith("vextora")
        && !platformNoise)
        g_qtWarnings << message;
    // Recording comes before forwarding, so a message still reaches the usual test output after it
    // has been kept for the check in cleanup.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Answers every modal dialog that comes up: records its title and text, then presses the
// chosen button of a message box, or hands any other dialog to `inspect` (which returns
// true once it is done with it) and closes it.
class ModalAnswerer : public QObject
{
public:
    // The timer runs only while an event loop turns, which a modal dialog's own exec loop
    // provides. Each test therefore builds the answerer before the call that opens the dialog and
    // keeps it alive until that call returns.
    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok,
                           std::function<bool(QDialog*)> inspect = {})
        : m_answer(answer), m_inspect(std::move(inspect))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        // A 10 ms poll answers each dialog soon after it becomes the active modal widget.
        m_timer.start(10);
    }

    // One entry for each dialog seen, in order of appearance. Tests compare the whole list, so an
    // unexpected extra dialog fails them.
    QStringList titles;
    // Only message boxes add text here; other dialogs add just their title.
    QStringList texts;

private:
    // Each tick looks only at the currently active modal widget. Message boxes are answered at
    // once. Other dialogs go to `inspect`, and may stay open across several ticks.
    void poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // m_current is set only while the box's button is being clicked. If that click processes
        // events and the timer fires again, the same box is not answered twice.
        if (!dialog || dialog == m_current)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            titles << box->windowTitle();
            texts << box->text();
            // When the box lacks the requested button, for example a Yes answer meeting a box that
            // only has Ok, the first button is pressed instead. One answerer can therefore handle
            // both questions and plain notices.
            QAbstractButton* button = box->button(m_answer);
            if (!button)
                button = box->buttons().value(0);
            m_current = box;
            button->click();
            m_current = nullptr;
            return;
        }
        // While `inspect` keeps a dialog open by returning false, later ticks see the same title
        // with m_inspecting set and do not record it again. In the preview test, one dialog
        // inspected twice leaves a single title.
        if (titles.isEmpty() || titles.last() != dialog->windowTitle() || !m_inspecting)
            titles << dialog->windowTitle();
        m_inspecting = true;
        // With no `inspect` given, any dialog other than a message box is closed on first sight.
        if (!m_inspect || m_inspect(dialog)) {
            m_inspecting = false;
            dialog->close();
        }
    }

    QTimer m_timer;
    QMessageBox::StandardButton m_answer;
    std::function<bool(QDialog*)> m_inspect;
    // The message box whose button is being clicked, or null between answers.
    QDialog* m_current = nullptr;
    // True from the first look at a non-message dialog until `inspect` reports it done and the
    // dialog is closed.
    bool m_inspecting = false;
};

// Paints a two-colour picture so the file has real content. Returns the path on success and an
// empty string when saving fails. A null format lets Qt choose by suffix; B.JPG passes "JPG"
// explicitly.
QString writeImage(const QString& path, int width, int height, const char* format = nullptr)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(230, 80, 40));
    painter.end();
    return image.save(path, format) ? path : QString();
}

// A drag of local files entering `target` and dropped there; the application delivers a
// drop only to the widget that accepted the drag's entry.
void dropPaths(QWidget* target, const QStringList& paths)
{
    // The enter event must be accepted or the test fails here. The drop is then sent to the same
    // target at the same point, as the application would deliver it after an accepted entry.
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

QString cellText(QTableWidget* table, int row, int column)
{
    // A missing item yields an empty string, so a comparison fails with a readable value instead
    // of dereferencing null.
    QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

QPushButton* rowButton(QTableWidget* table, int row, const QString& text)
{
    // Buttons are found by their visible text inside the operation cell's widget. The cell widget
    // must exist for `row`; a text with no matching button gives null.
    QWidget* cell = table->cellWidget(row, OperationColumn);
    for (QPushButton* button : cell->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QCheckBox* rowCheckBox(QTableWidget* table, int row)
{
    // The checkbox sits inside a container widget in the check column, so it is looked up as a
    // child rather than taken as the cell widget itself.
    return table->cellWidget(row, CheckColumn)->findChild<QCheckBox*>();
}

// Rows are matched on the file name of the path stored under Qt::UserRole in the source column,
// not on the shown text. This works whatever order a folder scan produced. Returns -1 when no row
// holds the file.
int rowOfFile(QTableWidget* table, const QString& fileName)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (QFileInfo(table->item(row, SourceColumn)->data(Qt::UserRole).toString()).fileName()
            == fileName)
            return row;
    }
    return -1;
}

void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, const QPoint& global)
{
    // A release carries no held buttons, as a real release does; press and move keep `button`
    // held, which the title-bar drag relies on.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // The local position is derived from the global one, so the target sees a consistent pair.
    // Tests can therefore give screen positions directly.
    QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// The notice every refused change shows while a run is active; changesDuringRunAreRefused expects
// exactly this text.
const QString kBusyText = QStringLiteral("任务正在进行中，不支持此操作");

}  // namespace

// init and cleanup give each test a new window and a fresh warning list. The temporary directory
// lives for the whole run, so the image folder is built once and shared.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Destroyed after `access` in cleanup, because `access` points into this window.
    std::unique_ptr<MainWindow> window;
    // Reaches the window's private widgets and slots; it is valid only while `window` lives.
    std::unique_ptr<MainWindowTestAccess> access;
    // Removed with its contents when the test object goes away.
    QTemporaryDir files;

    // A folder of real images: supported ones, an undecodable one, a format only Qt reads,
    // a text file and a subfolder that is not searched.
    QString imageFolder()
    {
        // The folder is built on the first call and reused afterwards. Tests that change it, such
        // as the link test, remove what they add.
        const QString dir = files.filePath(QStringLiteral("images"));
        if (QDir(dir).exists())
            return dir;
        // mkpath creates both the folder and sub in one call; sub/e.png checks that a dropped
        // folder is not searched recursively.
        QDir().mkpath(dir + QStringLiteral("/sub"));
        writeImage(dir + QStringLiteral("/a.png"), 120, 80);
        writeImage(dir + QStringLiteral("/B.JPG"), 1000, 601, "JPG");
        writeImage(dir + QStringLiteral("/c.bmp"), 3, 3);
        writeImage(dir + QStringLiteral("/d.ppm"), 40, 40);
        writeImage(dir + QStringLiteral("/sub/e.png"), 64, 64);
        // broken.png has an image suffix but undecodable bytes, so it still becomes a row, with
        // "-" for its dimensions.
        fixtures::writeBytes(dir + QStringLiteral("/broken.png"),
                             QByteArray("not an image at all"));
        fixtures::writeBytes(dir + QStringLiteral("/notes.txt"), QByteArray("hello"));
        return dir;
    }

    void waitForAddToEnd()
    {
        // Both the window's adding flag and the worker thread must be idle. The 20 s limit allows
        // for the long list in replacedAddDoesNotEndTheAddingState.
        QTRY_VERIFY_WITH_TIMEOUT(!access->isAddingFiles() && !access->fileAddWorker()->isRunning(),
                                 20000);
        // Delivers any signals the worker queued as it finished, so rows and labels are final
        // before the test reads them.
        QCoreApplication::processEvents();
    }

    bool addThreeRows()
    {
        const QString dir = imageFolder();
        // A drop fills the table before returning, as the immediate row count shows. The rows come
        // out as a.png, B.JPG and c.bmp at rows 0, 1 and 2, which the delete and copy tests rely
        // on.
        dropPaths(window.get(),
                  {dir + QStringLiteral("/a.png"), dir + QStringLiteral("/B.JPG"),
                   dir + QStringLiteral("/c.bmp")});
        return access->table()->rowCount() == 3;
    }

private slots:
    void initTestCase()
    {
        // The previous handler is kept so recorded messages still reach the normal output.
        g_previousHandler = qInstallMessageHandler(recordQtWarnings);
        // Showing the window probes the web service; here it meets a closed loopback port.
        HttpFakeFixture::useClosedPortAsProxy();
        // Paired with terminateLibrary in cleanupTestCase, once for the whole run rather than per
        // test.
        ImageConverter::initializeLibrary();
        QVERIFY(files.isValid());
    }

    void cleanupTestCase() { ImageConverter::terminateLibrary(); }

    void init()
    {
        // Clearing first means each test is judged only on the warnings it caused, including those
        // from building the window.
        g_qtWarnings.clear();
        window = std::make_unique<MainWindow>();
        access = std::make_unique<MainWindowTestAccess>(window.get());
    }

    void cleanup()
    {
        // `access` goes first because it holds pointers into the window.
        access.reset();
        window.reset();
        // Checked after the window is destroyed, so warnings raised during teardown fail the test
        // as well.
        QVERIFY2(g_qtWarnings.isEmpty(), qPrintable(g_qtWarnings.join(QLatin1Char('\n'))));
    }

    void constructedWindowIsFramelessAndIdle()
    {
        QCOMPARE(window->windowTitle(), QStringLiteral("Halvane v1.1.1"));
        QCOMPARE(window->size(), QSize(962, 600));
        QCOMPARE(window->minimumSize(), QSize(962, 600));
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window->acceptDrops());
        QVERIFY(!window->isVisible());
        // The menu bar exists but is hidden with zero height; the frameless window draws its own
        // title bar.
        QCOMPARE(window->menuBar()->height(), 0);
        QVERIFY(window->menuBar()->isHidden());
        QCOMPARE(access->titleBar()->height(), 45);

        QStackedWidget* pages = access->pages();
        QCOMPARE(pages->count(), 5);
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(pages->indexOf(access->aboutPage()), 3);
        QCOMPARE(pages->indexOf(access->settingsPage()), 4);
        // The processing entry starts checked because page 0 is the processing page.
        QVERIFY(access->menuButton(QStringLiteral("processing"))->isChecked());
        QVERIFY(access->menuButton(QStringLiteral("management"))->isHidden());
        QCOMPARE(access->menuButton(QStringLiteral("account"))->text(), QStringLiteral("登录"));

        // No run timer may be active and no add may be running until the user acts.
        for (QTimer* timer : access->runTimers())
            QVERIFY(!timer->isActive());
        QVERIFY(!access->fileAddWorker()->isRunning());

        // An empty table shows the add tile; the page opens with the stored defaults.
        QCOMPARE(access->table()->rowCount(), 0);
        // Index 1 of the list stack is the add tile and index 0 the table, as the other tests show
        // when rows come and go.
        QCOMPARE(access->listStack()->currentIndex(), 1);
        QCOMPARE(access->formatCombo()->currentText(), QStringLiteral("webp"));
        QCOMPARE(access->savePathEdit()->text(), QStringLiteral("默认：原文件同级目录"));
        QCOMPARE(access->scaleSlider()->value(), 100);
        QVERIFY(!access->sourceDirBox()->isChecked());
        // The level choice stays disabled until both the upload and source-folder boxes are
        // checked; see uploadOptionsFollowEachOther.
        QVERIFY(!access->levelCombo()->isEnabled());
    }

    void pageSwitches_data()
    {
        // Each row lists buttons clicked in order, the expected page index, and the side-menu
        // roles that must be checked afterwards.
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("checked");
        QTest::newRow("account") << QStringList{"account"} << 2 << QStringList{"account"};
        // A second click on the same entry keeps it checked and stays on page 2, so the menu
        // buttons do not toggle off.
        QTest::newRow("account twice")
            << QStringList{"account", "account"} << 2 << QStringList{"account"};
        QTest::newRow("management then back")
            << QStringList{"management", "processing"} << 0 << QStringList{"processing"};
        // The settings page (4) opens without moving the menu's checked entry away from
        // management.
        QTest::newRow("management then settings")
            << QStringList{"management", "settings"} << 4 << QStringList{"management"};
        // The help page (3) leaves no side-menu entry checked.
        QTest::newRow("help") << QStringList{"help"} << 3 << QStringList{};
        QTest::newRow("account then help") << QStringList{"account", "help"} << 3 << QStringList{};
    }

    void pageSwitches()
    {
        QFETCH(QStringList, clicks);
        QFETCH(int, page);
        QFETCH(QStringList, checked);
        for (const QString& click : clicks) {
            // Settings and help have their own buttons, not menu roles, so they are clicked
            // through their own accessors.
            if (click == QLatin1String("settings"))
                access->settingsButton()->click();
            else if (click == QLatin1String("help"))
                access->helpButton()->click();
            else
                access->menuButton(click)->click();
        }
        QCOMPARE(access->pages()->currentIndex(), page);
        // Every role is checked both ways, so a stray checked entry fails as surely as a missing
        // one.
        for (const QString& role : QStringList{"processing", "management", "account"})
            QCOMPARE(access->menuButton(role)->isChecked(), checked.contains(role));
    }

    void exitAnsweredNoChangesNothing()
    {
        access->menuButton(QStringLiteral("account"))->click();
        // Built before the click because the question is modal and the click returns only once it
        // is answered.
        ModalAnswerer answerer(QMessageBox::No);
        access->menuButton(QStringLiteral("exit"))->click();
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("退出软件")});
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("确定要退出软件吗？")});
        // Answering No leaves the exit entry unchecked and returns the menu to the entry and page
        // that were active before.
        QVERIFY(!access->menuButton(QStringLiteral("exit"))->isChecked());
        QVERIFY(access->menuButton(QStringLiteral("account"))->isChecked());
        QCOMPARE(access->pages()->currentIndex(), 2);
    }

    void menuIcons_data()
    {
        // Each row names an icon, its expected colour, a pixel that must be painted in that
        // colour, and a pixel that must stay transparent.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QPoint>("stroke");
        QTest::addColumn<QPoint>("empty");
        QTest::newRow("processing dot")
            << "image-processing-icon" << QColor("#3B82F6") << QPoint(16, 17) << QPoint(1, 1);
        QTest::newRow("management dot")
            << "image-management-icon" << QColor("#06B6D4") << QPoint(7, 7) << QPoint(7, 1);
        QTest::newRow("login head")
            << "login-icon" << QColor("#F59E0B") << QPoint(12, 11) << QPoint(14, 11);
        QTest::newRow("exit cross")
            << "exit-icon" << QColor("#EF4444") << QPoint(12, 12) << QPoint(12, 3);
    }

    void menuIcons()
    {
        QFETCH(QString, name);
        QFETCH(QColor, color);
        QFETCH(QPoint, stroke);
        QFETCH(QPoint, empty);
        QPushButton* button = access->createMenuButton(QStringLiteral("x"), name);
        // Icons are drawn at 24x24, matching the button's icon size.
        QCOMPARE(button->iconSize(), QSize(24, 24));
        const QImage icon =
            button->icon().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(icon.size(), QSize(24, 24));
        // The top-left corner is transparent for every icon, so nothing fills the background.
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(empty)), 0);
        const QRgb painted = icon.pixel(stroke);
        // An alpha above 100 allows for antialiased edges while still proving the stroke passes
        // through that pixel.
        QVERIFY2(qAlpha(painted) > 100, qPrintable(QString::number(qAlpha(painted))));
        // A tolerance of 8 per channel absorbs antialiasing blend at the sampled pixel.
        QVERIFY(qAbs(qRed(painted) - color.red()) < 8 && qAbs(qGreen(painted) - color.green()) < 8
                && qAbs(qBlue(painted) - color.blue()) < 8);
    }

    void menuButtonWithUnknownIconHasTextOnly()
    {
        // "Exit-Icon" differs from "exit-icon" only in case, and no icon results, so icon names
        // are matched exactly.
        QPushButton* button =
            access->createMenuButton(QStringLiteral("其他"), QStringLiteral("Exit-Icon"));
        QCOMPARE(button->text(), QStringLiteral("其他"));
        QVERIFY(button->icon().isNull());
        QCOMPARE(button->objectName(), QStringLiteral("menuButton"));
        QVERIFY(button->isCheckable());
    }

    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // Negative sizes are printed as plain bytes with no unit change.
        QTest::newRow("negative") << qint64(-5) << "-5 B";
        QTest::newRow("bytes") << qint64(1023) << "1023 B";
        QTest::newRow("one KB") << qint64(1024) << "1.00 KB";
        QTest::newRow("KB decimals") << qint64(1536) << "1.50 KB";
        // 1048575 / 1024 = 1023.999…, shown with two decimals as "1024.00 KB". The unit is chosen
        // from the raw byte count before rounding, so this stays in KB.
        QTest::newRow("just below MB") << qint64(1048575) << "1024.00 KB";
        QTest::newRow("one MB") << qint64(1048576) << "1.00 MB";
        QTest::newRow("one GB") << qint64(1073741824) << "1.00 GB";
    }

    void sizeTexts()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(MainWindow::formatFileSize(bytes), text);
    }

    void scaledSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QSize>("scaled");
        // 601 × 0.5 = 300.5 gives 300, so the fraction is dropped rather than rounded up.
        QTest::newRow("half") << QSize(1000, 601) << 0.5 << QSize(500, 300);
        // 3 × 0.1 = 0.3 would give zero; each side is held at a minimum of 1.
        QTest::newRow("never below 1") << QSize(3, 3) << 0.1 << QSize(1, 1);
        // Factors above 1, and a factor of 0, leave the size unchanged.
        QTest::newRow("enlarging refused") << QSize(3, 3) << 1.5 << QSize(3, 3);
        QTest::newRow("zero factor") << QSize(3, 3) << 0.0 << QSize(3, 3);
        // An invalid size passes through unchanged, which is what unreadable files get.
        QTest::newRow("unknown size") << QSize(-1, -1) << 0.5 << QSize(-1, -1);
    }

    void scaledSizes()
    {
        QFETCH(QSize, size);
        QFETCH(double, factor);
        QFETCH(QSize, scaled);
        QCOMPARE(scaledSizeByFactor(size, factor), scaled);
    }

    void droppedFolderGivesOneRowPerSupportedFile()
    {
        const QString dir = imageFolder();
        // Set before the drop so the estimates are computed at 50 %: a.png's 120x80 becomes 60x40.
        access->scaleSlider()->setValue(50);
        dropPaths(window.get(), {dir});

        QTableWidget* table = access->table();
        // notes.txt, d.ppm and sub/e.png produce no row, but broken.png does, because it has a
        // listed suffix. So d.ppm is left out even though Qt can read it.
        QCOMPARE(table->rowCount(), 4);  // a.png, B.JPG, c.bmp, broken.png
        QCOMPARE(access->listStack()->currentIndex(), 0);
        QCOMPARE(rowOfFile(table, QStringLiteral("d.ppm")), -1);
        QCOMPARE(rowOfFile(table, QStringLiteral("e.png")), -1);

        struct Expected
        {
            QString file;
            QString dimensions;
            QString estimate;
        };
        const QList<Expected> expected{{"a.png", "120x80", "60x40"},
                                       {"B.JPG", "1000x601", "500x300"},
                                       {"c.bmp", "3x3", "1x1"},
                                       {"broken.png", "-", "-"}};
        for (const Expected& e : expected) {
            const int row = rowOfFile(table, e.file);
            QVERIFY2(row >= 0, qPrintable(e.file));
            const QString path = dir + QLatin1Char('/') + e.file;
            // Column 1 holds the 1-based row number.
            QCOMPARE(cellText(table, row, 1), QString::number(row + 1));
            // Column 3 shows the file size and dimensions on two lines; a file that cannot be
            // decoded shows "-" for its dimensions.
            QCOMPARE(cellText(table, row, 3),
                     MainWindow::formatFileSize(QFileInfo(path).size()) + QLatin1Char('\n')
                         + e.dimensions);
            QCOMPARE(table->item(row, SourceColumn)->data(Qt::UserRole).toString(),
                     QFileInfo(path).canonicalFilePath());
            // Before conversion the output column shows "-" for size and the estimated dimensions
            // at the current scale.
            QCOMPARE(cellText(table, row, 4), QStringLiteral("-\n") + e.estimate);
            // Both state columns start as pending in slate grey, the same grey used later for rows
            // awaiting upload.
            for (int column : {5, 6}) {
                QCOMPARE(cellText(table, row, column), QStringLiteral("● ") + RowState::kPending);
                QCOMPARE(table->item(row, column)->foreground().color(), QColor(148, 163, 184));
            }
            auto* thumbnail = qobject_cast<QLabel*>(table->cellWidget(row, ThumbnailColumn));
            QVERIFY(thumbnail);
            // The thumbnail is 50x50 even for the undecodable file.
            QCOMPARE(thumbnail->pixmap().size(), QSize(50, 50));
            QCOMPARE(thumbnail->property("fileName").toString(), e.file);
            // Re-upload and copy stay hidden until a row has been uploaded; delete is always
            // offered.
            QVERIFY(rowButton(table, row, QStringLiteral("重新上传"))->isHidden());
            QVERIFY(rowButton(table, row, QStringLiteral("复制"))->isHidden());
            QVERIFY(!rowButton(table, row, QStringLiteral("删除"))->isHidden());
            QVERIFY(!rowCheckBox(table, row)->isChecked());
        }
    }

    void oneRowPerFileWhicheverWayAdded_data()
    {
        // Steps: "drop:<paths>" or "dialog:<paths>", paths relative to the image folder,
        // separated by "|".
        QTest::addColumn<QStringList>("steps");
        // The expected row count after all steps. A "." path is the image folder itself; link.png
        // is created by the test as a link to a.png.
        QTest::addColumn<int>("rows");
        QTest::newRow("drop then dialog") << QStringList{"drop:a.png", "dialog:a.png"} << 1;
        QTest::newRow("dialog then drop")
            << QStringList{"dialog:a.png|c.bmp", "drop:c.bmp|a.png"} << 2;
        QTest::newRow("folder then dialog")
            << QStringList{"drop:.", "dialog:a.png|B.JPG|sub/e.png|notes.txt"} << 5;
        QTest::newRow("same file spelled twice")
            << QStringList{"dialog:a.png|sub/../a.png|./a.png"} << 1;
        // The link resolves to a.png's canonical path, so no second row appears.
        QTest::newRow("link to a listed file") << QStringList{"drop:a.png", "drop:link.png"} << 1;
        QTest::newRow("folder dropped twice") << QStringList{"drop:.", "drop:."} << 4;
    }

    void oneRowPerFileWhicheverWayAdded()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, rows);
        const QString dir = imageFolder();
        // The link exists in every data row but only matters in the link row; it is removed again
        // at the end.
        QFile::link(dir + QStringLiteral("/a.png"), dir + QStringLiteral("/link.png"));
        for (const QString& step : steps) {
            // The text before ':' picks the way of adding and the rest is split on '|' into paths
            // under the image folder.
            const QString how = step.section(QLatin1Char(':'), 0, 0);
            QStringList paths;
            for (const QString& name : step.section(QLatin1Char(':'), 1).split(QLatin1Char('|')))
                paths << dir + QLatin1Char('/') + name;
            if (how == QLatin1String("drop")) {
                dropPaths(window.get(), paths);
            } else {
                // Unlike a drop, this path works in the background, so the test waits for it to
                // finish.
                access->startAddingFiles(paths);
                waitForAddToEnd();
            }
        }
        QCOMPARE(access->table()->rowCount(), rows);
        QFile::remove(dir + QStringLiteral("/link.png"));
    }

    void addingShowsProgressOnlyWhileFilesLoad()
    {
        const QString dir = imageFolder();
        // The run's progress text does not touch the centre label, which keeps its own text and
        // stays hidden while nothing is being added.
        access->setProgressText(QStringLiteral("run statistics"));
        QCOMPARE(access->centerLabel()->text(), QStringLiteral("准备添加文件..."));
        QVERIFY(access->centerLabel()->isHidden());

        // Adding is asynchronous: the flag is set and the centre label shown before any row
        // arrives.
        access->startAddingFiles({dir + QStringLiteral("/a.png"), dir + QStringLiteral("/c.bmp")});
        QVERIFY(access->isAddingFiles());
        QVERIFY(!access->centerLabel()->isHidden());
        waitForAddToEnd();
        QVERIFY(access->centerLabel()->isHidden());
        QCOMPARE(access->table()->rowCount(), 2);
        QCOMPARE(access->listStack()->currentIndex(), 0);
    }

    void replacedAddDoesNotEndTheAddingState()
    {
        const QString dir = imageFolder();
        const QStringList first{dir + QStringLiteral("/a.png"), dir + QStringLiteral("/B.JPG")};
        QStringList second;
        // 800 paths of just two files keep the worker busy long enough for the state to be
        // observed while it runs.
        for (int i = 0; i < 400; ++i)
            second << dir + QStringLiteral("/c.bmp") << dir + QStringLiteral("/a.png");

        access->startAddingFiles(first);
        // The first add may already have added some rows before it was stopped.
        access->startAddingFiles(second);  // stops the first add, whose end report is queued
        // Delivers the stopped add's queued end report; the checks below show it does not clear
        // the adding state of the second add.
        QCoreApplication::processEvents();
        QVERIFY2(access->fileAddWorker()->isRunning(), "the second add ended too soon to tell");
        QVERIFY(access->isAddingFiles());
        QVERIFY(!access->centerLabel()->isHidden());

        waitForAddToEnd();
        QVERIFY(access->centerLabel()->isHidden());
        // a.png and c.bmp always arrive from the second add. B.JPG comes only if the first add
        // reached it before it was stopped, giving 2 or 3 rows.
        QVERIFY(access->table()->rowCount() >= 2);
        QVERIFY(access->table()->rowCount() <= 3);
    }

    void fileDragsOverTheTableReachTheWindow()
    {
        const QString dir = imageFolder();
        QVERIFY(addThreeRows());  // the table is showing, so drags go to its viewport
        // With rows present the list stack shows the table, and drags land on its viewport, not
        // the window.
        QWidget* viewport = access->table()->viewport();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(dir + QStringLiteral("/broken.png"))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        QVERIFY(enter.isAccepted());
        // The move must be accepted too, or a real drag would never be allowed to drop.
        QDragMoveEvent move(QPoint(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QVERIFY(move.isAccepted());
        QDropEvent drop(QPointF(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &drop);
        QCOMPARE(access->table()->rowCount(), 4);
    }

    void removingRowsRenumbersAndKeepsButtonsOnTheirRows()
    {
        QVERIFY(addThreeRows());
        QTableWidget* table = access->table();
        // The path stored under Qt::UserRole follows the row when earlier rows go, which the
        // comparison after the removal shows.
        const QString lastPath = table->item(2, SourceColumn)->data(Qt::UserRole).toString();

        // Removing row 0 shifts the others up and renumbers them 1 and 2.
        rowButton(table, 0, QStringLiteral("删除"))->click();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(cellText(table, 0, 1), QStringLiteral("1"));
        QCOMPARE(cellText(table, 1, 1), QStringLiteral("2"));
        QCOMPARE(table->item(1, SourceColumn)->data(Qt::UserRole).toString(), lastPath);
        for (int row = 0; row < table->rowCount(); ++row) {
            // Each button finds its current row through its cell widget, so after a removal it
            // acts on the row it sits in, not the row where it was created.
            QCOMPARE(access->rowHoldingCellChild(rowButton(table, row, QStringLiteral("复制"))),
                     row);
            QCOMPARE(access->rowHoldingCellChild(rowButton(table, row, QStringLiteral("重新上传"))),
                     row);
        }

        // The removed file can be added again; the last removal shows the add tile.
        dropPaths(window.get(), {imageFolder() + QStringLiteral("/a.png")});
        QCOMPARE(table->rowCount(), 3);
        // Deleting from the last row keeps each index valid as the table shrinks.
        while (table->rowCount() > 0)
            rowButton(table, table->rowCount() - 1, QStringLiteral("删除"))->click();
        QCOMPARE(access->listStack()->currentIndex(), 1);
    }

    void invalidRowIsRefusedWithWarning()
    {
        QVERIFY(addThreeRows());
        ModalAnswerer answerer;
        // Row 3 is one past the last of three rows, so it is refused with a warning and the table
        // is untouched.
        access->removeRow(3);
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("删除失败")});
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("无效的行号：3")});
        QCOMPARE(access->table()->rowCount(), 3);
    }

    void deletingCheckedRows_data()
    {
        QTest::addColumn<QList<int>>("checkedRows");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QString>("question");
        // Rows are a.png, B.JPG and c.bmp in that order; checking rows 0 and 2 leaves only B.JPG.
        QTest::newRow("two of three, yes")
            << QList<int>{0, 2} << QMessageBox::Yes << QStringList{"B.JPG"}
            << "确定要删除选中的 2 个文件吗？";
        QTest::newRow("all, yes") << QList<int>{0, 1, 2} << QMessageBox::Yes << QStringList{}
                                  << "确定要删除选中的 3 个文件吗？";
        QTest::newRow("answered no")
            << QList<int>{1} << QMessageBox::No << QStringList{"a.png", "B.JPG", "c.bmp"}
            << "确定要删除选中的 1 个文件吗？";
        // With nothing checked a notice replaces the question, and the answer given does not
        // matter.
        QTest::newRow("nothing chosen")
            << QList<int>{} << QMessageBox::Ok << QStringList{"a.png", "B.JPG", "c.bmp"}
            << "请先选择要删除的文件";
    }

    void deletingCheckedRows()
    {
        QFETCH(QList<int>, checkedRows);
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QStringList, remaining);
        QFETCH(QString, question);
        QVERIFY(addThreeRows());
        QTableWidget* table = access->table();
        for (int row : checkedRows)
            rowCheckBox(table, row)->setChecked(true);

        ModalAnswerer answerer(answer);
        // The answerer presses the given button on the confirmation; the remaining rows must be
        // renumbered from 1.
        access->deleteCheckedRows();
        QCOMPARE(answerer.texts, QStringList{question});
        QStringList names;
        for (int row = 0; row < table->rowCount(); ++row) {
            names << QFileInfo(table->item(row, SourceColumn)->data(Qt::UserRole).toString())
                         .fileName();
            QCOMPARE(cellText(table, row, 1), QString::number(row + 1));
        }
        QCOMPARE(names, remaining);
        // Deleting every row brings back the add tile at index 1.
        QCOMPARE(access->listStack()->currentIndex(), remaining.isEmpty() ? 1 : 0);
    }

    void changesDuringRunAreRefused_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("add files button") << "add";
        QTest::newRow("add tile") << "tile";
        QTest::newRow("drop") << "drop";
        QTest::newRow("row delete button") << "delete";
        QTest::newRow("delete checked") << "deleteChecked";
    }

    void changesDuringRunAreRefused()
    {
        QFETCH(QString, operation);
        QVERIFY(addThreeRows());
        QTableWidget* table = access->table();
        // A checked row gives the delete-checked case something to delete, so its refusal comes
        // from the run and not from an empty choice.
        rowCheckBox(table, 1)->setChecked(true);
        // Marks a run as active without starting one.
        access->setProcessing(true);

        // Yes is the answer for any confirmation, so a question shown before the busy check would
        // appear as a second title. The busy notice has no Yes button and gets its first button
        // instead.
        ModalAnswerer answerer(QMessageBox::Yes);
        if (operation == QLatin1String("add")) {
            access->clickAddFiles();
        } else if (operation == QLatin1String("tile")) {
            // A press on the add tile opens the file chooser when idle; here it must only show the
            // notice.
            sendMouse(access->addTile(), QEvent::MouseButtonPress, Qt::LeftButton,
                      access->addTile()->mapToGlobal(QPoint(40, 40)));
        } else if (operation == QLatin1String("drop")) {
            dropPaths(window.get(), {imageFolder()});
        } else if (operation == QLatin1String("delete")) {
            rowButton(table, 0, QStringLiteral("删除"))->click();
        } else {
            access->deleteCheckedRows();
        }
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("提示")});
        QCOMPARE(answerer.texts, QStringList{kBusyText});
        QCOMPARE(table->rowCount(), 3);
        // A refused drop or add does not start the adding state.
        QVERIFY(!access->isAddingFiles());
        // Reset so later steps and cleanup run with no run marked active.
        access->setProcessing(false);
    }

    // The other window tests name the state words; this one holds their spelling, which is
    // what the user sees and what a run reads back from the table.
    void rowStateWordsAreTheShownTexts()
    {
        // retryRound(2, 3) puts the current attempt and the limit into the retry word.
        QCOMPARE(RowState::kPending, QStringLiteral("待处理"));
        QCOMPARE(RowState::kConverted, QStringLiteral("已完成"));
        QCOMPARE(RowState::kConversionFailed, QStringLiteral("失败"));
        QCOMPARE(RowState::kAwaitingUpload, QStringLiteral("待上传"));
        QCOMPARE(RowState::kUploading, QStringLiteral("上传中"));
        QCOMPARE(RowState::kUploaded, QStringLiteral("上传成功"));
        QCOMPARE(RowState::kUploadFailed, QStringLiteral("上传失败"));
        QCOMPARE(RowState::kReuploading, QStringLiteral("重新上传中"));
        QCOMPARE(RowState::retryRound(2, 3), QStringLiteral("重试中(2/3)"));
    }

    void rowStateColours_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QColor>("color");
        // Grey is the same colour pending rows start with; every in-progress word is amber.
        const QColor grey(148, 163, 184), amber(255, 193, 7), green(0, 160, 0), red(220, 38, 38);
        QTest::newRow("waiting") << RowState::kAwaitingUpload << grey;
        QTest::newRow("uploading") << RowState::kUploading << amber;
        QTest::newRow("retrying") << RowState::retryRound(2, 3) << amber;
        QTest::newRow("re-uploading") << RowState::kReuploading << amber;
        QTest::newRow("converted") << RowState::kConverted << green;
        QTest::newRow("uploaded") << RowState::kUploaded << green;
        QTest::newRow("conversion failed") << RowState::kConversionFailed << red;
        QTest::newRow("upload failed") << RowState::kUploadFailed << red;
    }

    void rowStateColours()
    {
        QFETCH(QString, word);
        QFETCH(QColor, color);
        QVERIFY(addThreeRows());
        QTableWidget* table = access->table();
        // A URL is stored in the upload cell first, to check that a state change leaves it in
        // place.
        table->item(1, UploadStateColumn)
            ->setData(Qt::UserRole, QStringLiteral("https://example.invalid/a.png"));
        access->setRowState(1, UploadStateColumn, word);
        // Column 6 is UploadStateColumn; the word is shown after the same dot prefix used for
        // pending.
        QCOMPARE(cellText(table, 1, 6), QStringLiteral("● ") + word);
        QCOMPARE(table->item(1, UploadStateColumn)->foreground().color(), color);
        QCOMPARE(table->item(1, UploadStateColumn)->textAlignment(), int(Qt::AlignCenter));
        // The public URL kept in the upload cell survives a change of state.
        QCOMPARE(table->item(1, UploadStateColumn)->data(Qt::UserRole).toString(),
                 QStringLiteral("https://example.invalid/a.png"));
    }

    void copySelectedUrls_data()
    {
        // Each row gives the rows to check, the rows to select, and the expected notice title,
        // text and clipboard content.
        QTest::addColumn<QList<int>>("checkedRows");
        QTest::addColumn<QList<int>>("selectedRows");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clipboard");
        // Row 0 and row 2 are uploaded; row 1 is not.
        QTest::newRow("checked uploaded rows") << QList<int>{0, 1, 2} << QList<int>{} << "复制成功"
                                               << "已复制 2 个选中文件URL到剪贴板"
                                               << "u0\nu2";
        // Checked rows are used when any exist, even if the selection names another row.
        QTest::newRow("checked rows win over the selection")
            << QList<int>{2} << QList<int>{0} << "复制成功"
            << "已复制 1 个选中文件URL到剪贴板"
            << "u2";
        QTest::newRow("selection when nothing is checked")
            << QList<int>{} << QList<int>{0} << "复制成功"
            << "已复制 1 个选中文件URL到剪贴板"
            << "u0";
        // Row 1 has no stored URL and is not uploaded, so copying fails and the clipboard keeps
        // its old text.
        QTest::newRow("none uploaded") << QList<int>{1} << QList<int>{} << "复制失败"
                                       << "选中的文件中没有已上传成功的文件"
                                       << "before";
        QTest::newRow("nothing chosen") << QList<int>{} << QList<int>{} << "提示"
                                        << "请先选择要复制URL的文件"
                                        << "before";
    }

    void copySelectedUrls()
    {
        QFETCH(QList<int>, checkedRows);
        QFETCH(QList<int>, selectedRows);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, clipboard);
        QVERIFY(addThreeRows());
        QTableWidget* table = access->table();
        // Rows 0 and 2 get URLs "u0" and "u2" and the uploaded state; row 1 stays pending.
        for (int row : {0, 2}) {
            table->item(row, UploadStateColumn)
                ->setData(Qt::UserRole, QStringLiteral("u%1").arg(row));
            access->setRowState(row, UploadStateColumn, RowState::kUploaded);
        }
        for (int row : checkedRows)
            rowCheckBox(table, row)->setChecked(true);
        for (int row : selectedRows)
            table->selectRow(row);
        // A known value lets the failure rows prove the clipboard was left alone.
        QApplication::clipboard()->setText(QStringLiteral("before"));

        ModalAnswerer answerer;
        access->copySelectedUrls();
        QCOMPARE(answerer.titles, QStringList{title});
        QCOMPARE(answerer.texts, QStringList{text});
        // URLs of several rows are joined with '\n' in row order.
        QCOMPARE(QApplication::clipboard()->text(), clipboard);
    }

    void scaleSliderRewritesOnlyEstimates()
    {
        QVERIFY(addThreeRows());
        QTableWidget* table = access->table();
        const int large = rowOfFile(table, QStringLiteral("B.JPG"));
        const int converted = rowOfFile(table, QStringLiteral("a.png"));
        // A real size in the output cell marks the row as converted; estimates are rewritten only
        // in cells still showing "-".
        table->item(converted, OutputColumn)->setText(QStringLiteral("12.00 KB\n120x80"));

        // 1000x601 at 50 % gives 500x300, as in scaledSizes.
        access->scaleSlider()->setValue(50);
        QCOMPARE(cellText(table, large, 4), QStringLiteral("-\n500x300"));
        QCOMPARE(cellText(table, converted, 4), QStringLiteral("12.00 KB\n120x80"));
        // Returning to 100 % restores the full source size, so estimates are always computed from
        // the source dimensions and never from the last estimate.
        access->scaleSlider()->setValue(100);
        QCOMPARE(cellText(table, large, 4), QStringLiteral("-\n1000x601"));
    }

    void uploadOptionsFollowEachOther()
    {
        QCheckBox* upload = access->uploadBox();
        QCheckBox* sourceDir = access->sourceDirBox();
        QComboBox* level = access->levelCombo();
        upload->setChecked(true);
        QVERIFY(sourceDir->isEnabled());
        QVERIFY(!level->isEnabled());
        sourceDir->setChecked(true);
        QVERIFY(level->isEnabled());
        // Once enabled, the level choice holds the entry whose data is 1.
        QCOMPARE(level->currentData().toInt(), 1);

        upload->setChecked(false);
        // Turning upload off also unchecks and disables the source-folder box, which disables the
        // level choice in turn.
        QVERIFY(!sourceDir->isChecked());
        QVERIFY(!sourceDir->isEnabled());
        QVERIFY(!level->isEnabled());
        upload->setChecked(true);
        QVERIFY(sourceDir->isEnabled());
        // Turning upload back on does not restore the earlier source-folder choice.
        QVERIFY(!sourceDir->isChecked());
        QVERIFY(!level->isEnabled());
    }

    void headerCheckBoxSummarisesRows()
    {
        QVERIFY(addThreeRows());
        QTableWidget* table = access->table();
        QCheckBox* header = access->headerBox();
        rowCheckBox(table, 1)->setChecked(true);
        // One of three rows checked gives a partial header state.
        QCOMPARE(header->checkState(), Qt::PartiallyChecked);
        QVERIFY(!rowCheckBox(table, 0)->isChecked());  // the summary never writes back
        rowCheckBox(table, 0)->setChecked(true);
        rowCheckBox(table, 2)->setChecked(true);
        QCOMPARE(header->checkState(), Qt::Checked);
        // Setting the header explicitly applies to every row, unlike the summary updates above.
        header->setCheckState(Qt::Unchecked);
        for (int row = 0; row < 3; ++row)
            QVERIFY(!rowCheckBox(table, row)->isChecked());
        QCOMPARE(header->checkState(), Qt::Unchecked);
    }

    void savePathDoubleClickClearsIt()
    {
        QLineEdit* edit = access->savePathEdit();
        edit->setText(QStringLiteral("/somewhere"));
        // Sent straight to the edit; a double-click clears any chosen folder.
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &click);
        QVERIFY(edit->text().isEmpty());
        // With the text empty the placeholder shows the default-location text, the same text the
        // page opened with.
        QCOMPARE(edit->placeholderText(), QStringLiteral("默认：原文件同级目录"));
    }

    void previewShowsTheWholeImageScaledToTheDialog()
    {
        const QString path = files.filePath(QStringLiteral("sideways.jpg"));
        // The fixture writes a JPEG whose stored pixels lie sideways. The preview must show it
        // upright at 1600x1000.
        QVERIFY(fixtures::makeSidewaysJpeg(path, 1600, 1000));
        dropPaths(window.get(), {path});

        QSize original;
        QSize dialogSize;
        QList<QSize> shown;
        // The first inspection records the sizes, then resizes the dialog and returns false to
        // keep it open. The next tick sees the rescaled image and returns true so the dialog
        // closes.
        ModalAnswerer answerer(QMessageBox::Ok, [&](QDialog* dialog) -> bool {
            // Defaults to the first direct label child, then prefers any label carrying the
            // full-size pixmap as a property.
            auto* image = dialog->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (!label->property("originalPixmap").isNull())
                    image = label;
            }
            original = image->property("originalPixmap").value<QPixmap>().size();
            shown << image->pixmap().size();
            if (shown.size() == 1) {
                dialogSize = dialog->size();
                dialog->resize(1000, 900);
                return false;
            }
            return true;
        });
        auto* thumbnail = qobject_cast<QLabel*>(access->table()->cellWidget(0, ThumbnailColumn));
        // The preview opens on the thumbnail's button release; a press alone is not used.
        sendMouse(thumbnail, QEvent::MouseButtonRelease, Qt::LeftButton,
                  thumbnail->mapToGlobal(QPoint(5, 5)));

        QCOMPARE(answerer.titles.value(0), QStringLiteral("图片预览 - sideways.jpg"));
        // The dialog opens at 600x500 before the test resizes it.
        QCOMPARE(dialogSize, QSize(600, 500));
        QCOMPARE(original, QSize(1600, 1000));  // upright, at full size
        QCOMPARE(shown.size(), 2);
        // 1600/1000 is 1.6, so width × 10 / height must be within 1 of 16 at both sizes, and the
        // width must stay below the full 1600.
        for (const QSize& size : shown)
            QVERIFY2(size.width() < 1600 && qAbs(size.width() * 10 / size.height() - 16) <= 1,
                     qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
        // A larger width after the resize shows the image was scaled again from the full pixmap,
        // not from the smaller shown one.
        QVERIFY(shown.at(1).width() > shown.at(0).width());  // rescaled from the full image
    }

    void previewOfMissingFiles()
    {
        const QString path = files.filePath(QStringLiteral("gone.png"));
        writeImage(path, 30, 30);
        dropPaths(window.get(), {path});
        // The row stays in the table while its file is gone.
        QFile::remove(path);

        QStringList imageTexts;
        ModalAnswerer answerer(QMessageBox::Ok, [&](QDialog* dialog) {
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->text() == QStringLiteral("无法加载图片"))
                    imageTexts << label->text();
            }
            return true;
        });
        // Clicking the thumbnail or source cell through the table opens nothing once the file is
        // missing.
        access->clickTableCell(0, ThumbnailColumn);  // the cell checks that the file exists
        access->clickTableCell(0, SourceColumn);
        QVERIFY(answerer.titles.isEmpty());
        auto* thumbnail = qobject_cast<QLabel*>(access->table()->cellWidget(0, ThumbnailColumn));
        // The thumbnail label's own release still opens the preview, which shows the failure text
        // in place of the image.
        sendMouse(thumbnail, QEvent::MouseButtonRelease, Qt::LeftButton,
                  thumbnail->mapToGlobal(QPoint(5, 5)));
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("图片预览 - gone.png")});
        QCOMPARE(imageTexts, QStringList{QStringLiteral("无法加载图片")});
    }

    void aboutTabs()
    {
        const QList<QPushButton*> tabs = access->aboutTabs();
        QCOMPARE(tabs.size(), 5);
        QCOMPARE(access->aboutTabStack()->count(), 5);
        QVERIFY(tabs.first()->isChecked());
        // Clicking tabs out of order checks that each click selects its own page and that exactly
        // one tab is checked at a time.
        for (int clicked : {3, 1, 4, 0, 2}) {
            tabs.at(clicked)->click();
            QCOMPARE(access->aboutTabStack()->currentIndex(), clicked);
            for (int i = 0; i < tabs.size(); ++i)
                QCOMPARE(tabs.at(i)->isChecked(), i == clicked);
        }
        access->helpButton()->click();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // After the window is shown on the about page, the build time label is not visible and the
        // update status stays hidden.
        QVERIFY(!access->buildTimeLabel()->isVisible());
        QVERIFY(access->updateStatusLabel()->isHidden());
    }

    void versionHistory_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("shown");
        // With no file the card shows built-in text; an empty file shows an empty card instead.
        QTest::newRow("no file") << false << QByteArray() << QString();
        QTest::newRow("empty file") << true << QByteArray() << QString("");
        QTest::newRow("plain text")
            << true << QByteArray("v2.0\n修复问题") << QString("v2.0\n修复问题");
        QTest::newRow("rich text")
            << true << QByteArray("<b>v2.0</b><br>• 新功能") << QString("<b>v2.0</b><br>• 新功能");
    }

    void versionHistory()
    {
        QFETCH(bool, fileExists);
        QFETCH(QByteArray, content);
        QFETCH(QString, shown);
        const QString path =
            QCoreApplication::applicationDirPath() + QStringLiteral("/version_info.txt");
        // Cleared first so a file left by an earlier data row or run cannot leak into this one.
        QFile::remove(path);
        if (fileExists)
            QVERIFY(fixtures::writeBytes(path, content) || content.isEmpty());
        if (fileExists && content.isEmpty())
            QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        // The file is read once, when the window is built.
        window = std::make_unique<MainWindow>();
        access = std::make_unique<MainWindowTestAccess>(window.get());
        // Removed at once; the window keeps what it read.
        QFile::remove(path);

        auto* card = access->versionHistoryContent()->findChild<QLabel*>(
            QStringLiteral("versionHistoryCard"));
        QVERIFY(card);
        // Plain text is still shown with the rich-text format, so markup in the file is rendered.
        QCOMPARE(card->textFormat(), Qt::RichText);
        if (fileExists)
            QCOMPARE(card->text(), shown);
        else
            QVERIFY(card->text().contains(QStringLiteral("首次发布")));
    }

    void resources_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("app icon") << ":/icons/app.png" << QSize(256, 256);
        // The name is kept as it is spelled in the resources.
        QTest::newRow("menu logo") << ":/meunlogo.png" << QSize(121, 32);
        QTest::newRow("add tile") << ":/icons/plus.svg" << QSize(80, 80);
        for (const char* name : {"envelope", "settings-icon", "envelope-blue", "watermark",
                                 "upload", "settings", "member", "down-arrow", "up-arrow"})
            QTest::newRow(name) << QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name))
                                << QSize(24, 24);
    }

    void resources()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QImageReader reader(path);
        // The size comes from the file's header, checked before a full decode.
        QCOMPARE(reader.size(), size);
        const QImage image = reader.read();
        // The reader's error text explains any failure to decode.
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    }

    void styleSheetStylesTheProcessingButtons()
    {
        QFile sheet(QStringLiteral(":/styles/styles.qss"));
        QVERIFY(sheet.open(QIODevice::ReadOnly | QIODevice::Text));
        // The application's style sheet must match the resource's text exactly, so the program
        // installs it unchanged.
        QCOMPARE(qApp->styleSheet(), QString::fromUtf8(sheet.readAll()));

        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QColor blue(0x3b, 0x82, 0xf6);
        for (QPushButton* button : access->processingButtons()) {
            const QImage image = button->grab().toImage();
            // A pixel 6 px in from the left edge at mid-height sits inside the button's fill,
            // clear of text and border.
            const QColor fill = image.pixelColor(6, image.height() / 2);
            const bool primary = button->objectName() == QLatin1String("primaryButton");
            QCOMPARE(fill, primary ? blue : QColor(Qt::white));
        }
        // A checked side-menu button is blue with the icon's transparent background.
        const QImage menu = access->menuButton(QStringLiteral("processing"))->grab().toImage();
        // The sampled pixel lies inside the button's fill near its top-right corner.
        QCOMPARE(menu.pixelColor(menu.width() - 3, 3), QColor(0x19, 0x76, 0xd2));
    }

    void titleBarDrag_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("moved");
        QTest::newRow("left button moves by the displacement")
            << Qt::LeftButton << QPoint(150, 130);
        QTest::newRow("right button moves nothing") << Qt::RightButton << QPoint(100, 100);
    }

    void titleBarDrag()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, moved);
        // Placed first so the expected positions are offsets from (100, 100).
        window->move(100, 100);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->pos(), QPoint(100, 100));
        QWidget* bar = access->titleBar();
        // The press at (400, 120) and the last move to (450, 150) give a displacement of (50, 30),
        // so a left drag moves the window from (100, 100) to (150, 130).
        sendMouse(bar, QEvent::MouseButtonPress, button, QPoint(400, 120));
        sendMouse(bar, QEvent::MouseMove, button, QPoint(420, 130));
        sendMouse(bar, QEvent::MouseMove, button, QPoint(450, 150));
        // The release carries no held button, which ends the drag.
        sendMouse(bar, QEvent::MouseButtonRelease, button, QPoint(450, 150));
        QCOMPARE(window->pos(), moved);
        // After the release, moves over the title bar are not taken.
        sendMouse(bar, QEvent::MouseMove, Qt::NoButton, QPoint(600, 300));
        QCOMPARE(window->pos(), moved);
    }

    void closeButtonWithoutTrayMinimises()
    {
        // Without the tray, the close button minimises instead of hiding.
        access->useTray(false);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        access->closeButton()->click();
        QVERIFY(window->isVisible());
        QVERIFY(window->isMinimized());
        // Quitting on the last closed window stays on when there is no tray.
        QVERIFY(QGuiApplication::quitOnLastWindowClosed());

        // Activation restores the window even with the tray switched off.
        emit access->tray()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
    }

    void trayHidesAndRestores_data()
    {
        QTest::addColumn<QSystemTrayIcon::ActivationReason>("reason");
        QTest::addColumn<bool>("shows");
        // Only click and double-click bring the window back; the context menu and middle click
        // leave it hidden.
        QTest::newRow("click") << QSystemTrayIcon::Trigger << true;
        QTest::newRow("double click") << QSystemTrayIcon::DoubleClick << true;
        QTest::newRow("context menu") << QSystemTrayIcon::Context << false;
        QTest::newRow("middle click") << QSystemTrayIcon::MiddleClick << false;
    }

    void trayHidesAndRestores()
    {
        QFETCH(QSystemTrayIcon::ActivationReason, reason);
        QFETCH(bool, shows);
        // With the tray on, the close button hides the window instead of minimising it.
        access->useTray(true);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        access->closeButton()->click();
        QVERIFY(!window->isVisible());

        // A dialog closed while the window sits in the tray must not end the program. Only
        // the application's own event loop quits on the last window, so it runs here.
        auto* box =
            new QMessageBox(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("x"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        // Closes the box 50 ms into the loop below.
        QTimer::singleShot(50, box, &QWidget::close);
        QTimer::singleShot(400, qApp, [] { QCoreApplication::exit(42); });
        // If closing the box had quit the application, exec would return 0 before the 400 ms exit;
        // 42 shows the loop survived.
        QCOMPARE(QApplication::exec(), 42);

        emit access->tray()->activated(reason);
        QCOMPARE(window->isVisible(), shows);
        // Switched off again so the window's teardown does not run with the tray active.
        access->useTray(false);
    }
};

VEXTORA_WIDGETS_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
