// The system's own wording for an error number of lastError(), for messages
// that tell the user why an operation failed ("Permission denied").
#pragma once

#include <string>
#include <system_error>

namespace platform {

std::string errorText(int code);

// The same wording for an error the C++ library reports (std::filesystem):
// an errno value or a code of the system.
std::string errorText(const std::error_code& code);

}  // namespace platform
