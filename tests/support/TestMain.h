#pragma once
// Test entry points: QStandardPaths test mode on, then the usual Qt Test run.
// The HOME and XDG folders are already temporary (tests/run_isolated.sh).
#include <QStandardPaths>
#include <QtTest>

#define VEXTORA_TEST_MAIN_WITH(AppClass, TestObject)                                               \
    int main(int argc, char* argv[])                                                               \
    {                                                                                              \
        QStandardPaths::setTestModeEnabled(true);                                                  \
        AppClass app(argc, argv);                                                                  \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

// Core and engine tests need no widgets.
#define VEXTORA_CORE_TEST_MAIN(TestObject) VEXTORA_TEST_MAIN_WITH(QCoreApplication, TestObject)
#define VEXTORA_GUI_TEST_MAIN(TestObject) VEXTORA_TEST_MAIN_WITH(QGuiApplication, TestObject)
// Window tests include <QApplication> before this header.
#define VEXTORA_WIDGETS_TEST_MAIN(TestObject) VEXTORA_TEST_MAIN_WITH(QApplication, TestObject)
