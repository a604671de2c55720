// Texts crossing to and from the widgets: the system keeps code-page-936
// bytes, the widgets hold QString.
#pragma once

#include "text/text.h"

class QString;

namespace varnel::app {

QString toQString(const Text& text);
// A caption written in the source as UTF-8, as a widget string.
QString caption(const char* utf8);

}  // namespace varnel::app
