/*
 * Drives the process-wide Logger through Qt's message macros and checks the text it writes to
 * vextora.log beside the executable. Each test reads the file back, picks out its own lines by a
 * token unique to that call, and matches them against a pattern of time, category, level and text.
 * The tests depend on running in order: later ones rename, delete and recreate the file, and
 * destroy and re-create the Logger instance. main also serves as a child process that logs one
 * fatal message when an environment variable is set.
 */
#include "core/LogCategories.h"
#include "core/Logger.h"
#include "TestMain.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <vector>

namespace {

// When this is set, main runs as the child for the fatal test, and the variable's value is the
// text it logs.
const char* const kFatalChildVariable = "VEXTORA_LOGGER_FATAL_CHILD";

// One framework message per line: time, category, level, text.
const QRegularExpression kLinePattern(QStringLiteral(
    R"(^\[(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})\] \[([^\]]*)\] \[(DEBUG|INFO|WARNING|CRITICAL|FATAL)\] (.*)$)"));
// The same timestamp shape as kLinePattern's first capture, without anchors or groups, so
// blockPattern can splice it into a larger pattern.
const QString kTimePattern = QStringLiteral(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3})");

// Where the tests expect Logger to write; every read, rename and removal goes through this one
// path.
QString logPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/vextora.log");
}

// Returns one entry per line, or an empty list if the file is missing. The final newline is
// dropped first so split adds no empty last entry; for example, "a\nb\n" gives ["a","b"].
QStringList logLines()
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    if (text.endsWith('\n'))
        text.chop(1);
    return text.split('\n');
}

QStringList linesContaining(const QString& token)
{
    // Plain substring filter over the whole file, so lines left by earlier tests are searched too;
    // only the token tells them apart.
    return logLines().filter(token);
}

QString uniqueToken(const char* what)
{
    // The counter is shared by all prefixes and never reset; for example, the third call in
    // process 4242 with "fatal" gives "fatal-4242-3".
    static int counter = 0;
    return QStringLiteral("%1-%2-%3")
        .arg(QLatin1String(what))
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}

// Turns a block with "<time>" placeholders into a pattern for the whole written text.
QRegularExpression blockPattern(const QString& expected)
{
    // Escaping makes every character literal, and the escaped placeholder is then swapped for the
    // time pattern. The anchors make the whole file match, so any extra or missing line fails.
    QString pattern = QRegularExpression::escape(expected);
    pattern.replace(QRegularExpression::escape(QStringLiteral("<time>")), kTimePattern);
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'));
}

QString logText()
{
    QFile file(logPath());
    // The whole file as one string, or an empty string when it cannot be opened.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Sends messages on its own thread, alternating qInfo on the default category for even indices and
// qCDebug on lcImage for odd ones. Each message carries the token, thread number, index and a
// 300-character multi-byte payload.
class LoggingThread : public QThread
{
public:
    LoggingThread(int number, int count, const QString& token)
        : m_number(number), m_count(count), m_token(token)
    {}
    // Set by the test thread and read by run, so it is atomic.
    std::atomic<bool> stop{false};
    // Read by the test while the thread runs, to wait until enough messages have gone out.
    std::atomic<int> sent{0};

protected:
    void run() override
    {
        const QString payload(300, QChar(u'图'));
        // With a negative m_count, the loop ignores index and runs until stop is set; otherwise it
        // runs m_count times.
        for (int index = 0; m_count < 0 ? !stop.load() : index < m_count; ++index) {
            if (index % 2)
                qCDebug(lcImage).noquote() << m_token << m_number << index << payload;
            else
                qInfo().noquote() << m_token << m_number << index << payload;
            // Incremented only after the logging call returns, so sent never exceeds the messages
            // already handed to the handler.
            ++sent;
        }
    }

private:
    int m_number;
    int m_count;  // negative: until stopped
    QString m_token;
};

// Counts messages that reach countMessages, which the destroy test installs before Logger; it is
// atomic because the logging threads call it concurrently.
std::atomic<int> g_capturedAfterDestroy{0};
void countMessages(QtMsgType, const QMessageLogContext&, const QString&)
{
    ++g_capturedAfterDestroy;
}

}  // namespace

