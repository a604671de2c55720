// Qt's own texts (a message box's button, the edit menu of the keyword box)
// in the program's language, whatever the system's locale.
#pragma once

#include <QTranslator>
#include <memory>

namespace varnel::app {

// Loads Qt's Chinese (zh_CN) translation of its base texts from Qt's
// translations folder and installs it in the application, which must exist;
// it stays installed while the translator lives. Null when the file is
// missing or unreadable: Qt's English texts stay.
std::unique_ptr<QTranslator> installQtTranslation();

}  // namespace varnel::app
