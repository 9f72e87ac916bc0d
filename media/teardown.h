#pragma once

#include <future>
#include <utility>
#include <vector>

// Background teardown of sources and outputs: stopping a pipeline can block
// for seconds (an RTMP connection closing, a stuck device), so the owner's
// last reference is dropped on a task of its own. Called on the GUI thread;
// each task touches only the object moved into it.
namespace lumora {

// Moves `owner` (a std::shared_ptr or std::unique_ptr) into a task that only
// destroys it and appends the task's future. An empty owner does nothing.
template <typename Owner>
void retireInBackground(std::vector<std::future<void>>& retiring, Owner owner) {
    if (!owner) return;
    retiring.push_back(
        std::async(std::launch::async, [held = std::move(owner)]() mutable { held.reset(); }));
}

// Removes every finished task without waiting for the others; a task that
// threw rethrows here (the others stay for the next call).
void collectFinished(std::vector<std::future<void>>& retiring);

// Waits for every task; failures are dropped. For the owner's destructor.
void waitForAll(std::vector<std::future<void>>& retiring);

}  // namespace lumora
