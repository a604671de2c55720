// SkinH_EL.dll: applies packed skins to the application it is loaded into.
#include <QApplication>
#include <QFontInfo>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>

#include <optional>

#include "look/engine/skin_format.h"
#include "look/engine/skin_style.h"
#include "look/engine/skinh.h"

namespace {

std::optional<varnel::skin::Skin> g_attached;
bool g_aero = false;

QApplication* guiApplication() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread()) return nullptr;
    return app;
}

// The user's desktop font size in points; the skin's text is never smaller.
double desktopPointSize() {
    const QFont font = QApplication::font();
    return font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
}

void apply(QApplication& app, const varnel::skin::Skin& skin) {
    // Fusion draws everything from the palette, so a skin looks the same
    // whatever style the platform would have picked.
    if (app.style() == nullptr ||
        app.style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    }
    app.setPalette(varnel::skin::paletteFor(skin, g_aero));
    app.setStyleSheet(varnel::skin::styleSheetFor(skin, g_aero, desktopPointSize()));
}

}  // namespace

extern "C" int SkinH_SetAero(int on) {
    try {
        const bool aero = on != 0;
        if (aero == g_aero) return 1;
        g_aero = aero;
        if (g_attached) {
            if (QApplication* app = guiApplication()) apply(*app, *g_attached);
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" int SkinH_AttachRes(const unsigned char* data, int size, const char*, int, int, int) {
    try {
        QApplication* app = guiApplication();
        if (app == nullptr) return 0;
        const std::optional<std::string> description = varnel::skin::unpack(data, size);
        if (!description) return 0;
        varnel::skin::ParseResult parsed = varnel::skin::parse(*description);
        if (!parsed.skin) return 0;
        g_attached = std::move(parsed.skin);
        apply(*app, *g_attached);
        return 1;
    } catch (...) {
        return 0;
    }
}
