// A named parameter table with values held as text, optional list entries, and the KEY = VALUE
// configuration file format (Load/Save).
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/TObject.h"

namespace ORV {

class TCfgObject : public TObject {
public:
    enum { CLASS_ID = 9 };
    typedef std::map<std::string, std::string> TValueMap;
    typedef std::map<std::string, int> TPositionMap;
    typedef std::vector<std::string> TList;

    // No entries.
    TCfgObject();
    // entryCount empty entries; listCount empty lists, one per index in listIdx (not owned; must
    // hold listCount entry indices and outlive the object).
    TCfgObject(int entryCount, int listCount, const int* listIdx);
    ~TCfgObject() override;

    int ClassId() const override;
    bool IsA(int id) const override;

    // Reads the file and applies it to this object and its children (breadth-first); false when
    // the file does not open or any Validate answers false. Load and Save keep the file's name
    // (FileName) when KeepsFileNames(); else Load clears it.
    virtual bool Load(const std::string& path);
    // What Load does with the settings it parsed from the file at path: applies them to this
    // object and its children (breadth-first), each keeping the file's name as Load keeps it, and
    // asks each to Validate; false when any answers false.
    bool LoadSettings(const TValueMap& values, const TPositionMap& positions, const std::string& path);
    // Writes banner and settings of this object and its children; false when the file does not
    // open or a WriteSettings fails.
    virtual bool Save(const std::string& path);
    // Called after settings were applied.
    virtual bool Validate() = 0;
    // Appends child objects; returns how many were appended (none here).
    virtual int GetChildren(std::vector<TCfgObject*>& children);

    // Reads the settings of a configuration stream; the first occurrence of a key wins. lines
    // (when given) receives the line (from 1) where each key's setting begins.
    static void ParseStream(std::istream& in, TValueMap& values, TPositionMap& positions,
                            TPositionMap* lines = nullptr);
    // The same on text, without copying it; only (when given) names the keys to keep.
    static void ParseText(const std::string& text, TValueMap& values, TPositionMap& positions,
                          TPositionMap* lines = nullptr, const std::set<std::string>* only = nullptr);
    // Sets every entry and list from the maps (absent or empty keys give empty values).
    bool ApplySettings(const TValueMap& values, const TPositionMap& positions);
    // Writes entries not yet in written, then every list.
    bool WriteSettings(std::ostream& out, std::set<std::string>& written);
    // Sets the value of the first entry whose name equals name ignoring case; false when none.
    bool SetValue(const std::string& name, const std::string& value);
    // The list of the entry index, or null.
    TList* FindList(int entryIndex);
    const TList* FindList(int entryIndex) const;
    // Replaces the list of an entry index with a copy of items; false when it is not a list entry.
    bool SetList(int entryIndex, const TList& items);
    // Re-sizes the entry arrays to the entry count and creates the lists anew.
    void ResetEntries();

    // The banner Save writes (five lines of 77 characters, each with its line end).
    static std::string Banner();

    // Whether Load and Save keep the file's name, for every object of the library: true unless
    // the build hands down false as the library loads (variants/foundation/OlderCfgObjects.cpp),
    // before any object is loaded or saved.
    static void KeepFileNames(bool keep);
    static bool KeepsFileNames();

    // Accessors.
    int EntryCount() const { return mEntryCount; }
    int ListCount() const { return mListCount; }
    const std::string& Name(int i) const { return mNames.at(i); }
    const std::string& Description(int i) const { return mDescriptions.at(i); }
    const std::string& Value(int i) const { return mValues.at(i); }
    int KeyOrder(int i) const { return mKeyOrder.at(i); }
    const std::string& FileName() const { return mFileName; }
    // Index of the first entry whose name equals name ignoring case, or -1.
    int FindEntry(const std::string& name) const;
    // Value of that entry, or the empty text.
    std::string GetValue(const std::string& name) const;
    bool IsListEntry(int i) const;

    // Sets name (stored upper-cased), description and value of entry i.
    void DefineEntry(int i, const std::string& name, const std::string& description,
                     const std::string& value = std::string());
    void SetValueAt(int i, const std::string& value) { mValues.at(i) = value; }

protected:
    int mEntryCount = 0;
    int mListCount = 0;
    const int* mListIdx = nullptr;
    std::vector<TList> mLists;
    std::vector<std::string> mDescriptions;
    std::vector<std::string> mNames;
    std::vector<std::string> mValues;
    std::vector<int> mKeyOrder;
    std::string mFileName;

private:
    // Calls visit on this object and then on every child below it, level by level, each object
    // once; an object's children are asked for after visit has run on it.
    void VisitBreadthFirst(const std::function<void(TCfgObject*)>& visit);
};

}  // namespace ORV
