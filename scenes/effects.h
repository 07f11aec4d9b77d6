// Basic screen effects on the current view: clear, fades toward or away from
// black and white, and inversion of all, even or odd rows. Each is a public
// function of the timeline taking the elapsed fraction f of its entry.
// Depends on: video (view, misc), guio (registry).
#pragma once
#include <cstdint>

// Brightness from 0 to 255 for a fraction: clamped to [0, 1], times 255, rounded
// to the nearest integer with ties to even.
uint32_t EFFECT_Level(float g);
// Scales the three colour bytes of count pixels by the level of g (c = k × c >> 8);
// the top byte stays.
void EFFECT_ScaleToBlack(float g, uint32_t* pixels, uint32_t count);
// Moves the three colour bytes of count pixels toward 255 by the level of g
// (c + (k × (255 − c) >> 8)); the top byte becomes FFh.
void EFFECT_ScaleToWhite(float g, uint32_t* pixels, uint32_t count);

// The eight public functions ("dunorNothing" ... "dunorXorImPar").
void EFFECT_Nothing(float f);
void EFFECT_FadeABlanco(float f);
void EFFECT_FadeDeBlanco(float f);
void EFFECT_FadeANegro(float f);
void EFFECT_FadeDeNegro(float f);
void EFFECT_Xor(float f);
void EFFECT_XorPar(float f);
void EFFECT_XorImPar(float f);

// A public function's name and callback.
struct EFFECT_Entry {
  const char* name;
  void (*callback)(float f);
};
// The eight effects in registration order; *count receives 8. The production
// main registers them with the sequencer.
const EFFECT_Entry* EFFECT_List(uint32_t* count);
// Registers the eight effects with the sequencer, in that order.
void EFFECT_Register();
