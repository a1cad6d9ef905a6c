// Ctrl-C, a termination request or a hang-up during an m7data command that
// writes: the command stops at its next safe point (a row read or written,
// a file repaired) by throwing Interrupted, whose unwinding removes the
// temporaries; main then removes the files the command made.
#pragma once

#include <string>

#include "tools/InputError.h"

namespace tools {

class Interrupted : public InputError {
  public:
    explicit Interrupted(const std::string& message) : InputError(message) {}
};

// From here on interrupts only set a flag that stopIfInterrupted reads.
void catchInterrupts();
// Throws Interrupted when an interrupt has come.
void stopIfInterrupted();

// A file the command made where there was none: removed when it is
// interrupted.
void noteCreatedFile(const std::string& path);
// Removes them; returns how many there were.
size_t removeCreatedFiles();

}  // namespace tools
