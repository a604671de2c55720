// varnel-skinview: a small window in the program's manner, wearing one skin.
//
//   varnel-skinview [SKIN [--no-aero]]     SKIN is 1 to kBuiltInSkinCount, 30 by default
//
// Runs the real skin setup, so the engine is written beside this tool on
// first use. Used to look at skins and to take their pictures.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <string>

#include "look/skin_setup.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int skin = argc > 1 ? std::atoi(argv[1]) : 30;
    const bool aero = !(argc > 2 && std::strcmp(argv[2], "--no-aero") == 0);

    QWidget window;
    window.setWindowTitle(QString::fromUtf8("Varnel小说阅读软件"));
    window.setFixedSize(625, 413);
    window.move(0, 0);

    auto* list = new QTreeWidget(&window);
    list->setGeometry(8, 8, 609, 288);
    list->setRootIsDecorated(false);
    list->setAlternatingRowColors(true);
    list->setHeaderLabels({QString::fromUtf8("书名"), QString::fromUtf8("最新章节"),
                           QString::fromUtf8("作者"), QString::fromUtf8("时间")});
    const char* rows[][4] = {
        {"青云志", "第一千二百章 风起青萍之末", "萧鼎", "12-13"},
        {"山河月明", "第三百零五章 夜渡江南", "南山客", "12-13"},
        {"剑来", "第八百八十章 天下剑术", "烽火戏诸侯", "12-12"},
        {"长夜余火", "第二百章 灰土之上", "爱潜水的乌贼", "12-12"},
        {"雪中悍刀行", "第六十章 春秋大事", "烽火戏诸侯", "12-11"},
        {"诡秘之主", "第一千三百九十四章 愚者", "爱潜水的乌贼", "12-11"},
        {"庆余年", "第七百章 京都一夜", "猫腻", "12-10"},
        {"凡人修仙传", "第二千四百章 灵界风云", "忘语", "12-10"},
    };
    for (const auto& row : rows) {
        auto* item = new QTreeWidgetItem(list);
        for (int c = 0; c < 4; ++c) item->setText(c, QString::fromUtf8(row[c]));
    }
    list->setColumnWidth(0, 110);
    list->setColumnWidth(1, 270);
    list->setColumnWidth(2, 110);
    list->setCurrentItem(list->topLevelItem(2));

    auto* label = new QLabel(QString::fromUtf8("书名："), &window);
    label->setGeometry(8, 308, 50, 26);
    auto* edit = new QLineEdit(QString::fromUtf8("剑来"), &window);
    edit->setGeometry(58, 308, 200, 26);
    auto* search = new QPushButton(QString::fromUtf8("搜索小说"), &window);
    search->setGeometry(266, 306, 88, 30);

    const char* captions[] = {"上一页", "下一页", "小说排行榜", "最新更新"};
    const int x[] = {8, 96, 184, 314};
    const int w[] = {80, 80, 122, 122};
    for (int i = 0; i < 4; ++i) {
        auto* button = new QPushButton(QString::fromUtf8(captions[i]), &window);
        button->setGeometry(x[i], 360, w[i], 32);
        if (i == 0) button->setEnabled(false);
    }
    auto* page = new QLabel(QString::fromUtf8("第 3 页"), &window);
    page->setGeometry(450, 364, 120, 26);

    // The engine the setup loads is kept here too: the setup always asks for
    // the glass look, and a plain picture switches it off again.
    varnel::look::SkinEngineEntryPoints engine;
    varnel::look::SkinSetup setup(varnel::look::programDirectory(),
                                  [&engine](const std::string& libraryPath) {
                                      engine = varnel::look::loadSkinLibrary(libraryPath);
                                      return engine;
                                  });
    setup.prepareSkinEngine();
    setup.applySkin(skin);
    if (!aero && engine.setAero) engine.setAero(0);
    window.show();
    return QApplication::exec();
}
