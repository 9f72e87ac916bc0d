#pragma once

#include <cstddef>
#include <cstdint>

#include "media/audio_types.h"

// The operator's gain and mute applied to captured sound, with its levels
// measured before and after, and the rules of the gain and mute controls.
// Pure functions; GUI thread in this program.
namespace lumora {

// One block from `count` interleaved stereo floats (count even). A value that
// is not finite counts as silence. Throws std::runtime_error("Ganancia
// invalida") when state.gain is not finite or lies outside 0.0..2.0.
AudioBlock processAudio(const float* samples, size_t count, uint64_t pts, const AudioState& state);

// The gain slider's value (0..200) as a linear gain.
double gainFromSlider(int value);

// Sets state.gain; a gain that is not finite or lies outside 0.0..2.0 throws
// std::runtime_error("Ganancia fuera de 0 a 2") and leaves it unchanged.
void setInputGain(AudioState& state, double gain);

// The mute button's text (Spanish, for T()) for the current state.
const char* muteButtonText(bool muted);

}  // namespace lumora
