// Once GetWave has seen blocks of a size, blocks of that size allocate nothing: for the chains of
// ChainCases.h through the exports, blocks of the sizes hosts use, counted by the program's own
// malloc family (which operator new, FFTW's buffers and the C library's allocations reach).
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "ChainCases.h"
#include "ami/exports/AMIExports.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace {

// Allocations while counting, in any thread.
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

inline void Count()
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size)
{
    Count();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    Count();
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size)
{
    Count();
    return __libc_realloc(p, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** p, std::size_t alignment, std::size_t size)
{
    Count();
    *p = __libc_memalign(alignment, size);
    return *p ? 0 : 12;  // ENOMEM
}

void free(void* p)
{
    __libc_free(p);
}

}  // extern "C"

namespace {

// One round of blocks: a host's usual size, its last shorter block, and the sizes others use.
const int kRound[] = {65536, 1000, 8192, 7, 1, 4096, 65536, 333};

TEST(BlockAllocation, BlocksOfSizesSeenAllocateNothing)
{
    int total = 0;
    for (int n : kRound)
        total += n;
    std::map<std::string, std::vector<double>> waves;
    for (const orvtest::TChainCase& chain : orvtest::ChainCases()) {
        SCOPED_TRACE(chain.id);
        const double dt = orvtest::kChainUI / chain.ratio.Value();
        const std::string waveKey =
            std::to_string(chain.wave) + "/" + std::to_string(chain.ratio.num);
        if (!waves.count(waveKey))
            waves[waveKey] = orvtest::ChainWave(chain.wave, chain.ratio, total);
        const std::vector<double>& input = waves[waveKey];
        std::vector<double> impulse(256, 0.0);
        impulse[0] = 1.0 / dt;
        std::string params = chain.params;
        void* handle = nullptr;
        char* out = nullptr;
        char* msg = nullptr;
        ASSERT_EQ(AMI_Init(impulse.data(), long(impulse.size()), 0, dt, orvtest::kChainUI,
                           &params[0], &out, &handle, &msg),
                  1);
        std::vector<double> wave, clocks(65536 + 1);
        for (int round = 0; round < 2; ++round) {
            wave = input;
            int at = 0;
            for (int n : kRound) {
                // The first round sees every size; the second may allocate nothing.
                gAllocations = 0;
                gCounting = round == 1;
                const long result =
                    AMI_GetWave(wave.data() + at, n, clocks.data(), &out, handle);
                gCounting = false;
                EXPECT_EQ(result, 1);
                EXPECT_EQ(gAllocations.load(), 0) << "a block of " << n << " samples";
                at += n;
            }
        }
        EXPECT_EQ(AMI_Close(handle), 1);
    }
}

}  // namespace
