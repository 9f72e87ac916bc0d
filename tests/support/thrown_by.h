#pragma once

#include <QString>
#include <stdexcept>

// The message of the std::runtime_error that f throws; empty when it throws
// nothing.
template <typename F>
QString thrownBy(F f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}
