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
