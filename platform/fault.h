// Fault injection: makes the Nth call of a chosen file operation fail with a
// chosen error, so tests can prove that failures take the error path.
//
// Enabled by arm() in tests or, in builds with the MK_FAULT_INJECTION option,
// by the environment variable MKLDGDET_FAULT="op:n[:err]" (op one of open,
// read, write, flush, copy, move, remove; n counts calls from 1; err is the
// error number lastError() then reports, default 23).
// MKLDGDET_FAULT="space:BYTES" (or armFreeSpace()) makes every free-space
// query report BYTES instead, so tests can run out of room on any disk.
// Without either, every check is a single branch on a false flag.
#pragma once

#include <string>

namespace platform::fault {

enum class Op { Open, Read, Write, Flush, Copy, Move, Remove, Count };

void arm(Op op, long nth, int error);
void armFreeSpace(double bytes);
void disarm();
// True when the build reads MKLDGDET_FAULT (the MK_FAULT_INJECTION option).
bool environmentSeamBuiltIn();
// Reads MKLDGDET_FAULT once, when built in; called by the first check.
void loadFromEnvironment();
// True when this call of op must fail; then lastError() is already set.
bool shouldFail(Op op);
// True when the free space is injected; then *bytes holds it.
bool injectedFreeSpace(double* bytes);

}  // namespace platform::fault
