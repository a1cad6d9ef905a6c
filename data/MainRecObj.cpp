/*
 * Holds a record as a zero-filled byte buffer sized from its layout's record length, or from a
 * given length for a bare buffer without a layout.
 */
#include "data/MainRecObj.h"

#include <algorithm>

namespace data {

MainRecObj::MainRecObj(const FileDefObject& def) : def_(&def), buf_(def.recordLength(), 0) {}

MainRecObj::MainRecObj(uint32_t length) : buf_(length, 0) {}

MainRecObj::~MainRecObj() = default;

MainRecObj& MainRecObj::operator=(const MainRecObj& other) {
    if (this != &other) {
        // Layouts are compared by address: two bare buffers (null layout) match each other, but a
        // bare buffer never matches a laid-out record.
        if (other.def_ != def_) layoutError("record assigned from a record of another file type");
        buf_ = other.buf_;
    }
    return *this;
}

bool MainRecObj::isDeleted() const {
    return !buf_.empty() && buf_[0] == '*';
}

void MainRecObj::initializeRecord() {
    std::fill(buf_.begin(), buf_.end(), 0);
}

}  // namespace data
