// Test support: reading a JSON fixture whole.
#pragma once

#include "engine/core/Engine.h"

#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

inline engine::Json ReadJsonFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return engine::Json::parse(s.str());
}

}  // namespace testing_support
