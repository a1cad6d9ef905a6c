// The page cache's replacement: interior pages are kept while they fill at
// most half the cache, so a walk over many leaves leaves the upper levels of
// the trees in memory.
#include <gtest/gtest.h>

#include "common/testutil.h"
#include "isam/PageCache.h"
#include "isam/isam.h"
#include "platform/file.h"

namespace isam {
namespace {

class CacheTest : public ::testing::Test {
  protected:
    void SetUp() override {
        file_.path = "pages.bin";
        file_.handle = platform::openFile(file_.path, platform::Access::ReadWrite,
                                          platform::Disposition::CreateAlways);
        ASSERT_NE(file_.handle, platform::kInvalidHandle);
        file_.cacheId = 1;
    }
    void TearDown() override { platform::closeFile(file_.handle); }

    void pinPage(uint32_t pageNo, bool interior) {
        PageRef ref;
        ASSERT_EQ(cache_.pin(file_, pageNo, false, &ref), kOk);
        if (interior) ref.markInterior();
    }
    bool cached(uint32_t pageNo) {
        PageRef ref;
        return cache_.pinCached(file_, pageNo, &ref);
    }

    testutil::ScratchDir dir_;
    PagedFile file_;
    PageCache cache_{8};
};

TEST_F(CacheTest, InteriorPagesOutliveAWalkOverManyLeaves) {
    for (uint32_t p = 0; p < 4; ++p) pinPage(p, true);
    for (uint32_t p = 100; p < 200; ++p) pinPage(p, false);
    for (uint32_t p = 0; p < 4; ++p) EXPECT_TRUE(cached(p)) << p;
    EXPECT_TRUE(cached(199));
    EXPECT_FALSE(cached(100));
}

TEST_F(CacheTest, InteriorPagesBeyondHalfTheCacheGoOldestFirst) {
    for (uint32_t p = 0; p < 6; ++p) pinPage(p, true);
    for (uint32_t p = 100; p < 120; ++p) pinPage(p, false);
    // Six interior pages in eight frames: the two oldest gave way.
    EXPECT_FALSE(cached(0));
    EXPECT_FALSE(cached(1));
    for (uint32_t p = 2; p < 6; ++p) EXPECT_TRUE(cached(p)) << p;
}

TEST_F(CacheTest, PinnedPagesAreNeverEvicted) {
    PageRef held[8];
    for (uint32_t p = 0; p < 8; ++p) ASSERT_EQ(cache_.pin(file_, p, false, &held[p]), kOk);
    PageRef extra;
    EXPECT_NE(cache_.pin(file_, 8, false, &extra), kOk);
    held[3].release();
    EXPECT_EQ(cache_.pin(file_, 8, false, &extra), kOk);
    EXPECT_FALSE(cached(3));
}

// Marks say that bytes of a page were checked; they must never outlive the
// page's stay in the cache, nor survive a write over the bytes they cover.
TEST_F(CacheTest, MarksLastWhileThePageStaysUnchanged) {
    auto marked = [&](uint32_t pageNo, size_t at) {
        PageRef ref;
        return cache_.pinCached(file_, pageNo, &ref) && ref.checked(at);
    };
    {
        PageRef ref;
        ASSERT_EQ(cache_.pin(file_, 1, false, &ref), kOk);
        for (size_t at : {0, 63, 64, 100, 200, 4095}) ref.setChecked(at);
        ref.clearChecked(64, 101);  // a write over bytes 64..100
    }
    EXPECT_TRUE(marked(1, 0));
    EXPECT_TRUE(marked(1, 63));
    EXPECT_FALSE(marked(1, 64));
    EXPECT_FALSE(marked(1, 100));
    EXPECT_TRUE(marked(1, 200));
    EXPECT_TRUE(marked(1, 4095));
    {
        PageRef ref;
        ASSERT_EQ(cache_.pin(file_, 1, true, &ref), kOk);  // made fresh
    }
    EXPECT_FALSE(marked(1, 0));
    {
        PageRef ref;
        ASSERT_EQ(cache_.pin(file_, 2, false, &ref), kOk);
        ref.setChecked(8);
    }
    // Page 2 leaves; whichever page takes its frame starts without marks.
    for (uint32_t p = 100; p < 120; ++p) pinPage(p, false);
    for (uint32_t p = 100; p < 120; ++p) EXPECT_FALSE(marked(p, 8)) << p;
    PageRef again;
    ASSERT_EQ(cache_.pin(file_, 2, false, &again), kOk);
    EXPECT_FALSE(again.checked(8));
}

}  // namespace
}  // namespace isam
