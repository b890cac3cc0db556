// The file a configuration object was loaded from or saved to: remembered in the full build, not
// in the older AMI-only build.
#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "foundation/TCfgObject.h"
#include "variants/OlderBuild.h"

namespace {

using namespace ORV;

class TOne : public TCfgObject {
public:
    TOne() : TCfgObject(1, 0, nullptr) { DefineEntry(0, "KEY", "one key"); }
    bool Validate() override { return true; }
};

TEST(OlderCfgObject, RemembersNoFile)
{
    orvtest::TempDir dir;
    const std::string path = dir.File("one.cfg");
    TOne saved;
    saved.SetValue("KEY", "7");
    ASSERT_TRUE(saved.Save(path));
    TOne loaded;
    ASSERT_TRUE(loaded.Load(path));
    // The settings travel either way.
    EXPECT_EQ(loaded.GetValue("KEY"), "7");
    const std::string remembered = OLDER_BUILD ? "" : path;
    EXPECT_EQ(saved.FileName(), remembered);
    EXPECT_EQ(loaded.FileName(), remembered);
}

}  // namespace

// Both forms in every build, as the value handed down says: the forgetting form leaves the name
// an object kept before at Save and clears it at Load.
TEST(OlderCfgObject, EitherFormAsHandedDown)
{
    struct TRestore {
        const bool keep = TCfgObject::KeepsFileNames();
        ~TRestore() { TCfgObject::KeepFileNames(keep); }
    } restore;
    EXPECT_EQ(restore.keep, !OLDER_BUILD);
    orvtest::TempDir dir;
    const std::string first = dir.File("first.cfg"), second = dir.File("second.cfg");
    const struct {
        bool keep;
        std::string afterSave, afterLoad;
    } cases[] = {{true, second, second}, {false, first, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keep ? "keeping" : "forgetting");
        TOne one;
        TCfgObject::KeepFileNames(true);
        ASSERT_TRUE(one.Save(first));
        TCfgObject::KeepFileNames(c.keep);
        ASSERT_TRUE(one.Save(second));
        EXPECT_EQ(one.FileName(), c.afterSave);
        ASSERT_TRUE(one.Load(second));
        EXPECT_EQ(one.FileName(), c.afterLoad);
    }
}
