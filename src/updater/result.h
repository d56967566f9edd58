/*
 * Returns either a value or a failure text, to be told apart with ok() before reading. The general
 * form keeps both in one variant; the void form, used as Status, needs a flag and a text.
 */
#pragma once
#include <string>
#include <utility>
#include <variant>

namespace velmora::updater {

// A value or the plain-text failure that the page is shown as it is.
template <class T>
class Result {
 public:
  // Chosen by index, not by type, so that T may itself be std::string.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  static Result fail(std::string message) { return Result(std::in_place_index<1>, std::move(message)); }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Throws std::bad_variant_access on a failed result, as error() does on a successful one.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const std::string& error() const { return std::get<1>(v_); }

 private:
  template <size_t I, class U>
  Result(std::in_place_index_t<I> i, U&& u) : v_(i, std::forward<U>(u)) {}
  std::variant<T, std::string> v_;
};

template <>
class Result<void> {
 public:
  // A default-constructed Status means success.
  Result() = default;
  static Result fail(std::string message) {
    Result r;
    r.ok_ = false;
    r.error_ = std::move(message);
    return r;
  }
  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = true;
  std::string error_;
};

using Status = Result<void>;

}  // namespace velmora::updater
