// The system's own wording for an error number of lastError(), for messages
// that tell the user why an operation failed ("Permission denied").
#pragma once

#include <string>

namespace platform {

std::string errorText(int code);

}  // namespace platform
