// A fault in the input of m7data (a CSV file, a command-line argument, the
// state of a directory), reported to the user with where it was found.
#pragma once

#include <stdexcept>
#include <string>

namespace tools {

class InputError : public std::runtime_error {
  public:
    explicit InputError(const std::string& message) : std::runtime_error(message) {}
    // "FILE: line L: field F: message"; line 0 and an empty field are left out.
    InputError(const std::string& file, long line, const std::string& field,
               const std::string& message)
        : std::runtime_error(compose(file, line, field, message)),
          file_(file),
          line_(line),
          field_(field) {}

    const std::string& file() const { return file_; }
    long line() const { return line_; }
    const std::string& field() const { return field_; }

  private:
    static std::string compose(const std::string& file, long line, const std::string& field,
                               const std::string& message) {
        std::string s = file;
        if (line > 0) s += ": line " + std::to_string(line);
        if (!field.empty()) s += ": field " + field;
        return s + ": " + message;
    }

    std::string file_;
    long line_ = 0;
    std::string field_;
};

// A name m7data makes that is a symbolic link or a special file somebody
// else put there: refused (exit status 2), never followed.
class PlantedNameError : public InputError {
  public:
    explicit PlantedNameError(const std::string& message) : InputError(message) {}
};

}  // namespace tools
