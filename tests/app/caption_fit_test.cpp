// Every caption and column header of both windows fits its control, measured
// with the caption's font metrics against the place the style gives it: at the
// font the layout was drawn for, at the desktop's usual 10 and 11 points, at
// big desktop fonts, and in the skin. CMake runs this suite once more under
// QT_SCALE_FACTOR 1.5 and 2.
#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QTest>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "app/defined_layout.h"
#include "app/list_view.h"
#include "app/main_window.h"
#include "app/search_window.h"
#include "app_fixture.h"
#include "look/skin_setup.h"

namespace varnel::test {
namespace {

struct FitCase {
    const char* name;
    double desktopPoints;  // the desktop's font size
    bool skinned;
    double shownPoints;  // the size the controls' text ends up in
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

std::string describe(const QRectF& r) {
    std::ostringstream out;
    out << "(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
    return out.str();
}

// Where a caption's ink and line land when drawn in `area` with `alignment`,
// vertically centred as every control here draws it.
QRectF captionBox(const QFontMetricsF& metrics, const QString& text, const QRect& area,
                  Qt::Alignment alignment) {
    const QRectF ink = metrics.boundingRect(text);
    const double advance = metrics.horizontalAdvance(text);
    double x = area.left();
    if (alignment & Qt::AlignHCenter) x += (area.width() - advance) / 2;
    if (alignment & Qt::AlignRight) x += area.width() - advance;
    const double top = area.top() + (area.height() - metrics.height()) / 2;
    return {x + ink.left(), top, ink.width(), metrics.height()};
}

// Every caption, column header and edit line of `window` that does not fit.
std::vector<std::string> clippedCaptions(QWidget* window) {
    std::vector<std::string> clipped;
    const auto check = [&clipped](const QWidget* control, const QString& what, const QRectF& box,
                                  const QRect& area) {
        if (!QRectF(area).contains(box)) {
            clipped.push_back(control->objectName().toStdString() + " \"" + what.toStdString() +
                              "\": " + describe(box) + " outside " + describe(area));
        }
    };
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // The page label shows page numbers; two digits must fit.
        const QString text = label->text().isEmpty() ? QStringLiteral("99") : label->text();
        check(label, text,
              captionBox(QFontMetricsF(label->font()), text, label->contentsRect(),
                         label->alignment()),
              label->contentsRect());
    }
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect area =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        check(button, button->text(),
              captionBox(QFontMetricsF(button->font()), button->text(), area, Qt::AlignCenter),
              area);
    }
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->rect();
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        option.state |= QStyle::State_Sunken;
        const QRect area = edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
        const QString text = QString::fromUtf8("西游记");
        check(edit, text, captionBox(QFontMetricsF(edit->font()), text, area, Qt::AlignLeft), area);
    }
    for (app::ListView* list : window->findChildren<app::ListView*>()) {
        QHeaderView* header = list->header();
        // Column 0 lies out of sight: from column 1 on, as far as the window shows.
        for (int i = 1; i < header->count(); ++i) {
            QStyleOptionHeader option;
            option.initFrom(header);
            option.rect = QRect(header->sectionViewportPosition(i), 0, header->sectionSize(i),
                                header->height());
            option.section = i;
            option.orientation = Qt::Horizontal;
            option.state |= QStyle::State_Horizontal;
            option.text = list->model()->headerData(i, Qt::Horizontal).toString();
            option.textAlignment = header->defaultAlignment();
            const QRect area =
                header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
            check(
                header, option.text,
                captionBox(QFontMetricsF(header->font()), option.text, area, option.textAlignment),
                area);
        }
    }
    return clipped;
}

// The definition: client size and every control's place.
struct Defined {
    QSize client;
    std::map<std::string, QRect> controls;
};

const Defined kMain{{614, 376},
                    {{"按钮_首页1", {480, 340, 123, 32}},
                     {"按钮_首页", {101, 341, 123, 32}},
                     {"按钮_搜小说", {5, 341, 88, 32}},
                     {"按钮_下一页", {336, 340, 80, 32}},
                     {"按钮_上一页", {237, 341, 80, 32}},
                     {"超级列表框_小说", {-2, 0, 616, 328}}}};
const Defined kSearch{{377, 260},
                      {{"标签_页数", {286, 203, 24, 16}},
                       {"标签2", {248, 204, 40, 16}},
                       {"按钮_上", {236, 224, 64, 32}},
                       {"按钮_下", {309, 224, 64, 32}},
                       {"超级列表框_搜小说", {-1, 0, 376, 200}},
                       {"按钮_小说", {162, 224, 64, 32}},
                       {"编辑框_小说", {46, 229, 108, 24}},
                       {"标签1", {2, 224, 44, 32}}}};

class CaptionFitTest : public AppTest, public ::testing::WithParamInterface<FitCase> {
protected:
    // One scratch directory for the suite's skin engine.
    static void SetUpTestSuite() {
        std::string dir = std::string(VARNEL_TEST_SCRATCH) + "/fit-XXXXXX";
        if (::mkdtemp(dir.data()) != nullptr) skinDirectory_ = dir;
    }

