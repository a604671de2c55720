#include "look/memory_trim.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <climits>
#include <optional>

namespace {

QList<QTimer*> trimTimers(QWidget& window) {
    return window.findChildren<QTimer*>(QString::fromUtf8("内存_优化"), Qt::FindDirectChildrenOnly);
}

class MemoryTrimTest : public QObject {
    Q_OBJECT

private slots:
    void intervalRule_data() {
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("supplied");
        QTest::addColumn<int>("expected");
        QTest::newRow("the start-up call: 0, not supplied") << 0 << false << 3000;
        QTest::newRow("5000 not supplied is ignored") << 5000 << false << 3000;
        QTest::newRow("999 is replaced, not raised") << 999 << true << 3000;
        QTest::newRow("1000 is the smallest taken") << 1000 << true << 1000;
        QTest::newRow("5000 supplied") << 5000 << true << 5000;
        QTest::newRow("-1") << -1 << true << 3000;
        QTest::newRow("most negative") << INT_MIN << true << 3000;
    }
    void intervalRule() {
        QFETCH(int, interval);
        QFETCH(bool, supplied);
        QFETCH(int, expected);
        const std::optional<int> given = supplied ? std::optional(interval) : std::nullopt;
        QCOMPARE(varnel::look::trimInterval(given), expected);

        QWidget window;
        QVERIFY(varnel::look::startMemoryTrim(&window, given));
        const auto timers = trimTimers(window);
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers.front()->interval(), expected);
        QVERIFY(timers.front()->isActive());
    }

    void aSecondStartReplacesTheFirst() {
        QWidget window;
        QVERIFY(varnel::look::startMemoryTrim(&window));
        QVERIFY(varnel::look::startMemoryTrim(&window, 2000));
        const auto timers = trimTimers(window);
        QCOMPARE(timers.size(), 1);
        QCOMPARE(timers.front()->interval(), 2000);
    }

    void theTimerTicksAndDiesWithItsWindow() {
        auto* window = new QWidget;
        QVERIFY(varnel::look::startMemoryTrim(window, 1000));
        QPointer<QTimer> timer = trimTimers(*window).front();
        QSignalSpy ticks(timer.data(), &QTimer::timeout);
        QVERIFY(ticks.wait(2500));
        delete window;
        QVERIFY(timer.isNull());
    }

    void noWindowNoTimer() { QVERIFY(!varnel::look::startMemoryTrim(nullptr)); }
};

}  // namespace

QTEST_MAIN(MemoryTrimTest)
#include "memory_trim_test.moc"
