#include "render/viewports/render_target.h"

void cHcRenderTarget::apply(cHcDrawInterface&, bool) {}