class LoggerTest : public QObject
{
    Q_OBJECT
private slots:
    // Starts with no file so that init must create it; this Logger instance lives on until
    // writesTaggedLinesAndBlocks.
    void initTestCase()
    {
        QFile::remove(logPath());
        Logger::instance()->init();
        QVERIFY(QFile::exists(logPath()));
    }

    void cleanupTestCase() { QFile::remove(logPath()); }

    // sender selects which logging call the test makes, and the row gives the category and level
    // its line must show. Uncategorised calls must appear under the name default.
    void linesCarryTimeCategoryAndLevel_data()
    {
        QTest::addColumn<int>("sender");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("level");
        QTest::newRow("uncategorised debug") << 0 << "default"
                                             << "DEBUG";
        QTest::newRow("image debug") << 1 << "vextora.image"
                                     << "DEBUG";
        QTest::newRow("upload info") << 2 << "vextora.upload"
                                     << "INFO";
        QTest::newRow("network warning") << 3 << "vextora.network"
                                         << "WARNING";
        QTest::newRow("database critical") << 4 << "vextora.database"
                                           << "CRITICAL";
        QTest::newRow("uncategorised warning") << 5 << "default"
                                               << "WARNING";
    }

    void linesCarryTimeCategoryAndLevel()
    {
        QFETCH(int, sender);
        const QString token = uniqueToken("level");
        // Taken one millisecond early, so a stamp truncated to milliseconds cannot fall before it.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
        switch (sender) {
        case 0:
            qDebug().noquote() << token;
            break;
        case 1:
            qCDebug(lcImage).noquote() << token;
            break;
        case 2:
            qCInfo(lcUpload).noquote() << token;
            break;
        case 3:
            qCWarning(lcNetwork).noquote() << token;
            break;
        case 4:
            qCCritical(lcDatabase).noquote() << token;
            break;
        case 5:
            qWarning().noquote() << token;
            break;
        }
        const QStringList lines = linesContaining(token);
        // The line must be in the file exactly once as soon as the logging call returns.
        QCOMPARE(lines.size(), 1);
        const QRegularExpressionMatch match = kLinePattern.match(lines.first());
        QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
        QTEST(match.captured(2), "category");
        QTEST(match.captured(3), "level");
        QCOMPARE(match.captured(4), token);
        const QDateTime stamped =
            QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        // The stamp has millisecond precision, so it must lie between the earlier time, with one
        // more millisecond of slack, and now.
        QVERIFY(stamped >= before.addMSecs(-1) && stamped <= QDateTime::currentDateTime());
    }

    void messageTextIsWrittenUnchanged()
    {
        const QString token = uniqueToken("multiline");
        // The text holds a newline, non-ASCII characters and quotes, and noquote keeps QDebug from
        // adding its own quotes. The file must therefore hold it unchanged, with no prefix on the
        // second line.
        qDebug().noquote() << token + QStringLiteral("\n第二行 \"quoted\"");
        QVERIFY(logText().contains(QStringLiteral("[default] [DEBUG] ") + token
                                   + QStringLiteral("\n第二行 \"quoted\"\n")));
    }

