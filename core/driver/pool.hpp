// core/driver/pool.hpp: the worker threads that extract pages in parallel.
//
// One pool serves the whole process, sized to the cores the process may run
// on: a caller that runs many documents on threads of its own shares the
// same few helpers instead of bringing its own. The calling thread always
// takes part in its own work, so a call never waits for a helper that is
// busy elsewhere (or that does not exist, as in a child after fork()).
#pragma once

#include <cstddef>
#include <functional>

namespace murvo {

// The cores this process may run on (at least 1).
unsigned available_cores();

// Runs body(0) .. body(n - 1), each exactly once, on at most `threads`
// threads (0: one per available core): the calling thread and helpers from
// the shared pool. Indices are handed out in ascending order; the call
// returns when every body has returned. `body` must not throw.
void run_parallel(std::size_t n, unsigned threads, const std::function<void(std::size_t)>& body);

}  // namespace murvo
