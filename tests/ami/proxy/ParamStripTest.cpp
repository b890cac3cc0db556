// Removal of the proxy's entries from a parameter string.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ami/proxy/ParamStrip.h"

using ORV::gStripParamEntry;

TEST(ParamStrip, RemovesEntries)
{
    struct Case {
        const char* text;
        std::vector<const char*> names;
        const char* expected;
        bool ok;
    };
    const std::vector<Case> cases = {
        // Entry in the middle and as the last entry: balanced parentheses remain.
        {"(m (IBISAMI_PROXY_TYPE x) (A 1) (ORVPROXY_LOAD_LIBS u.dll))",
         {"IBISAMI_PROXY_TYPE", "ORVPROXY_LOAD_LIBS"}, "(m (A 1) )", true},
        // Names are compared exactly: a lower-case key stays.
        {"(m (orvproxy_load_libs u.so) (B 2))", {"ORVPROXY_LOAD_LIBS"},
         "(m (orvproxy_load_libs u.so) (B 2))", true},
        // Absent names change nothing.
        {"(m (A 1))", {"ORVPROXY_INIT_SAVE"}, "(m (A 1))", true},
        // A quoted value with blanks goes with its entry.
        {"(m (ORVPROXY_INIT_CALL \"sh run.sh a\") (C 3))", {"ORVPROXY_INIT_CALL"}, "(m (C 3))",
         true},
        // No "(" before the name, or no parenthesis after it: nothing removed, failure text.
        {"ORVPROXY_INIT_SAVE x)", {"ORVPROXY_INIT_SAVE"}, "ORVPROXY_INIT_SAVE x)", false},
        {"(m (ORVPROXY_INIT_SAVE x", {"ORVPROXY_INIT_SAVE"}, "(m (ORVPROXY_INIT_SAVE x", false},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        bool ok = true;
        std::string failure;
        for (const char* name : c.names)
            ok = gStripParamEntry(text, name, failure) && ok;
        EXPECT_EQ(c.expected, text) << c.text;
        EXPECT_EQ(c.ok, ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(std::string("Stripping settings for ") + c.names.back() + " from " +
                          c.text + " failed!",
                      failure);
        }
    }
}
