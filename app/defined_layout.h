// The windows' controls sit at fixed places and sizes, drawn for a 9-point
// font. A larger desktop font (or a skin's) would clip their captions; then the
// whole layout grows by one factor: every control's place and size, the list
// columns and the window, by the least factor at which every caption and
// column header fits. It never shrinks below the definition, the user's font
// is never made smaller, and the proportions stay as defined.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

class QTreeView;
class QWidget;

namespace varnel::app {

class DefinedLayout : public QObject {
    Q_OBJECT
public:
    // `clientSize`: the window's client area as defined.
    DefinedLayout(QWidget* window, QSize clientSize);

    // Takes the control's present geometry as its defined one. `sample`
    // stands in for a caption that changes (a page number); empty means the
    // control's own caption.
    void add(QWidget* control, const QString& sample = {});
    // Takes the list's present column widths as defined; a list is added
    // with add() as well.
    void addColumns(QTreeView* list);

    // Lays the window out for the fonts its controls have now. Runs by itself
    // when a font or the style changes.
    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Control {
        QWidget* widget;
        QRect defined;
        QString sample;
    };
    struct Columns {
        QTreeView* list;
        std::vector<int> widths;
    };

    double neededScale() const;
    void apply(double scale);
    void watch(QObject* object);

    QWidget* window_;
    QSize clientSize_;
    std::vector<Control> controls_;
    std::vector<Columns> columns_;
    double scale_ = 0;  // none applied yet
    bool fitQueued_ = false;
};

}  // namespace varnel::app