    void SetUp() override {
        AppTest::SetUp();
        if (!skinDirectory_.empty()) skin = look::SkinSetup(skinDirectory_);
        desktopFont_ = QApplication::font();
        desktopPalette_ = QApplication::palette();
        QFont font = desktopFont_;
        font.setPointSizeF(GetParam().desktopPoints);
        QApplication::setFont(font);
    }
    void TearDown() override {
        qApp->setStyleSheet(QString());
        QApplication::setPalette(desktopPalette_);
        QApplication::setFont(desktopFont_);
        AppTest::TearDown();
    }

    // Both windows as the user gets them: the main window shown before the
    // skin goes on and taking input as its creation leaves it (no page is
    // loaded here), the search window opened after.
    void openWindows() {
        main_ = std::make_unique<app::MainWindow>(catalogue(), context());
        main_->setEnabled(true);
        main_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
        if (GetParam().skinned) {
            skin.prepareSkinEngine();
            skin.applySkin(30);
            ASSERT_FALSE(qApp->styleSheet().isEmpty()) << "the skin engine did not load";
        }
        search_ = std::make_unique<app::SearchWindow>(catalogue(), desktop);
        search_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(search_.get()));
        QCoreApplication::processEvents();
    }

    static inline std::string skinDirectory_;
    QFont desktopFont_;
    QPalette desktopPalette_;
    std::unique_ptr<app::MainWindow> main_;
    std::unique_ptr<app::SearchWindow> search_;
};

TEST_P(CaptionFitTest, NoCaptionOrColumnHeaderIsClipped) {
    openWindows();
    for (QWidget* window :
         {static_cast<QWidget*>(main_.get()), static_cast<QWidget*>(search_.get())}) {
        const auto clipped = clippedCaptions(window);
        EXPECT_TRUE(clipped.empty())
            << window->objectName().toStdString() << ": " << ::testing::PrintToString(clipped);
    }
}

TEST_P(CaptionFitTest, TheFontIsTheDesktopsOrTheSkinsWhicheverIsLarger) {
    openWindows();
    for (QWidget* control :
         {static_cast<QWidget*>(main_->nextButton()), static_cast<QWidget*>(search_->keywordEdit()),
          static_cast<QWidget*>(search_->resultList()->header())}) {
        EXPECT_DOUBLE_EQ(control->font().pointSizeF(), GetParam().shownPoints)
            << control->objectName().toStdString();
    }
}

// The whole layout grows by one factor, never shrinks, and keeps the lists'
// first column at the window's left edge and the lists inside the window.
TEST_P(CaptionFitTest, TheLayoutScalesAsOne) {
    openWindows();
    const std::pair<QWidget*, const Defined*> windows[] = {{main_.get(), &kMain},
                                                           {search_.get(), &kSearch}};
    for (auto [window, defined] : windows) {
        // The factor the window's width shows; its height and every control follow it.
        const double scale = static_cast<double>(window->width()) / defined->client.width();
        SCOPED_TRACE(defined->client.width());
        EXPECT_GE(scale, 1.0);
        if (GetParam().shownPoints <= 9) {
            EXPECT_EQ(scale, 1.0);
        }
        EXPECT_NEAR(window->height(), defined->client.height() * scale, 1);
        for (const auto& [name, rect] : defined->controls) {
            auto* control = window->findChild<QWidget*>(QString::fromUtf8(name));
            ASSERT_NE(control, nullptr) << name;
            const QRect& g = control->geometry();
            EXPECT_NEAR(g.x(), rect.x() * scale, 1) << name;
            EXPECT_NEAR(g.y(), rect.y() * scale, 1) << name;
            EXPECT_NEAR(g.width(), rect.width() * scale, 1) << name;
            EXPECT_NEAR(g.height(), rect.height() * scale, 1) << name;
            if (scale == 1.0) {
                EXPECT_EQ(g, rect) << name;
            }
            if (rect.x() >= 0) {
                EXPECT_TRUE(window->rect().contains(g)) << name;
            }
        }
        for (app::ListView* list : window->findChildren<app::ListView*>()) {
            EXPECT_LE(list->x() + list->frameWidth(), 1);
            EXPECT_LE(list->geometry().right(), window->rect().right());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, CaptionFitTest,
    ::testing::Values(FitCase{"Design9", 9, false, 9}, FitCase{"Small7", 7, false, 7},
                      FitCase{"Desktop10", 10, false, 10}, FitCase{"Desktop11", 11, false, 11},
                      FitCase{"Big16", 16, false, 16}, FitCase{"Huge24", 24, false, 24},
                      FitCase{"Skin", 9, true, 9}, FitCase{"SkinSmallDesktop7", 7, true, 9},
                      FitCase{"SkinDesktop11", 11, true, 11}, FitCase{"SkinBig16", 16, true, 16}),
    [](const ::testing::TestParamInfo<FitCase>& row) { return row.param.name; });

// The suite's second and third runs are at the scale factor CMake sets.
TEST(ScaleFactor, IsTheOneAskedFor) {
    const char* asked = std::getenv("QT_SCALE_FACTOR");
    const double factor = asked == nullptr ? 1.0 : std::atof(asked);
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_DOUBLE_EQ(window.devicePixelRatioF(), factor);
}

}  // namespace
}  // namespace varnel::test
