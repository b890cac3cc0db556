/*
 * Reads and writes "KEY = value" settings text for a tree of objects, each with named entries and
 * lists. Load parses a file into one map of upper-cased keys, and LoadSettings offers that map to
 * each object VisitBreadthFirst reaches, which picks out its own names and is then validated. Save
 * walks the same tree but writes it in reverse, sharing a set of written keys so that a plain
 * entry common to several objects appears once. A list is spread over a "NUM_" count key and
 * numbered item keys. The switch for remembering file names is one atomic shared by all objects.
 */
#include "foundation/TCfgObject.h"

#include <atomic>
#include <deque>
#include <fstream>
#include <iostream>
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>
#include <unordered_set>

#include "foundation/InputFile.h"
#include "foundation/Number.h"
#include "foundation/StrUtil.h"

namespace ORV {

namespace {

// Largest "NUM_" count accepted for a list.
const int MAX_LIST_ITEMS = 1000000;

const int BANNER_WIDTH = 77;

// Set once as the library loads and read by every Load and Save after.
std::atomic<bool> gKeepFileNames{true};

// Fills up with blanks to the banner width; a longer text passes uncut.
std::string Pad(const std::string& text)
{
    std::string line = text;
    if (line.size() < static_cast<std::size_t>(BANNER_WIDTH))
        line.append(static_cast<std::size_t>(BANNER_WIDTH) - line.size(), ' ');
    return line;
}

// A line break inside a written value or description would start a new setting on reading.
std::string OneLine(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return out;
}

// The settings of physical lines given one by one; the first occurrence of a key wins.
struct TSettingsParse {
    TSettingsParse(TCfgObject::TValueMap& v, TCfgObject::TPositionMap& p, TCfgObject::TPositionMap* l,
                   const std::set<std::string>* o)
        : values(v), positions(p), lines(l), only(o)
    {
    }
    TCfgObject::TValueMap& values;
    TCfgObject::TPositionMap& positions;
    TCfgObject::TPositionMap* lines;      // the line where each key's setting begins, when given
    const std::set<std::string>* only;    // the keys to keep, when given
    // Text gathered so far of a setting that may span several physical lines.
    std::string logical;
    // True while the last line ended in a backslash, so that the next one is appended instead of
    // starting anew.
    bool continued = false;
    // Ordinal of the next setting. Repeated and filtered-out keys use one up too: A=1, A=2, B=3
    // gives A position 0 and B position 2.
    int count = 0;
    long number = 0, start = 0;  // of the physical line, of the logical line's first line

