// The line that says a page failed or came in part, over a window's list:
// over the middle of an empty list, or in a band along the bottom of one with
// rows, which the rows make room for. The list's place stays as it is. A
// screen reader announces it as it appears, and reads it as the list's
// description.
#pragma once

class QLabel;
class QString;

namespace varnel::app {

class ListView;

class ListNotice {
public:
    // The notice's label is the list's child, made at the first show.
    explicit ListNotice(ListView* list) : list_(list) {}

    void show(const QString& text);
    void hide();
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
    bool placing_ = false;
    int band_ = 0;
};

}  // namespace varnel::app
