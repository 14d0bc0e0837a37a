// Something the draw interface can draw into (the main view port, later
// render-to-texture targets). Stand-in: applying a target does nothing yet.
#pragma once

class cHcDrawInterface;

class cHcRenderTarget
{
public:
    virtual ~cHcRenderTarget() = default;
    // Makes the target current on the graphics processor; with force the
    // target's matrices are recomputed even when nothing changed.
    virtual void apply(cHcDrawInterface& drawInterface, bool force);
};
