// The category codes an object's amount arrays hold, ascending, so that the
// passes visit only those categories and a reload clears only what was set.
// An array entry whose code is not listed is 0.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "rebuild/Category.h"

namespace rebuild {

class CategoryList {
  public:
    // Lists c (once; the list stays ascending).
    void add(int c) {
        if (present_[c]) return;
        present_[c] = true;
        const auto code = static_cast<CategoryCode>(c);
        codes_.insert(std::upper_bound(codes_.begin(), codes_.end(), code), code);
    }
    // Sets the listed entries of each array to 0 and empties the list; the
    // list keeps its storage for the next load.
    template <typename... Arrays>
    void clear(Arrays&... arrays) {
        for (CategoryCode c : codes_) {
            present_[c] = false;
            ((arrays[c] = 0.0), ...);
        }
        codes_.clear();
    }
    bool contains(int c) const { return present_[c]; }

    // The listed codes from first to last, inclusive, ascending.
    std::span<const CategoryCode> range(int first, int last) const {
        const auto lo = std::lower_bound(codes_.begin(), codes_.end(), first);
        const auto hi = std::upper_bound(lo, codes_.end(), last);
        return {lo, hi};
    }
    std::span<const CategoryCode> all() const { return codes_; }

  private:
    std::vector<CategoryCode> codes_;
    std::array<bool, kCategoryCount> present_{};
};

}  // namespace rebuild
