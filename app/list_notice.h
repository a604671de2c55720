// The line that says a page is on its way, failed or came in part, over a
// window's list: over the middle of an empty list, or in a band along the
// bottom of one with rows, which the rows make room for. The list's place
// stays as it is. A screen reader announces it as it appears, and reads it as
// the list's description.
#pragma once

class QLabel;
class QString;

namespace varnel::app {

class ListView;

class ListNotice {
public:
    enum class Kind {
        kFailure,  // the page failed, or came in part
        kLoading,  // the page is on its way
    };

    // The notice's label is the list's child, made at the first show.
    explicit ListNotice(ListView* list) : list_(list) {}

    // Another text than the one showing appears afresh, and is announced again.
    void show(const QString& text, Kind kind = Kind::kFailure);
    void hide();
    // Whether it shows, saying that a page loads.
    bool showsLoading() const { return shown_ && kind_ == Kind::kLoading; }
    // Places it again: the list's visible area moved or changed its size.
    void place();
    // Null until the first notice.
    QLabel* label() const { return label_; }

private:
    // Keeps this much room under the rows, out of the scroll area, for the notice.
    void setBand(int height);

    ListView* list_;
    QLabel* label_ = nullptr;
    bool shown_ = false;
    Kind kind_ = Kind::kFailure;
    bool placing_ = false;
    int band_ = 0;
};

}  // namespace varnel::app