    void linesFromSeveralThreadsStayWhole()
    {
        const QString token = uniqueToken("threads");
        // 8 threads × 400 messages = 3200 lines, each identified by its thread number and index.
        const int threadCount = 8;
        const int perThread = 400;
        std::vector<std::unique_ptr<LoggingThread>> threads;
        for (int number = 0; number < threadCount; ++number)
            threads.push_back(std::make_unique<LoggingThread>(number, perThread, token));
        for (auto& thread : threads)
            thread->start();
        for (auto& thread : threads)
            QVERIFY(thread->wait(60000));

        const QString payload(300, QChar(u'图'));
        QSet<QString> seen;
        const QStringList lines = logLines();
        for (const QString& line : lines) {
            if (line.contains(QStringLiteral("第二行")))  // the multi-line message above
                continue;
            const QRegularExpressionMatch match = kLinePattern.match(line);
            // Every other line, from any test, must be one whole prefixed line; interleaved writes
            // from several threads would break the match.
            QVERIFY2(match.hasMatch(), qPrintable(line.left(200)));
            if (!line.contains(token))
                continue;
            // With noquote, the fields are separated by single spaces and the payload has none,
            // for example "threads-4242-8 3 17 <payload>".
            const QStringList words = match.captured(4).split(' ');
            QCOMPARE(words.size(), 4);
            QCOMPARE(words.at(0), token);
            QCOMPARE(words.at(3), payload);
            // Odd indices were sent with qCDebug on lcImage, even ones with qInfo.
            const bool odd = words.at(2).toInt() % 2;
            QCOMPARE(match.captured(2),
                     odd ? QStringLiteral("vextora.image") : QStringLiteral("default"));
            QCOMPARE(match.captured(3), odd ? QStringLiteral("DEBUG") : QStringLiteral("INFO"));
            seen.insert(words.at(1) + ':' + words.at(2));
        }
        // The set holds thread:index pairs, so 3200 entries means no message was lost.
        QCOMPARE(seen.size(), threadCount * perThread);
    }

    void secondInitDoesNothing()
    {
        // The open file follows the rename; a second opening would create a new file.
        const QString aside = logPath() + QStringLiteral(".aside");
        // Clears a leftover from an earlier failed run so that the rename can succeed.
        QFile::remove(aside);
        QVERIFY(QFile::rename(logPath(), aside));
        Logger::instance()->init();
        const QString token = uniqueToken("second-init");
        qDebug().noquote() << token;
        const bool reopened = QFile::exists(logPath());
        // Puts the file back before asserting, so later tests see the usual path. If a new file
        // was created, this rename may fail, and that case is allowed here.
        QVERIFY(QFile::rename(aside, logPath()) || !reopened);
        QVERIFY(!reopened);
        QCOMPARE(linesContaining(token).size(), 1);
        // Still the one handler, installed once.
        const QtMessageHandler current = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(current);
        QVERIFY(current == &Logger::messageHandler);
    }

    void writesTaggedLinesAndBlocks()
    {
        QFile::remove(logPath());  // the logger keeps writing into the unlinked file
        // Re-creating the instance makes init open the path again, creating a new file that holds
        // only this test's output.
        Logger::destroyInstance();
        Logger::instance()->init();
        QVERIFY(QFile::exists(logPath()));

        Logger::instance()->log(QStringLiteral("TAG"), QStringLiteral("消息"));
        Logger::instance()->logApiError(
            QStringLiteral("登录"), QStringLiteral("https://host.example/verify_code.php"),
            QStringLiteral("POST"), QStringLiteral("email=a@b.example"), 500,
            QStringLiteral("Internal Server Error"), QStringLiteral("{\"code\":1}"),
            QStringLiteral("服务器错误"));
        Logger::instance()->logUpload(
            QStringLiteral("/tmp/dir/photo.jpg"), QStringLiteral("https://cdn.example/p.jpg"),
            QStringLiteral("<ok/>"), 200, QStringLiteral("OK"), QStringLiteral("1.2 MB"),
            QStringLiteral("2026-01-02 03:04:05"), QStringLiteral("images/p.jpg"));

        // A line of 40 '=' frames each block's header and end, and an empty line separates the
        // blocks.
        const QString rule = QString(40, '=') + '\n';
        // The upload block lists its fields in a different order from the logUpload arguments and
        // adds the file name taken from the path: /tmp/dir/photo.jpg gives photo.jpg.
        const QString expected = QStringLiteral("[<time>] [TAG] 消息\n") + '\n' + rule
            + QStringLiteral("[<time>] [API_ERROR] API错误日志\n") + rule
            + QStringLiteral("=== API基本信息 ===\nAPI名称: 登录\n"
                             "API地址: https://host.example/verify_code.php\n请求方法: POST\n\n"
                             "=== 请求参数 ===\nemail=a@b.example\n\n"
                             "=== HTTP响应信息 ===\nHTTP状态码: 500\n"
                             "HTTP原因: Internal Server Error\n错误信息: 服务器错误\n\n"
                             "=== 服务器原始响应 ===\n{\"code\":1}\n")
            + rule + '\n' + rule + QStringLiteral("[<time>] [UPLOAD] 上传日志\n") + rule
            + QStringLiteral("=== 服务器原始返回信息 ===\n<ok/>\n=== 原始信息结束 ===\n\n"
                             "=== 辅助信息 ===\n上传时间: 2026-01-02 03:04:05\n"
                             "本地文件路径: /tmp/dir/photo.jpg\n本地文件名: photo.jpg\n"
                             "文件大小: 1.2 MB\nHTTP状态码: 200\nHTTP原因: OK\n"
                             "远程URL: https://cdn.example/p.jpg\n存储路径: images/p.jpg\n")
            + rule;
        const QString written = logText();
        // On failure, the written text is printed to show the actual layout.
        QVERIFY2(blockPattern(expected).match(written).hasMatch(), qPrintable(written));
    }

