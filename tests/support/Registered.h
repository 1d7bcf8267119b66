// Test support: what the registry of component types and the recording sound device hold.
#pragma once

#include "engine/audio/Audio.h"
#include "engine/core/Registry.h"

#include <string>
#include <vector>

namespace testing_support {

// The registered field names of a component type, in registration order.
inline std::vector<std::string> FieldNames(const engine::TypeInfo& type) {
    std::vector<std::string> out;
    for (const engine::FieldInfo& f : type.fields) out.push_back(f.name);
    return out;
}

// How often a clip was started since the recording began: as a one-shot, or (with
// `withPlays`) also on a source.
inline int Plays(const std::string& clip, bool withPlays = true) {
    int n = 0;
    for (auto& r : engine::Audio::Requests())
        if (r.clip == clip && (r.kind == engine::AudioRequest::Kind::PlayOneShot ||
                               (withPlays && r.kind == engine::AudioRequest::Kind::Play)))
            ++n;
    return n;
}

}  // namespace testing_support