    void Line(std::string phys)
    {
        ++number;
        // The search starts at index 1 so that a "#" in the first column survives for the comment
        // test below. On a continuation line such a "#" becomes part of the value.
        const std::size_t hash = phys.find('#', 1);
        if (hash != std::string::npos)
            phys.erase(hash);
        // Trimming each physical line drops the indentation of a continuation, but blanks before
        // the backslash stay: "A = 1 \" followed by "  2" reads as "A = 1 2".
        strTrim(phys);
        if (continued)
            logical += phys;
        else
            logical = phys, start = number;
        if (logical.empty())
            return;
        // Tested before the backslash, so a comment line that ends in one does not swallow the
        // next line.
        if (logical[0] == '#' || logical[0] == '$') {
            continued = false;
            logical.clear();
            return;
        }
        if (logical.back() == '\\') {
            logical.pop_back();
            continued = true;
            return;
        }
        continued = false;
        // Only the first "=" separates, so "A=b=c" gives A the value "b=c". A line without "=" is
        // ignored and takes no position.
        const std::size_t eq = logical.find('=');
        if (eq != std::string::npos) {
            std::string key = logical.substr(0, eq);
            strToUpper(strTrim(key));
            // The key is upper-case by now, so the names in only must be upper-case to match.
            if ((!only || only->count(key)) && values.find(key) == values.end()) {
                std::string value = logical.substr(eq + 1);
                strTrim(value);
                values[key] = value;
                positions[key] = count;
                if (lines)
                    (*lines)[key] = int(start);
            }
            ++count;
        }
        logical.clear();
    }
};

}  // namespace

TCfgObject::TCfgObject() = default;

// listIdx is kept as a pointer, not copied, and is not freed here: the array must outlive the
// object's use of it. Element l names the entry that list l belongs to. Negative counts become 0,
// and without an array there are no lists.
TCfgObject::TCfgObject(int entryCount, int listCount, const int* listIdx)
    : mEntryCount(entryCount > 0 ? entryCount : 0),
      mListCount((listCount > 0 && listIdx) ? listCount : 0),
      mListIdx(listIdx)
{
    ResetEntries();
}

TCfgObject::~TCfgObject()
{
    mListIdx = nullptr;
}

int TCfgObject::ClassId() const { return CLASS_ID; }

bool TCfgObject::IsA(int id) const { return id == CLASS_ID || TObject::IsA(id); }

int TCfgObject::GetChildren(std::vector<TCfgObject*>&) { return 0; }

// Resizing keeps the texts and key orders already present, while the lists all become empty.
void TCfgObject::ResetEntries()
{
    const std::size_t n = static_cast<std::size_t>(mEntryCount);
    mDescriptions.resize(n);
    mNames.resize(n);
    mValues.resize(n);
    mKeyOrder.resize(n, 0);
    mLists.assign(static_cast<std::size_t>(mListCount), TList());
}

// The name is stored in upper case because ApplySettings looks it up as it stands among the
// parser's upper-case keys. An index outside the entries throws std::out_of_range.
void TCfgObject::DefineEntry(int i, const std::string& name, const std::string& description,
                             const std::string& value)
{
    std::string upper = name;
    mNames.at(i) = strToUpper(upper);
    mDescriptions.at(i) = description;
    mValues.at(i) = value;
}

// Both sides are upper-cased on copies, so the search ignores ASCII case; the first match wins.
int TCfgObject::FindEntry(const std::string& name) const
{
    std::string wanted = name;
    strToUpper(wanted);
    for (int i = 0; i < mEntryCount && i < static_cast<int>(mNames.size()); ++i) {
        std::string have = mNames[i];
        if (strToUpper(have) == wanted)
            return i;
    }
    return -1;
}

// An unknown name and an entry with an empty value give the same result; FindEntry tells them
// apart.
std::string TCfgObject::GetValue(const std::string& name) const
{
    const int i = FindEntry(name);
    return i < 0 ? std::string() : mValues[i];
}

bool TCfgObject::IsListEntry(int i) const
{
    for (int l = 0; l < mListCount; ++l)
        if (mListIdx[l] == i)
            return true;
    return false;
}

bool TCfgObject::SetValue(const std::string& name, const std::string& value)
{
    const int i = FindEntry(name);
    if (i < 0)
        return false;
    mValues[i] = value;
    return true;
}

// The pointer leads into mLists, so it is good only until ResetEntries rebuilds them. Null means
// that the entry has no list.
TCfgObject::TList* TCfgObject::FindList(int entryIndex)
{
    for (int l = 0; l < mListCount && l < static_cast<int>(mLists.size()); ++l)
        if (mListIdx[l] == entryIndex)
            return &mLists[l];
    return nullptr;
}

const TCfgObject::TList* TCfgObject::FindList(int entryIndex) const
{
    // Casting const away is harmless because the other overload only searches.
    return const_cast<TCfgObject*>(this)->FindList(entryIndex);
}

bool TCfgObject::SetList(int entryIndex, const TList& items)
{
    TList* list = FindList(entryIndex);
    if (!list)
        return false;
    *list = items;
    return true;
}

void TCfgObject::ParseStream(std::istream& in, TValueMap& values, TPositionMap& positions, TPositionMap* lines)
{
    TSettingsParse parse(values, positions, lines, nullptr);
    std::string phys;
    // As many physical lines as the line reader gives: a final line feed adds an empty line.
    bool lastEndedWithLineFeed = true;
    while (std::getline(in, phys)) {
        lastEndedWithLineFeed = !in.eof();
        parse.Line(phys);
    }
    // The added empty line also completes a pending continuation: "A = 1\" with a line feed behind
    // it still sets A to "1", but without the line feed the setting is lost.
    if (lastEndedWithLineFeed)
        parse.Line(std::string());
    // A logical line still continued when the stream ends is dropped.
}

void TCfgObject::ParseText(const std::string& text, TValueMap& values, TPositionMap& positions,
                           TPositionMap* lines, const std::set<std::string>* only)
{
    TSettingsParse parse(values, positions, lines, only);
    // The lines between line feeds, the one after the last included (as ParseStream reads them).
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find('\n', from);
        parse.Line(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
}

// Overwrites each entry, so a key absent from values leaves an empty text and key order -1, not
// the earlier value. On a bad list count it returns false with the entries and the preceding lists
// already changed.
bool TCfgObject::ApplySettings(const TValueMap& values, const TPositionMap& positions)
{
    for (int i = 0; i < mEntryCount; ++i) {
        const auto v = values.find(mNames[i]);
        mValues[i] = (v != values.end() && !v->second.empty()) ? v->second : std::string();
        const auto p = positions.find(mNames[i]);
        mKeyOrder[i] = (p != positions.end()) ? p->second : -1;
    }
    try {
        for (int l = 0; l < mListCount; ++l) {
            const std::string& name = mNames.at(static_cast<std::size_t>(mListIdx[l]));
            // Without a count key the list becomes empty, whatever item keys there are.
            int count = 0;
            const auto c = values.find("NUM_" + name);
            if (c != values.end()) {
                count = strToInt(c->second);
                // Checked before the list is sized, so a wrong count cannot ask for a huge
                // allocation. It throws the text as a std::string, as strToInt does, so one
                // handler serves both.
                if (count < 0 || count > MAX_LIST_ITEMS)
                    throw c->second;
            }
            TList& list = mLists.at(static_cast<std::size_t>(l));
            list.assign(static_cast<std::size_t>(count), std::string());
            // Items missing from the file stay empty: NUM_PORT = 2 with only PORT_1 = b gives ""
            // and "b". Surplus items are ignored.
            for (int i = 0; i < count; ++i) {
                const auto item = values.find(name + "_" + toText(i));
                if (item != values.end())
                    list[static_cast<std::size_t>(i)] = item->second;
            }
        }
    } catch (const std::string& text) {
        std::cerr << text;
        return false;
    } catch (const std::exception& e) {
        std::cerr << e.what();
        return false;
    }
    return true;
}

bool TCfgObject::WriteSettings(std::ostream& out, std::set<std::string>& written)
{
    try {
        for (int i = 0; i < mEntryCount; ++i) {
            // List entries are left to the loop below, which writes them as a count and items.
            if (IsListEntry(i) || written.count(mNames[i]))
                continue;
            out << "# " << OneLine(mNames[i]) << " : " << OneLine(mDescriptions[i]) << '\n'
                << OneLine(mNames[i]) << " = " << OneLine(mValues[i]) << '\n'
                << '\n';
            written.insert(mNames[i]);
        }
        for (int l = 0; l < mListCount; ++l) {
            const std::size_t idx = static_cast<std::size_t>(mListIdx[l]);
            const std::string name = OneLine(mNames.at(idx));
            const TList& list = mLists.at(static_cast<std::size_t>(l));
            // A list PORT of "a" and "b" becomes NUM_PORT = 2, PORT_0 = a and PORT_1 = b, the keys
            // ApplySettings looks for.
            out << "# " << OneLine(mDescriptions.at(idx)) << '\n'
                << "NUM_" << name << " = " << toText(list.size()) << '\n';
            for (std::size_t i = 0; i < list.size(); ++i)
                out << name << "_" << toText(i) << " = " << OneLine(list[i]) << '\n';
            out << '\n';
            // Keeps a plain entry of the same name in an object written later from repeating the
            // count key.
            written.insert("NUM_" + mNames.at(idx));
        }
    } catch (const std::exception& e) {
        std::cerr << e.what();
        return false;
    }
    return true;
}

// Each line begins with "#", so the parser drops the banner when the file is read back.
std::string TCfgObject::Banner()
{
    const std::string rule(74, '#');
    return Pad(rule) + "\n" + Pad("# Orvane's Config file") + "\n" +
           Pad("# Lines started with '#' or '!' are comment lines;") + "\n" +
           Pad("# '#' started comments can also be put at the end of the line;") + "\n" +
           Pad(rule) + "\n";
}

// Objects are marked as seen when queued, so a shared child is visited once and a cycle ends. The
// pointers are used after their parent's visit, so a visit must not destroy objects still queued.
void TCfgObject::VisitBreadthFirst(const std::function<void(TCfgObject*)>& visit)
{
    std::unordered_set<TCfgObject*> seen;
    std::deque<TCfgObject*> queue{this};
    seen.insert(this);
    while (!queue.empty()) {
        TCfgObject* obj = queue.front();
        queue.pop_front();
        visit(obj);
        std::vector<TCfgObject*> children;
        // Asked for after the visit, so the walk follows the children the object has once its
        // settings are applied.
        obj->GetChildren(children);
        // Siblings are queued in the reverse of the order GetChildren gives them; null children
        // are skipped.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            if (*it && seen.insert(*it).second)
                queue.push_back(*it);
    }
}

void TCfgObject::KeepFileNames(bool keep)
{
    // Relaxed order is enough because the flag guards no other data.
    gKeepFileNames.store(keep, std::memory_order_relaxed);
}

bool TCfgObject::KeepsFileNames()
{
    return gKeepFileNames.load(std::memory_order_relaxed);
}

bool TCfgObject::Load(const std::string& path)
{
    // Set before the read, so the name is remembered even when the file cannot be read.
    mFileName = KeepsFileNames() ? path : std::string();
    std::string text;
    if (!gReadInputText(path, text))
        return false;
    std::istringstream in(text);
    TValueMap values;
    TPositionMap positions;
    ParseStream(in, values, positions);
    return LoadSettings(values, positions, path);
}

bool TCfgObject::LoadSettings(const TValueMap& values, const TPositionMap& positions, const std::string& path)
{
    const std::string remembered = KeepsFileNames() ? path : std::string();
    bool result = true;
    VisitBreadthFirst([&](TCfgObject* obj) {
        obj->mFileName = remembered;
        obj->ApplySettings(values, positions);
        // Validate stands first in the expression, so it runs on each object even after another
        // has failed.
        result = obj->Validate() && result;
    });
    return result;
}

// The target is truncated on opening, so a failure later on does not bring its old content back.
// The new name is remembered by this object only, not by its children.
bool TCfgObject::Save(const std::string& path)
{
    if (KeepsFileNames())
        mFileName = path;
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out.is_open())
        return false;
    out.imbue(std::locale::classic());
    std::vector<TCfgObject*> order;
    VisitBreadthFirst([&order](TCfgObject* obj) { order.push_back(obj); });
    out << Banner() << '\n';
    std::set<std::string> written;
    bool result = true;
    // Reverse order puts the objects farthest from this one first and this one last. When several
    // share a plain entry name, the one visited last supplies the value written. WriteSettings
    // stands before result so that a failure does not stop the rest.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        result = (*it)->WriteSettings(out, written) && result;
    // Closing flushes what is still buffered, so the check that follows also catches a write that
    // fails only then.
    out.close();
    return result && !out.fail();
}

}  // namespace ORV
