// What Map3 needs of the calculation core before that core is built: the
// figures of a gain stage for the waveform common scale. Until then every
// stage has offset 0, scale 1 and polarity 1, so records are sent with their
// samples as recorded.
#include "comms/map3.h"

Map3GainFigures MAP3_JQ_gain_figures(uint16_t /*gain_code*/) { return Map3GainFigures{0, 1.0f, 1.0f}; }
