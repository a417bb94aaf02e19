#pragma once
#include <optional>
#include <string>
#include <utility>

// A value or one error text: the shape of every host operation's answer.
template <typename T>
class Outcome {
 public:
  Outcome(T value) : value_(std::move(value)) {}
  static Outcome failure(std::string error) { return Outcome(std::move(error), 0); }

  bool ok() const { return !error_.has_value(); }
  const std::string& error() const { return *error_; }
  T& value() { return *value_; }
  const T& value() const { return *value_; }

 private:
  Outcome(std::string error, int) : error_(std::move(error)) {}
  std::optional<T> value_;
  std::optional<std::string> error_;
};

// What an operation without a value answers: its error text when it failed,
// nothing when it succeeded, so `if (auto failure = operation())` reads right.
using Failure = std::optional<std::string>;
