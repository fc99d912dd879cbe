#pragma once
// A static text control with a text colour and a font of its own, drawn over white. Its
// dialog hands the control's colour requests to OnCtlColor.

#include "platform/dialogs/template_dialog.h"

class CColorStatic {
  public:
    // Red text in the default GUI font.
    CColorStatic();

    // The reflected colour request: for a static control, draws with `font` and `colour`
    // and without a background of its own; for any kind, the background is white.
    int OnCtlColor(platform::DrawingContext& context, int controlKind) const;

    // Open to the owning dialog, which changes logFont and re-creates font from it.
    platform::COLORREF colour;
    platform::LOGFONTW logFont;
    platform::LOGFONTW font;
};
