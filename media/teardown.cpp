/*
 * Empties the list of teardown futures, either by polling with a zero wait or by blocking on each
 * one.
 */
#include "media/teardown.h"

#include <chrono>

namespace lumora {

void collectFinished(std::vector<std::future<void>>& retiring) {
    for (auto it = retiring.begin(); it != retiring.end();) {
        if (it->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        // Taken out of the list first, because get() may rethrow and a spent future must not stay
        // behind.
        std::future<void> done = std::move(*it);
        it = retiring.erase(it);
        done.get();
    }
}

void waitForAll(std::vector<std::future<void>>& retiring) {
    for (auto& task : retiring) {
        try {
            task.get();
        } catch (...) {
        }
    }
    retiring.clear();
}

}  // namespace lumora
