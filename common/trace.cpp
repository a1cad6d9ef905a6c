#include "common/trace.h"

namespace common {
namespace {
TraceFrame* g_head = nullptr;
}

TraceFrame::TraceFrame(const char* label) noexcept : label_(label), prev_(g_head) {
    g_head = this;
}

TraceFrame::~TraceFrame() {
    g_head = prev_;
}

const TraceFrame* traceHead() {
    return g_head;
}

}  // namespace common
