// Making files just written last beyond this run: the saved progress and the player's settings.
//
// A desktop's files are lasting once written (the store syncs what it must). A browser's files
// live in memory, and the page copies its folder of lasting files to IndexedDB; this starts that
// copy, one at a time, without waiting: a request while one runs makes another one follow it.
#pragma once

namespace engine::store {

// Call after every change to a lasting file; it never blocks and never fails the caller (a copy
// that fails is one log line, and play goes on).
void PersistFiles();

}  // namespace engine::store
