/*
 * Loads and installs Qt's Chinese base translation; null if loading fails or installation is
 * refused, the loaded translator then being freed.
 */
#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace varnel::app {

std::unique_ptr<QTranslator> installQtTranslation() {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
    return translator;
}

}  // namespace varnel::app
