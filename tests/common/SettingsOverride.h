// Parameter strings of tests: a base string with some of its settings given other values. A
// setting may be given once only (two values are refused), so an override replaces the item of
// the same name rather than standing in front of it.
#pragma once

#include <cstddef>
#include <string>

namespace orvtest {

// The end (one past its ")") of the parenthesised item that opens at text[open].
inline std::size_t ItemEnd(const std::string& text, std::size_t open)
{
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++depth;
        else if (!quoted && c == ')' && --depth == 0)
            return i + 1;
    }
    return text.size();
}

// base ("(root (A 1)(B 2) ...)") with every top-level item of items ("(B 3)(C 4)") in place of
// base's item of the same name, or added behind the root's name when base has none.
inline std::string WithSettings(std::string base, const std::string& items)
{
    for (std::size_t at = items.find('('); at != std::string::npos;
         at = items.find('(', ItemEnd(items, at))) {
        const std::size_t end = ItemEnd(items, at);
        const std::string item = items.substr(at, end - at);
        const std::size_t nameEnd = item.find_first_of(" ()", 1);
        const std::string head = item.substr(0, nameEnd) + " ";
        const std::size_t old = base.find(head);
        if (old != std::string::npos) {
            base.replace(old, ItemEnd(base, old) - old, item);
        } else {
            const std::size_t root = base.find_first_of(" (", 1);
            base.insert(root == std::string::npos ? base.size() : root, item);
        }
    }
    return base;
}

}  // namespace orvtest
