// Keeps exceptions from crossing an extern "C" boundary.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "foundation/TException.h"

namespace ORV {

// Runs f(); returns true when it returned normally. Catches TException* (deleted), std::string,
// std::exception and anything else; the failure's text goes to *what when given.
template <class F>
bool gGuarded(F&& f, std::string* what = nullptr) noexcept
{
    try {
        try {
            std::forward<F>(f)();
            return true;
        } catch (TException* e) {
            if (what) *what = e ? e->what() : "unknown TException";
            delete e;
        } catch (const std::string& s) {
            if (what) *what = s;
        } catch (const std::exception& e) {
            if (what) *what = e.what();
        } catch (...) {
            if (what) *what = "unknown exception";
        }
    } catch (...) {
        // assigning the text failed (allocation): still report failure
    }
    return false;
}

}  // namespace ORV
