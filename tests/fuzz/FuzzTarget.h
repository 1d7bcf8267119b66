// One fuzz target: `BRUMBLET_FUZZ_TARGET(name) { ...use data, size... }`. Built with libFuzzer it is
// the program's entry; in the normal test build it joins a table the regression test replays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace fuzz {

using Target = void (*)(const std::uint8_t* data, std::size_t size);

inline std::map<std::string, Target>& Targets() {
    static std::map<std::string, Target> targets;
    return targets;
}

struct Registration {
    Registration(const char* name, Target t) { Targets()[name] = t; }
};

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Quiets the log and points the data folder at the game's own, once per process.
void Prepare();

}  // namespace fuzz

#ifdef BRUMBLET_LIBFUZZER
#define BRUMBLET_FUZZ_ENTRY(NAME)                                                       \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
        fuzz::Prepare();                                                                \
        NAME##_Run(data, size);                                                         \
        return 0;                                                                       \
    }
#else
#define BRUMBLET_FUZZ_ENTRY(NAME) static fuzz::Registration NAME##_registration(#NAME, NAME##_Run);
#endif

#define BRUMBLET_FUZZ_TARGET(NAME)                                      \
    static void NAME##_Run(const std::uint8_t* data, std::size_t size); \
    BRUMBLET_FUZZ_ENTRY(NAME)                                           \
    static void NAME##_Run(const std::uint8_t* data, std::size_t size)
