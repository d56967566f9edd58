/*
 * Parses, orders and prints semantic versions. Parsing cuts the text from the right end inwards,
 * first build metadata, then pre-release, then the three core numbers, and gives nullopt at the
 * first part that breaks a rule. Ordering relies on what parsing guarantees, above all that
 * numeric pre-release identifiers have no leading zeros.
 */
#include "semver.h"

#include <charconv>

namespace velmora::config {
namespace {

bool isIdentChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::optional<unsigned long long> parseNumber(std::string_view s) {
  if (!allDigits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  unsigned long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A digit string beyond the range of unsigned long long makes from_chars report an error and is
  // refused rather than wrapped.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::vector<std::string>> parseIdents(std::string_view s, bool numericRule) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches an empty list, a trailing dot and "a..b" alike: the two dots leave an empty part
    // between them.
    if (part.empty()) return std::nullopt;
    for (char c : part)
      if (!isIdentChar(c)) return std::nullopt;
    if (numericRule && allDigits(part) && part.size() > 1 && part[0] == '0') return std::nullopt;
    out.emplace_back(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

}  // namespace

std::optional<SemVer> parseSemVer(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // Build metadata goes first because it may itself contain "-": "1.0.0+a-b" must give build
  // "a-b", not pre-release "b".
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    auto build = parseIdents(core.substr(plus + 1), false);
    if (!build) return std::nullopt;
    v.build = std::move(*build);
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    auto pre = parseIdents(core.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
    core = core.substr(0, dash);
  }
  size_t d1 = core.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  size_t d2 = core.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::nullopt;
  auto ma = parseNumber(core.substr(0, d1));
  auto mi = parseNumber(core.substr(d1 + 1, d2 - d1 - 1));
  auto pa = parseNumber(core.substr(d2 + 1));
  if (!ma || !mi || !pa) return std::nullopt;
  v.major = *ma;
  v.minor = *mi;
  v.patch = *pa;
  return v;
}

std::strong_ordering compareSemVer(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // The empty cases come before the loop, as the final size comparison would place 1.0.0 before
  // 1.0.0-rc.1.
  if (a.pre.empty() && b.pre.empty()) return std::strong_ordering::equal;
  if (a.pre.empty()) return std::strong_ordering::greater;
  if (b.pre.empty()) return std::strong_ordering::less;
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
    const auto& x = a.pre[i];
    const auto& y = b.pre[i];
    bool xn = allDigits(x), yn = allDigits(y);
    // Compared as text, so long identifiers cannot overflow: "2" against "11" is decided by size,
    // 1 < 2.
    if (xn && yn) {
      if (auto c = x.size() <=> y.size(); c != 0) return c;  // no leading zeros, so length orders
      if (auto c = x.compare(y) <=> 0; c != 0) return c;
    } else if (xn != yn) {
      return xn ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x.compare(y) <=> 0; c != 0) {
      return c;
    }
  }
  // All shared identifiers are equal, so the longer list sorts later: alpha before alpha.1.
  return a.pre.size() <=> b.pre.size();
}

std::string SemVer::toString() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (size_t i = 0; i < pre.size(); ++i) s += (i ? "." : "-") + pre[i];
  for (size_t i = 0; i < build.size(); ++i) s += (i ? "." : "+") + build[i];
  return s;
}

}  // namespace velmora::config
