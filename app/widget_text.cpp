#include "app/widget_text.h"

#include <QString>

#include "text/codepage.h"

namespace varnel::app {

QString toQString(const Text& text) {
    // Straight to the widgets' UTF-16: the lists convert each cell they paint.
    const std::u16string units = toUtf16(text, CodePage::kGbk);
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

QString caption(const char* utf8) { return toQString(utf8ToGbk(utf8)); }

}  // namespace varnel::app
