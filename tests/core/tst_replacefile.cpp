/*
 * Checks replaceFile, which moves a newly written file over an existing target. On success the
 * target holds the new bytes and the written path is gone. When the written path is missing or is
 * a folder, the call returns false with an error text and the target keeps its earlier bytes.
 * Every case works inside one QTemporaryDir, which initTestCase checks before any other slot runs.
 */
#include "core/ReplaceFile.h"
#include "ImageFixtures.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using fixtures::readBytes;
using fixtures::writeBytes;

class ReplaceFileTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void newFileTakesThePlaceOfTheEarlierOne()
    {
        const QString target = m_dir.filePath("replaced.png");
        // The written file sits in the same folder as the target and starts with a dot, as a file
        // being written beside its final name would.
        const QString written = m_dir.filePath(".part-replaced.png");
        QVERIFY(writeBytes(target, "the earlier output"));
        QVERIFY(writeBytes(written, "the new output"));
        QString error;
        QVERIFY2(replaceFile(written, target, &error), qPrintable(error));
        QCOMPARE(readBytes(target), QByteArray("the new output"));
        // After a successful replace, the written name must no longer exist, because the file was
        // moved rather than copied.
        QVERIFY(!QFile::exists(written));
    }

    // What cannot be put in place (it is gone, or it turned into a folder) leaves the
    // earlier output whole at its path.
    void earlierFileStaysWholeWhenTheNewOneCannotBePutInPlace_data()
    {
        QTest::addColumn<bool>("writtenIsAFolder");
        QTest::newRow("new file gone") << false;
        QTest::newRow("new file turned into a folder") << true;
    }

    void earlierFileStaysWholeWhenTheNewOneCannotBePutInPlace()
    {
        QFETCH(bool, writtenIsAFolder);
        // The row's bool goes into both names, so the two rows never share files in the one
        // temporary folder.
        const QString target = m_dir.filePath(QStringLiteral("kept-%1.png").arg(writtenIsAFolder));
        const QString written =
            m_dir.filePath(QStringLiteral(".part-%1.png").arg(writtenIsAFolder));
        QVERIFY(writeBytes(target, "the earlier output"));
        if (writtenIsAFolder)
            QVERIFY(QDir().mkpath(written + "/inside"));
        QString error;
        QVERIFY(!replaceFile(written, target, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readBytes(target), QByteArray("the earlier output"));
    }
};

VEXTORA_CORE_TEST_MAIN(ReplaceFileTest)
#include "tst_replacefile.moc"
