#include "common/trace.h"

namespace common {
namespace {
// Each thread has a chain of its own; the error handler prints the one of
// the thread that failed.
thread_local TraceFrame* g_head = nullptr;
}  // namespace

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
