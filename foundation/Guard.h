// Keeps exceptions from crossing an extern "C" boundary: every C entry of the library (the AMI
// exports, the waveform C functions, the code-model entries, the field solver's entry) runs its
// body through gGuarded, with one catch list, and turns a failure into its own failure result
// and its own report.
#pragma once

#include <exception>
#include <new>
#include <string>
#include <utility>

#include "foundation/TException.h"

namespace ORV {

// What a guard caught.
struct TCaught {
    enum TKind {
        NONE,           // nothing (the body returned)
        ORV_EXCEPTION,  // a TException* (deleted); text is its message, "" for a null pointer
        TEXT,           // a std::string or a const char*: the text itself
        NO_MEMORY,      // std::bad_alloc
        STANDARD,       // another std::exception: its what()
        UNKNOWN,        // anything else
    };
    TKind kind = NONE;
    std::string text;
    const std::exception* standard = nullptr;  // the std::exception caught, valid in onCaught only
};

// Runs f(); returns true when it returned normally. Otherwise fills *caught (when given) and
// calls onCaught(caught) while the exception is still held; onCaught's own exceptions are
// swallowed (the boundary still reports failure).
template <class F, class OnCaught>
bool gGuarded(F&& f, TCaught* caught, OnCaught&& onCaught) noexcept
{
    TCaught local;
    TCaught& c = caught ? *caught : local;
    auto report = [&](TCaught::TKind kind, const char* text, const std::exception* standard) {
        try {
            c.kind = kind;
            c.text = text ? text : "";
            c.standard = standard;
            onCaught(static_cast<const TCaught&>(c));
            c.standard = nullptr;
        } catch (TException* e) {
            delete e;
        } catch (...) {
        }
    };
    try {
        std::forward<F>(f)();
        return true;
    } catch (TException* e) {
        report(TCaught::ORV_EXCEPTION, e ? e->what() : "", nullptr);
        delete e;
    } catch (const std::string& s) {
        report(TCaught::TEXT, s.c_str(), nullptr);
    } catch (const char* s) {
        report(TCaught::TEXT, s, nullptr);
    } catch (const std::bad_alloc& e) {
        report(TCaught::NO_MEMORY, e.what(), &e);
    } catch (const std::exception& e) {
        report(TCaught::STANDARD, e.what(), &e);
    } catch (...) {
        report(TCaught::UNKNOWN, "unknown exception", nullptr);
    }
    return false;
}

// Runs f(); true when it returned normally. The failure's text goes to *what when given
// ("unknown TException" for a null TException*).
template <class F>
bool gGuarded(F&& f, std::string* what = nullptr) noexcept
{
    return gGuarded(std::forward<F>(f), nullptr, [what](const TCaught& c) {
        if (what)
            *what = c.kind == TCaught::ORV_EXCEPTION && c.text.empty() ? "unknown TException"
                                                                       : c.text;
    });
}

// Runs f() and returns its result; on an exception, onCaught as above and failure.
template <class R, class F, class OnCaught>
R gGuardedValue(R failure, F&& f, OnCaught&& onCaught) noexcept
{
    R result = failure;
    gGuarded([&] { result = std::forward<F>(f)(); }, nullptr, std::forward<OnCaught>(onCaught));
    return result;
}

inline void gIgnoreCaught(const TCaught&) {}

}  // namespace ORV