    void destroyInstanceHandsMessagesBackWhileThreadsLog()
    {
        // Removes the current logger first, so the handler installed next is the one a new Logger
        // replaces.
        Logger::destroyInstance();
        // testHandler is whatever was active before this test and is restored at the end.
        const QtMessageHandler testHandler = qInstallMessageHandler(countMessages);
        Logger::instance()->init();

        const QString token = uniqueToken("destroy");
        std::vector<std::unique_ptr<LoggingThread>> threads;
        for (int number = 0; number < 4; ++number)
            threads.push_back(std::make_unique<LoggingThread>(number, -1, token));
        for (auto& thread : threads)
            thread->start();
        const auto totalSent = [&threads] {
            int sent = 0;
            for (auto& thread : threads)
                sent += thread->sent.load();
            return sent;
        };
        // Polls until more than 400 messages have gone out, so the destruction happens while the
        // threads are still logging.
        QTRY_VERIFY(totalSent() > 400);

        Logger::destroyInstance();
        const int capturedAtDestroy = g_capturedAfterDestroy.load();
        // After destruction, messages must keep reaching countMessages; 100 more shows the
        // handover happened mid-stream.
        QTRY_VERIFY(g_capturedAfterDestroy.load() > capturedAtDestroy + 100);
        for (auto& thread : threads)
            thread->stop = true;
        for (auto& thread : threads)
            QVERIFY(thread->wait(60000));
        // Restoring the earlier handler returns the current one, which must be countMessages and
        // not Logger's handler.
        const QtMessageHandler current = qInstallMessageHandler(testHandler);
        QVERIFY(current == &countMessages);

        // Every message went either to the file or back to the earlier handler.
        QCOMPARE(linesContaining(token).size() + g_capturedAfterDestroy.load(), totalSent());

        Logger::instance()->init();  // a fresh instance works as the first did
        const QString after = uniqueToken("after-destroy");
        qDebug().noquote() << after;
        QCOMPARE(linesContaining(after).size(), 1);
    }

    // The child is this same executable, started with the token in kFatalChildVariable. qFatal
    // makes it end with CrashExit, and its line must still be in the shared log file.
    void fatalMessageIsWrittenBeforeTheProcessEnds()
    {
        const QString token = uniqueToken("fatal");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kFatalChildVariable), token);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QStringList lines = linesContaining(token);
        QCOMPARE(lines.size(), 1);
        const QRegularExpressionMatch match = kLinePattern.match(lines.first());
        QVERIFY(match.hasMatch());
        QCOMPARE(match.captured(2), QStringLiteral("default"));
        QCOMPARE(match.captured(3), QStringLiteral("FATAL"));
    }
};

// With kFatalChildVariable set, main skips the tests, starts Logger and calls qFatal, which does
// not return. Otherwise it enables QStandardPaths test mode and runs LoggerTest.
int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet(kFatalChildVariable)) {
        QCoreApplication app(argc, argv);
        // The child runs from the same directory, so it writes to the same vextora.log as the
        // parent.
        Logger::instance()->init();
        qFatal("%s", qPrintable(qEnvironmentVariable(kFatalChildVariable)));
    }
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    LoggerTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_logger.moc"
