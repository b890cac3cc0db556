// Runs one fuzz target's entry on every file of its crash and seed folders, and on the empty
// input. A crash, a sanitizer report or a hang (the test's time limit) fails the case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
// The target's input folders (FuzzReplayDirs.cpp, compiled per target).
extern const char* const kFuzzCrashDir;
extern const char* const kFuzzSeedDir;

namespace {

struct TInput {
    std::string kind;  // "crash", "seed" or "empty"
    std::string path;  // empty for the empty input
};

void PrintTo(const TInput& input, std::ostream* out)
{
    *out << input.kind << (input.path.empty() ? "" : " ") << input.path;
}

std::vector<TInput> Inputs()
{
    std::vector<TInput> inputs{{"empty", ""}};
    const std::pair<const char*, const char*> folders[] = {{"crash", kFuzzCrashDir},
                                                           {"seed", kFuzzSeedDir}};
    for (const auto& folder : folders) {
        std::error_code ec;
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder.second, ec))
            if (entry.is_regular_file())
                files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        for (const std::string& f : files)
            inputs.push_back({folder.first, f});
    }
    return inputs;
}

std::string CaseName(const testing::TestParamInfo<TInput>& info)
{
    std::string name = info.param.kind;
    if (!info.param.path.empty())
        name += "_" + std::filesystem::path(info.param.path).filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name + "_" + std::to_string(info.index);
}

class FuzzReplay : public testing::TestWithParam<TInput> {
protected:
    static void SetUpTestSuite()
    {
        if (LLVMFuzzerInitialize) {
            int argc = 0;
            char** argv = nullptr;
            LLVMFuzzerInitialize(&argc, &argv);
        }
    }
};

TEST_P(FuzzReplay, RunsToTheEnd)
{
    std::string bytes;
    if (!GetParam().path.empty()) {
        std::ifstream in(GetParam().path, std::ios::binary);
        ASSERT_TRUE(in.is_open()) << GetParam().path;
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // 0 or -1 (an input the target keeps out of its corpus): both mean it ran to the end.
    const int result =
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(result == 0 || result == -1) << result;
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzReplay, testing::ValuesIn(Inputs()), CaseName);

}  // namespace
