#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/owned_fd.h"

namespace velmora::bridge {

using Bytes = std::vector<std::uint8_t>;
using json = nlohmann::json;

struct Reply {
  enum class Kind { Json, Text, Bytes, Error, Stream } kind = Kind::Json;
  json value;
  std::string text;  // Text and Error
  Bytes bytes;
  OwnedFd stream;  // Stream: bytes read from here until its writer closes it
};

// An argument that is missing or of the wrong type.
class InvalidArgs : public std::runtime_error {
 public:
  InvalidArgs(std::string arg, std::string reason)
      : std::runtime_error(reason), arg(std::move(arg)), reason(std::move(reason)) {}
  std::string arg, reason;
};

// One command call from the page. Settles once, from any thread; a call dropped unsettled
// rejects, so the page's promise never hangs.
class Call {
 public:
  using Sink = std::function<void(Reply)>;
  Call(std::string command, json args, std::optional<Bytes> raw, std::vector<std::pair<std::string, std::string>> headers,
       Sink sink);
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  const std::string& command() const { return command_; }
  const json& args() const { return args_; }
  bool hasRawBody() const { return raw_.has_value(); }
  Bytes takeRawBody() { return raw_ ? std::move(*raw_) : Bytes{}; }
  std::optional<std::string> header(std::string_view lowerName) const;

  // A required argument of type T; throws InvalidArgs when missing or mistyped.
  template <class T>
  T arg(const char* name) const {
    auto it = args_.find(name);
    if (it == args_.end() || it->is_null()) throw InvalidArgs(name, std::string("missing required key ") + name);
    try {
      return it->get<T>();
    } catch (const json::exception& e) {
      throw InvalidArgs(name, typeError<T>(*it));
    }
  }
  // An optional argument; null and absent read as nullopt, a wrong type throws InvalidArgs.
  template <class T>
  std::optional<T> optArg(const char* name) const {
    auto it = args_.find(name);
    if (it == args_.end() || it->is_null()) return std::nullopt;
    try {
      return it->get<T>();
    } catch (const json::exception&) {
      throw InvalidArgs(name, typeError<T>(*it));
    }
  }

  void resolve(json value);
  void resolveText(std::string text);
  void resolveBytes(Bytes bytes);
  // Answers with bytes that follow as they are written to the other end of `stream`.
  void resolveStream(OwnedFd stream);
  void reject(std::string text);
  bool settled() const { return settled_.load(); }

 private:
  template <class T>
  static std::string typeError(const json& v) {
    return std::string("invalid type: ") + v.type_name() + ", expected " + expectedName<T>();
  }
  template <class T>
  static const char* expectedName() {
    if constexpr (std::is_same_v<T, std::string>) return "a string";
    else if constexpr (std::is_same_v<T, bool>) return "a boolean";
    else if constexpr (std::is_integral_v<T>) return "an integer";
    else if constexpr (std::is_floating_point_v<T>) return "a number";
    else return "a value of another type";
  }
  void settle(Reply reply);

  std::string command_;
  json args_;
  std::optional<Bytes> raw_;
  std::vector<std::pair<std::string, std::string>> headers_;
  Sink sink_;
  std::atomic<bool> settled_{false};
};
using CallPtr = std::shared_ptr<Call>;

std::string invalidArgsText(const std::string& command, const InvalidArgs& e);

}  // namespace velmora::bridge
