// The process list read from a proc folder built by the test: names from the exe link or,
// when it cannot be read, from comm; ended processes waiting to be reaped are left out;
// names match whatever their letter case. One look at the real /proc finds this test.
#include "TestMain.h"
#include "platform/ProcessTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// One /proc/PID folder: its stat line, its comm text and, when given, its exe link.
struct FakeProcess
{
    QString pid;
    QByteArray stat;
    QByteArray comm;
    QString exeTarget;  // empty: no link, as for a process of another user
};

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

bool placeProcess(const QString& root, const FakeProcess& process)
{
    const QString folder = root + QLatin1Char('/') + process.pid;
    if (!QDir().mkpath(folder))
        return false;
    if (!process.stat.isNull() && !writeBytes(folder + QStringLiteral("/stat"), process.stat))
        return false;
    if (!process.comm.isNull() && !writeBytes(folder + QStringLiteral("/comm"), process.comm))
        return false;
    return process.exeTarget.isEmpty()
        || QFile::link(process.exeTarget, folder + QStringLiteral("/exe"));
}

QStringList describe(const QList<platform::RunningProcess>& processes)
{
    QStringList lines;
    for (const platform::RunningProcess& process : processes) {
        lines << QStringLiteral("%1|%2|%3")
                     .arg(process.pid)
                     .arg(process.executableName, process.executablePath);
    }
    lines.sort();
    return lines;
}

}  // namespace

class ProcessTableTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir proc;

private slots:
    void initTestCase()
    {
        QVERIFY(proc.isValid());
        const QList<FakeProcess> processes = {
            // A live program: its name and path come from the exe link.
            {"100", "100 (Vextora) S 1 100 100 0", "Vextora\n", "/opt/vx/Vextora"},
            // The link cannot be read: the short command name instead.
            {"101", "101 (VEXTORA) R 1 101 101 0", "VEXTORA\n", {}},
            // Ended, not yet reaped: left out, whatever its name.
            {"102", "102 (Vextora) Z 1 102 102 0", "Vextora\n", "/opt/vx/Vextora"},
            {"103", "103 (vextora) X 1 103 103 0", "vextora\n", {}},
            // A command name holding ") Z (" is read up to the last ')': it sleeps.
            {"104", "104 (a) Z (b) S 1 104 104 0", "a) Z (b\n", "/usr/bin/odd"},
            // A program replaced on disk while it runs keeps its old path.
            {"105", "105 (Vextora) S 1 105 105 0", "Vextora\n", "/opt/old/Vextora (deleted)"},
            // Gone between listing and reading: no stat.
            {"106", QByteArray(), "Vextora\n", {}},
            // No name at all (neither link nor comm): nothing to match.
            {"107", "107 (x) S 1 107 107 0", QByteArray(), {}},
            // Not a process folder.
            {"self", "1 (self) S 1", "self\n", "/usr/bin/self"},
        };
        for (const FakeProcess& process : processes)
            QVERIFY2(placeProcess(proc.path(), process), qPrintable(process.pid));
    }

    void listsLiveProcessesByName()
    {
        const platform::ProcessTable table(proc.path());
        QCOMPARE(
            describe(table.runningProcesses()),
            QStringList({QStringLiteral("100|Vextora|/opt/vx/Vextora"),
                         QStringLiteral("101|VEXTORA|"), QStringLiteral("104|odd|/usr/bin/odd"),
                         QStringLiteral("105|Vextora|/opt/old/Vextora")}));
    }

    void nameMatchIgnoresCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("pids");
        const QStringList all{QStringLiteral("100"), QStringLiteral("101"), QStringLiteral("105")};
        QTest::newRow("as written") << QStringLiteral("Vextora") << all;
        QTest::newRow("lower case") << QStringLiteral("vextora") << all;
        QTest::newRow("upper case") << QStringLiteral("VEXTORA") << all;
        QTest::newRow("another name") << QStringLiteral("Vextora2") << QStringList();
        QTest::newRow("part of a name") << QStringLiteral("Vext") << QStringList();
    }

    void nameMatchIgnoresCase()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, pids);
        const platform::ProcessTable table(proc.path());
        QStringList found;
        for (const platform::RunningProcess& process : table.processesNamed(name))
            found << QString::number(process.pid);
        found.sort();
        QCOMPARE(found, pids);
    }

    void missingProcFolderListsNothing()
    {
        const platform::ProcessTable table(proc.filePath(QStringLiteral("absent")));
        QVERIFY(table.runningProcesses().isEmpty());
    }

    // The default folder is the system's: this test process is in it, by its own file.
    void systemTableFindsThisProcess()
    {
        const platform::ProcessTable table;
        const auto all = table.runningProcesses();
        const auto self = std::find_if(all.cbegin(), all.cend(), [](const auto& process) {
            return process.pid == QCoreApplication::applicationPid();
        });
        QVERIFY(self != all.cend());
        QCOMPARE(self->executablePath,
                 QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        QCOMPARE(self->executableName, QStringLiteral("tst_processtable"));
    }
};

VEXTORA_CORE_TEST_MAIN(ProcessTableTest)
#include "tst_processtable.moc"
