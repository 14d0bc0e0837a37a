// The keys of entity tables that the entities read or write every frame,
// interned once per state (game/script/script_key.h). Keys read only when
// an entity is made or a rare event happens stay plain names.
#pragma once

#include "game/script/script_key.h"

namespace Entity::Keys
{

// cLuaEntity
inline constinit const Script::cKey kWriteToCppNow("writeToCppNow");
// Being inline gives one object per key across all translation units, and constinit makes it
// constant-initialised, so other static initialisers can use these keys without depending on
// initialisation order.
inline constinit const Script::cKey kDoCppRender("doCppRender");
inline constinit const Script::cKey kUpdatePriority("updatePriority");
inline constinit const Script::cKey kRenderPriority("renderPriority");

// cLuaFrame
inline constinit const Script::cKey kAttachedToTable("attachedToTable");
inline constinit const Script::cKey kEntity("entity");
inline constinit const Script::cKey kName("name");
inline constinit const Script::cKey kBone("bone");
inline constinit const Script::cKey kOffset("offset");
// The lighting code reads the same field name "position" as a plain string for point lights.
inline constinit const Script::cKey kPosition("position");
inline constinit const Script::cKey kOrientation("orientation");
inline constinit const Script::cKey kScale("scale");
// The lighting code reads the same field name "forward" as a plain string when a light record
// gives no "direction".
inline constinit const Script::cKey kForward("forward");
inline constinit const Script::cKey kRight("right");
inline constinit const Script::cKey kUp("up");

// Models
inline constinit const Script::cKey kModel("model");
// Lua string keys are case-sensitive, so the table fields must use exactly this capitalisation.
inline constinit const Script::cKey kHasCollision("hasCollision");
inline constinit const Script::cKey kCanBePicked("canBePicked");
inline constinit const Script::cKey kLoadTextureGroup("loadTextureGroup");
inline constinit const Script::cKey kUseAxisAngleRotation("useAxisAngleRotation");
// Not the field "cameraToUseEntityOwner" that the line renderer reads as a plain name; a key
// matches only its whole spelling.
inline constinit const Script::cKey kCameraToUse("cameraToUse");
inline constinit const Script::cKey kNormalCamera("normalCamera");
inline constinit const Script::cKey kBones("bones");
inline constinit const Script::cKey kBaseAlpha("baseAlpha");
inline constinit const Script::cKey kSetUVs("setUVs");
inline constinit const Script::cKey kAmbientColourMod("ambientColourMod");
inline constinit const Script::cKey kDiffuseColourMod("diffuseColourMod");
inline constinit const Script::cKey kUseTexClamp("useTexClamp");
// The texture-swap keys keep the underscore of their field names.
inline constinit const Script::cKey kTexSwapDoSwap("texSwap_doSwap");
inline constinit const Script::cKey kTexSwapReplaceWith("texSwap_replaceWith");
inline constinit const Script::cKey kTexSwapLookFor("texSwap_lookFor");

// Animated models
inline constinit const Script::cKey kCurrentAnim("currentAnim");
inline constinit const Script::cKey kPlayingAnim("playingAnim");
inline constinit const Script::cKey kCurrentAnimProgress("currentAnimProgress");
inline constinit const Script::cKey kAnimStyle("animStyle");
inline constinit const Script::cKey kAnimRateModifier("animRateModifier");
inline constinit const Script::cKey kEnableProceduralAnimations("enableProceduralAnimations");
inline constinit const Script::cKey kForcedAnimTime("forcedAnimTime");

} // namespace Entity::Keys
