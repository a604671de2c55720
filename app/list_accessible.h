// A list as a screen reader finds it: a table of the cells the user sees,
// with its column headers even while it is empty (a row's address is not a
// cell), named by the page it shows, described by its notice while one
// shows, busy while a page loads into it.
#pragma once

class QAccessibleInterface;

namespace varnel::app {

class ListView;

QAccessibleInterface* makeListAccessible(ListView* list);

}  // namespace varnel::app
