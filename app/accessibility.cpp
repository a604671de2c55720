/*
 * Supplies Qt's accessibility layer with its own interfaces through one factory:
 * installAccessibility registers makeInterface once, and Qt then asks it for each object a screen
 * reader reaches. The main and search windows get WindowAccessible, which lists the notice labels
 * of their direct ListView children after their own children. Such a notice label gets
 * NoticeAccessible, which holds one lazily registered NoticeTextAccessible child carrying its
 * text. The page number label adds a read-only text interface over the text it shows, and
 * announceLabelText sends a text-update event when that text changes.
 */
#include "app/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "app/accessible_helpers.h"
#include "app/list_accessible.h"
#include "app/list_view.h"
#include "app/main_window.h"
#include "app/page_number_label.h"
#include "app/search_window.h"

namespace varnel::app {

namespace {

// A window: a frame named by its title. The notices of its lists
// stand among its controls.
class WindowAccessible final : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    // Notices come after the widget's own children, so indexes own to own+n-1 are notices; child()
    // and indexOfChild() must follow the same order as notices().
    int childCount() const override {
        return QAccessibleWidget::childCount() + static_cast<int>(notices().size());
    }
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index < own) return QAccessibleWidget::child(index);
        // The notices are gathered again on every call, so a notice that appeared or went since
        // the last query is seen at once; an index past both ranges gives null.
        const std::vector<QLabel*> shown = notices();
        const auto i = static_cast<std::size_t>(index - own);
        return i < shown.size() ? interfaceOf(shown[i]) : nullptr;
    }
    // Notices are matched by their QObject first; with 4 own children, the second notice answers
    // 5. Anything else falls back to the widget's own lookup.
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child != nullptr) {
            const std::vector<QLabel*> shown = notices();
            const auto found = std::find(shown.begin(), shown.end(), child->object());
            if (found != shown.end())
                return QAccessibleWidget::childCount() +
                       static_cast<int>(std::distance(shown.begin(), found));
        }
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    // Only direct ListView children count, in findChildren order, and a list whose notice() is
    // null adds nothing.
    std::vector<QLabel*> notices() const {
        std::vector<QLabel*> found;
        for (const ListView* list : widget()->findChildren<ListView*>(Qt::FindDirectChildrenOnly)) {
            if (list->notice() != nullptr) found.push_back(list->notice());
        }
        return found;
    }
};

// The text of a notice as a label inside it: a screen reader reads a
// notification by the labels it holds.
class NoticeTextAccessible final : public QAccessibleInterface {
public:
    // The label is held through a QPointer, so every query after the label is deleted answers
    // empty, null or invisible instead of touching it.
    explicit NoticeTextAccessible(QLabel* notice) : notice_(notice) {}

    bool isValid() const override { return !notice_.isNull(); }
    // It has no QObject of its own: it stands for the label's text, not for a widget.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return notice_ ? notice_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return notice_ ? interfaceOf(notice_) : nullptr;
    }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && notice_ ? notice_->text() : QString();
    }
    void setText(QAccessible::Text /*t*/, const QString& /*text*/) override {}
    QRect rect() const override { return notice_ ? onScreen(notice_, notice_->rect()) : QRect(); }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.readOnly = true;
        // A hidden or deleted notice makes its text report invisible too.
        state.invisible = notice_.isNull() || !notice_->isVisible();
        return state;
    }

private:
    QPointer<QLabel> notice_;
};

// A list's notice: a notification named by its text, among its window's
// controls. It is announced as it is shown (Qt tells the screen reader that
// it is showing).
class NoticeAccessible final : public QAccessibleWidget {
public:
    explicit NoticeAccessible(QLabel* notice)
        : QAccessibleWidget(notice, QAccessible::Notification) {}
    // The text child lives in Qt's registry under its id; it is deleted here only if textChild()
    // ever made it, which a nonzero id shows.
    ~NoticeAccessible() override {
        if (textId_ != 0) QAccessible::deleteAccessibleInterface(textId_);
    }
    // A copy would hold the same textId_ and delete the same registered interface twice.
    NoticeAccessible(const NoticeAccessible&) = delete;
    NoticeAccessible& operator=(const NoticeAccessible&) = delete;

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return label()->text();
        return QAccessibleWidget::text(t);
    }
    // The parent is the label's window, not the list that owns it, matching WindowAccessible,
    // which counts notices among its own children.
    QAccessibleInterface* parent() const override { return interfaceOf(label()->window()); }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? textChild() : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child != nullptr && child == textChild() ? 0 : -1;
    }
    // Any point inside the notice hits its one text child.
    QAccessibleInterface* childAt(int x, int y) const override {
        return rect().contains(x, y) ? textChild() : nullptr;
    }

