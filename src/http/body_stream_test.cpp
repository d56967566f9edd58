/*
 * Tests BodyStream from both sides on one thread: pushAll plays the page and records each answer,
 * and drain plays the transfer and collects the bytes. Every pushed byte is derived from its
 * offset, so comparing the drained bytes with counting shows that the order was restored. The
 * first test runs a table of chunk layouts, and the second follows held answers as the buffer goes
 * over and back under the window.
 */
#include "http/body_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using velmora::http::BodyStream;
using Bytes = std::vector<std::uint8_t>;

namespace {

struct Push {
  std::uint64_t offset;
  std::size_t size;
  bool last;
};

// Pushes each chunk (bytes = its offsets' low bits); the answers, read when asked, as text.
using Answers = std::vector<std::shared_ptr<std::string>>;
// The answers are shared with the callbacks, because a held push is answered only by a later push
// or read, after this function has returned. Until then its text stays "pending".
Answers pushAll(BodyStream& stream, const std::vector<Push>& pushes) {
  Answers out;
  for (const auto& p : pushes) {
    Bytes chunk(p.size);
    // The cast keeps the low 8 bits, so offset 256 gives 0 again; counting wraps the same way.
    for (std::size_t i = 0; i < p.size; ++i) chunk[i] = static_cast<std::uint8_t>(p.offset + i);
    auto answer = std::make_shared<std::string>("pending");
    stream.push(p.offset, std::move(chunk), p.last,
                [answer](bool wanted, std::string error) { *answer = !error.empty() ? error : wanted ? "wanted" : "unwanted"; });
    out.push_back(answer);
  }
  return out;
}
std::vector<std::string> texts(const Answers& answers) {
  std::vector<std::string> out;
  for (const auto& a : answers) out.push_back(*a);
  return out;
}

// Everything the reader can take now, in the order it gets it; nothing when the body failed.
std::optional<Bytes> drain(BodyStream& stream) {
  Bytes out;
  std::uint8_t buf[64];
  std::size_t copied = 0;
  std::string failure;
  for (;;) {
    auto r = stream.read(buf, sizeof buf, copied, failure);
    // A failure discards even the bytes gathered so far, so a broken body never looks like a short
    // one.
    if (r == BodyStream::Read::Failed) return std::nullopt;
    // Zero bytes without Wait is the end of the body, and either way there is nothing more to take
    // now.
    if (r == BodyStream::Read::Wait || copied == 0) return out;
    out.insert(out.end(), buf, buf + copied);
  }
}

Bytes counting(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i);
  return out;
}

}  // namespace

TEST(BodyStream, PutsChunksInOrderAndRefusesOnesThatDoNotFit) {
  const std::string overlap = "the request body's chunks overlap";
  struct Case {
    const char* what;
    std::uint64_t length;
    std::vector<Push> pushes;
    std::vector<std::string> answers;
    std::optional<std::size_t> readable;  // contiguous bytes the reader gets afterwards; none: the body failed
  };
  // A refused layout leaves the body unreadable, with one exception: a push after the end is
  // turned away, yet all 200 bytes remain. The case after a refusal gets the first error twice,
  // because the failure sticks.
  const std::vector<Case> cases = {
      {"in order", 300, {{0, 100, false}, {100, 100, false}, {200, 100, true}}, {"wanted", "wanted", "wanted"}, 300},
      {"the last chunk first", 300, {{200, 100, true}, {100, 100, false}, {0, 100, false}}, {"wanted", "wanted", "wanted"}, 300},
      {"a gap waits", 300, {{0, 100, false}, {200, 100, true}}, {"wanted", "wanted"}, 100},
      {"a chunk sent twice", 300, {{0, 100, false}, {0, 100, false}}, {"wanted", overlap}, {}},
      {"reaching into a waiting chunk", 300, {{150, 50, false}, {100, 60, false}}, {"wanted", overlap}, {}},
      {"starting inside a waiting chunk", 300, {{100, 60, false}, {150, 50, false}}, {"wanted", overlap}, {}},
      {"past the announced length", 300, {{250, 100, false}}, {"the request body is longer than its announced length"}, {}},
      {"an offset past the end", 300, {{1000, 0, false}}, {"the request body is longer than its announced length"}, {}},
      {"a last chunk short of the end", 300, {{0, 100, true}}, {"the request body is shorter than its announced length"}, {}},
      {"too far ahead of the rest", 5000, {{2000, 100, false}}, {"a request body chunk arrived too far ahead of the rest"}, {}},
      {"after a refusal", 300, {{0, 500, false}, {0, 100, false}}, {"the request body is longer than its announced length", "the request body is longer than its announced length"}, {}},
      {"after the end", 200, {{0, 200, true}, {200, 0, true}}, {"wanted", "the request body has already ended"}, 200},
  };
  for (const auto& c : cases) {
    // The 1024-byte window is larger than the short bodies, so no answer there is held back. Only
    // the 5000-byte case passes it, with a gap of 2000.
    BodyStream stream(c.length, 1024);
    // Compared before draining, so these answers come from the pushes alone.
    EXPECT_EQ(texts(pushAll(stream, c.pushes)), c.answers) << c.what;
    auto got = drain(stream);
    // Must stop the test on a mismatch, since the next line dereferences both optionals.
    ASSERT_EQ(got.has_value(), c.readable.has_value()) << c.what;
    if (got) EXPECT_EQ(*got, counting(*c.readable)) << c.what;
  }
}

TEST(BodyStream, ChunksWaitingPastAGapCountAgainstTheWindow) {
  BodyStream stream(400, 150);
  // 100 bytes in order and 100 waiting behind a gap: over the window, so the second is held.
  auto answers = pushAll(stream, {{0, 100, false}, {200, 100, false}});
  // The first push leaves 100 bytes buffered, within 150. The second makes it 200 and has to wait.
  EXPECT_EQ(texts(answers), (std::vector<std::string>{"wanted", "pending"}));
  auto gapFilled = pushAll(stream, {{100, 100, false}});
  // Closing the gap makes 300 bytes contiguous but frees none, so this push is held as well.
  EXPECT_EQ(*gapFilled[0], "pending");
  // The reader takes all 300: both held pushes are answered, and the rest may come.
  EXPECT_EQ(drain(stream), counting(300));
  // drain reads 64 bytes at a time. After the third read 192 are consumed and 108 remain, which is
  // under the window and releases both pushes.
  EXPECT_EQ(*answers[1], "wanted");
  EXPECT_EQ(*gapFilled[0], "wanted");
  EXPECT_EQ(texts(pushAll(stream, {{300, 100, true}})), std::vector<std::string>{"wanted"});
  // The final 100 bytes are still unread: finished is about arrival, not consumption.
  EXPECT_TRUE(stream.finished());
}
