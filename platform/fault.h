// Fault injection: makes the Nth call of a chosen file operation fail with a
// chosen error, so tests can prove that failures take the error path.
//
// Enabled by arm() in tests or, in builds with the MK_FAULT_INJECTION option,
// by the environment variable MKLDGDET_FAULT="op:n[:err]" (op one of open,
// read, write, flush, copy, move, remove; n counts calls from 1; err is the
// error number lastError() then reports, default 23).
// MKLDGDET_FAULT="space:BYTES" (or armFreeSpace()) makes every free-space
// query report BYTES instead, so tests can run out of room on any disk.
// MKLDGDET_FAULT="kill:n", "stop:n" or "interrupt:n" (or armAction()) counts
// every file operation of the kinds above together and, at the n-th, ends
// the process as a power cut would (SIGKILL), stops it until it is continued
// from outside (SIGSTOP), or delivers an interrupt as Ctrl-C would; the
// operation itself then goes ahead.
// Without any of these, every check is a single branch on a false flag.
#pragma once

#include <string>

namespace platform::fault {

enum class Op { Open, Read, Write, Flush, Copy, Move, Remove, Count };

enum class Action { Kill, Stop, Interrupt };

void arm(Op op, long nth, int error);
void armAction(Action action, long nth);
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