private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
    // Made on first request and kept by Qt's registry; later calls look the same id up again.
    QAccessibleInterface* textChild() const {
        if (textId_ == 0)
            textId_ = QAccessible::registerAccessibleInterface(new NoticeTextAccessible(label()));
        return QAccessible::accessibleInterface(textId_);
    }

    // Mutable because the child is made lazily from const accessors; 0 means none is registered
    // yet.
    mutable QAccessible::Id textId_ = 0;
};

// The search window's page number: a label named "页数" whose text is the
// number, so the name says what the number counts.
class PageLabelAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PageLabelAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
    // Gives Qt the text interface when asked, so a screen reader can read the number character by
    // character; other kinds go to the widget.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // QAccessibleTextInterface: a short read-only text with no selection.
    void selection(int /*selectionIndex*/, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int /*startOffset*/, int /*endOffset*/) override {}
    void removeSelection(int /*selectionIndex*/) override {}
    void setSelection(int /*selectionIndex*/, int /*startOffset*/, int /*endOffset*/) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int /*position*/) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString all = shown();
        // Offsets are clamped to the text: for "12", text(-1, 9) gives "12", and text(2, 1) gives
        // an empty string because the end is raised to the start.
        startOffset = std::clamp(startOffset, 0, static_cast<int>(all.size()));
        endOffset = std::clamp(endOffset, startOffset, static_cast<int>(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    QRect characterRect(int offset) const override {
        const QString all = shown();
        if (offset < 0 || offset >= all.size()) return {};
        const QFontMetrics metrics = label()->fontMetrics();
        const QRect area = label()->contentsRect();
        // The rectangle is measured, not read from a layout: x is the advance of the characters
        // before the offset from the contents' left edge, and y centres one line in the contents;
        // a contents top of 2, height 20 and line height 14 give y = 2 + 3 = 5.
        const int x = area.left() + metrics.horizontalAdvance(all.left(offset));
        const int y = area.top() + (area.height() - metrics.height()) / 2;
        return onScreen(label(),
                        QRect(x, y, metrics.horizontalAdvance(all.at(offset)), metrics.height()));
    }
    int offsetAtPoint(const QPoint& point) const override {
        // A linear search over characterRect; -1 when the point is over no character, such as past
        // the last one.
        for (int i = 0; i < characterCount(); ++i) {
            if (characterRect(i).contains(point)) return i;
        }
        return -1;
    }
    void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}
    // No attributes: the whole text is one empty run.
    QString attributes(int /*offset*/, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // Both interfaces name a text(): the accessible one by kind.
    using QAccessibleWidget::text;

private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
    QString shown() const { return label()->text(); }
};

QAccessibleInterface* makeInterface(const QString& /*className*/, QObject* object) {
    // Asked once for each class of the object's, most derived first: the
    // object's own type decides.
    if (auto* list = qobject_cast<ListView*>(object)) return makeListAccessible(list);
    // A label becomes a notice only while it is the notice() of its parent list; any other object
    // gets null, so Qt builds its default interface.
    if (qobject_cast<MainWindow*>(object) != nullptr ||
        qobject_cast<SearchWindow*>(object) != nullptr)
        return new WindowAccessible(static_cast<QWidget*>(object));
    if (auto* label = qobject_cast<PageNumberLabel*>(object)) return new PageLabelAccessible(label);
    if (auto* label = qobject_cast<QLabel*>(object)) {
        if (const auto* list = qobject_cast<const ListView*>(label->parentWidget());
            list != nullptr && list->notice() == label)
            return new NoticeAccessible(label);
    }
    return nullptr;
}

}  // namespace

void installAccessibility() {
    // A function-local static runs the lambda once, so repeated calls from each window never
    // register the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(&makeInterface);
        return true;
    }();
    (void)installed;
}

void announceLabelText(QLabel* label, const QString& before) {
    // Nothing is sent when no assistive tool listens or the text is unchanged; the event carries
    // the old and new text from position 0.
    if (!QAccessible::isActive() || label->text() == before) return;
    QAccessibleTextUpdateEvent event(label, 0, before, label->text());
    QAccessible::updateAccessibility(&event);
}

}  // namespace varnel::app
