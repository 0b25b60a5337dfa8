#pragma once
// The process record a host hands over for one block, built in one place: n frames, the input
// and output buffer lists with their counts, the two event lists (either may be null), no
// transport and no steady time.
#include "plugin/clap/clap.h"

#include <cstdint>

namespace block {

inline clap_process make(uint32_t frames, const clap_audio_buffer* inputs, uint32_t inputCount,
                         clap_audio_buffer* outputs, uint32_t outputCount,
                         const clap_input_events* inEvents = nullptr,
                         const clap_output_events* outEvents = nullptr) {
    return {.steady_time = -1,
            .frames_count = frames,
            .transport = nullptr,
            .audio_inputs = inputs,
            .audio_outputs = outputs,
            .audio_inputs_count = inputCount,
            .audio_outputs_count = outputCount,
            .in_events = inEvents,
            .out_events = outEvents};
}

} // namespace block
