/*
 * Checks that the six logging categories have the expected names in this order and report debug
 * and info as enabled. It also checks that the test runs with a home path containing a
 * test-specific marker.
 */
#include "core/LogCategories.h"
#include "TestMain.h"

class LogCategoriesTest : public QObject
{
    Q_OBJECT
private slots:
    void everyLevelOfEveryCategoryIsEnabled()
    {
        const QList<const QLoggingCategory*> categories = {&lcMain(),  &lcNetwork(),  &lcUpload(),
                                                           &lcImage(), &lcDatabase(), &lcAuth()};
        QStringList names;
        for (const QLoggingCategory* category : categories) {
            names << QString::fromLatin1(category->categoryName());
            // Both levels must be on for every category, not just the default one.
            QVERIFY(category->isDebugEnabled());
            QVERIFY(category->isInfoEnabled());
        }
        // Comparing the whole list checks the names and their order at once.
        QCOMPARE(names,
                 QStringList({"vextora.main", "vextora.network", "vextora.upload", "vextora.image",
                              "vextora.database", "vextora.auth"}));
    }
    void runsInATemporaryHome() { QVERIFY(QDir::homePath().contains("vextora-test.")); }
};

VEXTORA_CORE_TEST_MAIN(LogCategoriesTest)
#include "tst_logcategories.moc"
