// The trace chain: every operation pushes a frame with its label on entry and
// pops it on every way out (returns and exceptions alike). The error handler
// prints the chain as the traceback of a failure.
#pragma once

namespace common {

class TraceFrame {
  public:
    explicit TraceFrame(const char* label) noexcept;
    ~TraceFrame();
    TraceFrame(const TraceFrame&) = delete;
    TraceFrame& operator=(const TraceFrame&) = delete;

    const char* label() const { return label_; }
    const TraceFrame* previous() const { return prev_; }

  private:
    const char* label_;
    TraceFrame* prev_;
};

// The most recent frame of the calling thread, or null when its chain is empty.
const TraceFrame* traceHead();

}  // namespace common

#define MK_TRACE_CAT2(a, b) a##b
#define MK_TRACE_CAT(a, b) MK_TRACE_CAT2(a, b)
// Pushes a frame for the rest of the enclosing scope.
#define MK_TRACE(label) ::common::TraceFrame MK_TRACE_CAT(mkTraceFrame_, __LINE__)(label)
