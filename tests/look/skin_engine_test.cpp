// The real engine, written out and loaded by the skin setup, on real widgets.
#include <dlfcn.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWidget>

#include <filesystem>
#include <string>

#include "look/engine/skin_format.h"
#include "look/engine/skinh.h"
#include "look/skin_data.h"
#include "look/skin_setup.h"

namespace {

std::string bytesOf(int skin) {
    const auto s = varnel::look::builtInSkins()[skin - 1];
    return {reinterpret_cast<const char*>(s.data()), s.size()};
}

class SkinEngineTest : public QObject {
    Q_OBJECT

private:
    QWidget* window_ = nullptr;
    QPushButton* button_ = nullptr;
    QTreeWidget* list_ = nullptr;
    SkinHAttachResFn attach_ = nullptr;
    SkinHSetAeroFn setAero_ = nullptr;
    QString sheet_;
    QPalette palette_;

    void remember() {
        sheet_ = qApp->styleSheet();
        palette_ = QApplication::palette();
    }
    bool unchanged() const {
        return qApp->styleSheet() == sheet_ && QApplication::palette() == palette_;
    }
    int attach(const std::string& bytes) {
        return attach_(reinterpret_cast<const unsigned char*>(bytes.data()),
                       static_cast<int>(bytes.size()), "", 0, 0, 0);
    }

private slots:
    void initTestCase() {
        std::string dir = std::string(VARNEL_TEST_SCRATCH) + "/engine-XXXXXX";
        QVERIFY(::mkdtemp(dir.data()) != nullptr);
        varnel::look::setSkinDirectoryForTesting(dir);

        window_ = new QWidget;
        window_->resize(400, 300);
        list_ = new QTreeWidget(window_);
        list_->setGeometry(0, 0, 400, 200);
        list_->setHeaderLabels({QString::fromUtf8("书名"), QString::fromUtf8("作者")});
        for (const char* row : {"剑来", "庆余年", "诡秘之主"}) {
            new QTreeWidgetItem(list_, {QString::fromUtf8(row), QString::fromUtf8("某人")});
        }
        button_ = new QPushButton(QString::fromUtf8("下一页"), window_);
        button_->setGeometry(10, 220, 100, 32);
        auto* edit = new QLineEdit(window_);
        edit->setGeometry(120, 220, 200, 26);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_));
    }

    void cleanupTestCase() {
        delete window_;
        std::filesystem::remove_all(
            std::filesystem::path(varnel::look::skinLibraryPath()).parent_path());
    }

    // The start-up sequence, through the library that the setup writes out.
    void skinThirtyChangesHowTheWindowLooks() {
        const QImage before = window_->grab().toImage();
        const QColor buttonBefore = button_->palette().color(QPalette::Button);
        QVERIFY(qApp->styleSheet().isEmpty());

        varnel::look::prepareSkinEngine();
        varnel::look::applySkin(30);
        QCoreApplication::processEvents();

        QVERIFY(qApp->styleSheet().contains(QLatin1String("QPushButton")));
        QVERIFY(qApp->styleSheet().contains(QLatin1String("QHeaderView::section")));
        QCOMPARE(list_->palette().color(QPalette::Highlight), QColor(0x3f, 0x8c, 0x7b));
        QVERIFY(button_->palette().color(QPalette::Button) != buttonBefore);
        QVERIFY(window_->grab().toImage() != before);

        void* engine = ::dlopen(varnel::look::skinLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        QVERIFY(engine != nullptr);
        attach_ = reinterpret_cast<SkinHAttachResFn>(::dlsym(engine, "SkinH_AttachRes"));
        setAero_ = reinterpret_cast<SkinHSetAeroFn>(::dlsym(engine, "SkinH_SetAero"));
        QVERIFY(attach_ != nullptr && setAero_ != nullptr);
    }

    void badSkinsChangeNothing_data() {
        QTest::addColumn<QByteArray>("bytes");
        const std::string good = bytesOf(12);
        std::string magic = good, check = good, props = good;
        magic[0] = 'X';
        check[7] = static_cast<char>(check[7] ^ 0x10);
        props[11] = 0x01;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("wrong magic") << QByteArray::fromStdString(magic);
        QTest::newRow("wrong check number") << QByteArray::fromStdString(check);
        QTest::newRow("wrong properties") << QByteArray::fromStdString(props);
        QTest::newRow("truncated") << QByteArray::fromStdString(good.substr(0, good.size() - 9));
        QTest::newRow("header only") << QByteArray::fromStdString(good.substr(0, 15));
        QTest::newRow("trailing junk") << QByteArray::fromStdString(good + std::string(40, 'x'));
        QTest::newRow("not a skin") << QByteArray("MZ\x90\x00 definitely not a skin", 26);
    }
    void badSkinsChangeNothing() {
        QFETCH(QByteArray, bytes);
        remember();
        QCOMPARE(attach(bytes.toStdString()), 0);
        QVERIFY(unchanged());
    }

    void nullPointerAndWrongSizesChangeNothing() {
        const std::string good = bytesOf(12);
        const auto* data = reinterpret_cast<const unsigned char*>(good.data());
        remember();
        QCOMPARE(attach_(nullptr, 0, "", 0, 0, 0), 0);
        QCOMPARE(attach_(nullptr, 1000, "", 0, 0, 0), 0);
        QCOMPARE(attach_(data, -1, "", 0, 0, 0), 0);
        QCOMPARE(attach_(data, static_cast<int>(good.size()) - 1, "", 0, 0, 0), 0);
        QVERIFY(unchanged());
    }

    void everySkinAppliesAndDiffers() {
        QSet<QString> sheets;
        for (int skin = 1; skin <= varnel::look::kBuiltInSkinCount; ++skin) {
            QCOMPARE(attach(bytesOf(skin)), 1);
            sheets.insert(qApp->styleSheet());
        }
        QCOMPARE(sheets.size(), varnel::look::kBuiltInSkinCount);
    }

    void theGlassLookIsASwitch() {
        QCOMPARE(attach(bytesOf(30)), 1);
        const QString glass = qApp->styleSheet();
        QVERIFY(glass.contains(QLatin1String("rgba(")));
        QCOMPARE(setAero_(0), 1);
        QVERIFY(!qApp->styleSheet().contains(QLatin1String("rgba(")));
        QCOMPARE(setAero_(1), 1);
        QCOMPARE(qApp->styleSheet(), glass);
    }
};

}  // namespace

QTEST_MAIN(SkinEngineTest)
#include "skin_engine_test.moc"
