#include "engine/core/Object.h"

namespace engine {
namespace {
uint64_t g_nextId = 0;
}

Object::Object() : id_(++g_nextId), handle_(std::make_shared<Object*>(this)) {}

Object::~Object() {
    // Whatever still holds a reference reads null from now on.
    *handle_ = nullptr;
}

}  // namespace engine
