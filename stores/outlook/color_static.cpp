/*
 * Answers a static control's colour request with red text in the default GUI font and no
 * background of its own, over the white brush returned for every kind.
 */
#include "stores/outlook/color_static.h"

CColorStatic::CColorStatic()
    : colour(platform::RGB(255, 0, 0)), logFont(platform::DefaultGuiFont()), font(logFont) {}

int CColorStatic::OnCtlColor(platform::DrawingContext& context, int controlKind) const {
    if (controlKind == platform::CTLCOLOR_STATIC) {
        context.font = font;
        context.textColour = colour;
        context.backgroundMode = platform::TRANSPARENT;
    }
    return platform::WHITE_BRUSH;
}
