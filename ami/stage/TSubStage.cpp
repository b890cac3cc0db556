#include "ami/stage/TSubStage.h"

#include <climits>
#include <cmath>

#include "ami/model/TAMIModel.h"
#include "ami/param/TAMIParam.h"
#include "foundation/FileUtil.h"
#include "foundation/StrUtil.h"
#include "foundation/TException.h"
#include "foundation/os/OsFile.h"

namespace ORV {

int FindName(const std::string& text, const char* const* names, int count)
{
    if (!names)
        return -1;
    std::string upper = text;
    strToUpper(upper);
    for (int i = 0; i < count; ++i)
        if (names[i] && upper == names[i])
            return i;
    return -1;
}

std::string TSubStage::LastItem(const std::string& text)
{
    return gLastField(text, ",", true);
}

void TSubStage::DefineKeysFrom(TAMIParam& tree, const char* const* keys,
                               const char* const* descriptions, int count, TValueReduce reduce,
                               const std::string& absent)
{
    std::vector<TStageKey> table;
    for (int i = 0; i < count; ++i)
        table.push_back(TStageKey{keys[i], descriptions[i]});
    DefineKeysFrom(tree, table.data(), count, reduce, absent);
}

void TSubStage::DefineKeysFrom(TAMIParam& tree, const TStageKey* keys, int count,
                               TValueReduce reduce, const std::string& absent)
{
    for (int i = 0; i < count; ++i) {
        std::string value;
        if (!tree.FindText(keys[i].name, value))
            value = absent;
        else if (reduce)
            value = reduce(value);
        DefineEntry(i, keys[i].name, keys[i].description, value);
    }
}

void TSubStage::DefineKeysKeeping(TAMIParam& tree, const TStageKey* keys, int count)
{
    for (int i = 0; i < count; ++i) {
        const std::string kept = Value(i);
        DefineEntry(i, keys[i].name, keys[i].description, kept);
        std::string text;
        if (tree.FindText(keys[i].name, text))
            SetValueAt(i, text);
    }
}

// The model holds its sample interval and bit time as text with six significant digits, so each
// carries a relative rounding error of up to 5e-6 and their ratio up to 1e-5.
int gRatioToCount(double ratio)
{
    if (!std::isfinite(ratio))
        return 0;
    const double nearest = std::nearbyint(ratio);
    const double value =
        std::fabs(ratio - nearest) <= 1e-5 * std::fabs(ratio) ? nearest : std::trunc(ratio);
    if (value > double(INT_MAX) || value < double(INT_MIN))
        return 0;
    return int(value);
}

TSubStage::TSubStage(const std::string& stageName, int entryCount, TAMIModel* owner,
                     int listCount, const int* listIdx)
    : TLnkStage(entryCount, listCount, listIdx), mOwner(owner), mStageName(stageName)
{
}

TSubStage::~TSubStage() = default;

namespace {

const TAMIModel& OwnerOf(const TSubStage& stage)
{
    if (!stage.Owner())
        ORV_THROW("Stage has no owner model.");
    return *stage.Owner();
}

}  // namespace

namespace {

template <class Read>
auto ReadSetting(const TSubStage& stage, int entry, Read read) -> decltype(read(std::string()))
{
    const std::string& text = stage.Value(entry);
    try {
        return read(text);
    } catch (const std::string&) {
        if (text.find_first_not_of(" \t\r\n") == std::string::npos)
            throw stage.StageName() + ": " + stage.Name(entry) + " is absent";
        throw stage.StageName() + ": " + stage.Name(entry) + " \"" + text + "\" is not a number";
    }
}

}  // namespace

double TSubStage::NumberSetting(int entry) const
{
    return ReadSetting(*this, entry, [](const std::string& t) { return strToDouble(t); });
}

int TSubStage::IntegerSetting(int entry) const
{
    return ReadSetting(*this, entry, [](const std::string& t) { return strToInt(t); });
}

double TSubStage::SampleInterval() const
{
    return strToDouble(OwnerOf(*this).Value(TAMIModel::ENTRY_SAMP_INT));
}

double TSubStage::BitTime() const
{
    return strToDouble(OwnerOf(*this).Value(TAMIModel::ENTRY_BIT_TIME));
}

int TSubStage::SamplesPerUI() const
{
    return gRatioToCount(BitTime() / SampleInterval());
}

int TSubStage::SamplesToUIs(int count) const
{
    return gRatioToCount(SampleInterval() * double(count) / BitTime());
}

int TSubStage::ModulationType() const
{
    return OwnerOf(*this).ModulationIndex();
}

void TSubStage::CurrentSettings(std::vector<std::string>& texts) const
{
    texts.clear();
    for (int i = 0; i < EntryCount(); ++i)
        texts.push_back(Value(i));
    if (mOwner)
        for (int entry : {TAMIModel::ENTRY_SAMP_INT, TAMIModel::ENTRY_BIT_TIME,
                          TAMIModel::ENTRY_MOD_TYPE})
            texts.push_back(mOwner->Value(entry));
}

bool TSubStage::SameSettings() const
{
    if (!mHaveParsed)
        return false;
    const std::size_t owned = mOwner ? 3 : 0;
    if (mParsedSettings.size() != std::size_t(EntryCount()) + owned)
        return false;
    for (int i = 0; i < EntryCount(); ++i)
        if (Value(i) != mParsedSettings[std::size_t(i)])
            return false;
    if (mOwner) {
        const std::string* owner = &mParsedSettings[std::size_t(EntryCount())];
        if (mOwner->Value(TAMIModel::ENTRY_SAMP_INT) != owner[0] ||
            mOwner->Value(TAMIModel::ENTRY_BIT_TIME) != owner[1] ||
            mOwner->Value(TAMIModel::ENTRY_MOD_TYPE) != owner[2])
            return false;
    }
    return true;
}

void TSubStage::KeepSettings()
{
    CurrentSettings(mParsedSettings);
    mHaveParsed = true;
}

void TSubStage::ForgetSettings()
{
    mHaveParsed = false;
}

std::string TSubStage::FileStamp(const std::string& path)
{
    int64_t mtime = 0;
    if (path.empty() || !os::ModTimeNs(path, mtime))
        return std::string();
    return path + "|" + std::to_string(gFileSize(path)) + "|" + std::to_string(mtime);
}

}  // namespace ORV
