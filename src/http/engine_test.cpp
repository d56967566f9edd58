/*
 * Runs the engine end to end against one ServerKit server shared by the tests. A test adds routes,
 * sends through prepareRequest and Engine::send, and blocks on a promise that the engine thread
 * fulfils; the body then comes through reads or through a pipe handed to streamTo. The server's
 * own record of requests shows what really went over the wire. The helpers turn callbacks into
 * return values and give up after a time limit. Because send() blocks until the head arrives,
 * uploads that are fed during the send need a second thread.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include "http/body_pipe.h"
#include "http/engine.h"
#include "server_kit.h"

using namespace velmora::http;
using nlohmann::json;

// Header pairs as the page sends them: a list of [name, value] lists.
inline json pairs(std::initializer_list<std::pair<const char*, const char*>> list) {
  // Starting from an array makes an empty list come out as [] and not as null.
  json out = json::array();
  for (const auto& [n, v] : list) out.push_back(json::array({n, v}));
  return out;
}
using velmora::testkit::ServerKit;

namespace {

// Created on first use and kept until the process ends, so the tests share one server and SetUp
// has to reset it.
ServerKit& kit() {
  static ServerKit k;
  return k;
}

// The scope admits https URLs alone, which the redirect tests depend on. A small highWater makes
// the engine pause early; an empty jar path keeps cookies in memory.
EngineOptions options(std::filesystem::path jar = {}, std::size_t highWater = 8u << 20) {
  EngineOptions o;
  o.cookieJar = std::move(jar);
  o.extraCaFile = kit().caFile();
  o.highWater = highWater;
  o.scope = velmora::permissions::UrlScope::compile({{"https://*"}, {}});
  return o;
}

struct Sent {
  std::optional<ResponseHead> head;
  std::string error;
  std::shared_ptr<Transfer> transfer;
  // Needs a head, so callers assert it first. The marker for a missing header keeps it apart from
  // one with an empty value.
  std::string header(std::string_view name) const {
    for (const auto& [n, v] : head->headers)
      if (n == name) return v;
    return "<absent>";
  }
};

// Returns once the head or the failure is there, with the body still to be read. The transfer is
// kept in the result because dropping its last reference would cancel it.
Sent send(Engine& engine, json config, std::optional<Bytes> body = {}, std::shared_ptr<BodyStream> streamed = nullptr) {
  auto scope = velmora::permissions::UrlScope::compile({{"https://*"}, {}});
  PreparedRequest req = prepareRequest(config, std::move(body), scope, {"velmora-canvas-http/test", "velmora://localhost"}, streamed);
  std::promise<std::pair<std::optional<ResponseHead>, std::string>> p;
  auto f = p.get_future();
  Sent s;
  s.transfer = engine.send(std::move(req), [&p](std::optional<ResponseHead> h, std::string e) { p.set_value({std::move(h), std::move(e)}); });
  if (f.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
    s.error = "timed out";
    return s;
  }
  std::tie(s.head, s.error) = f.get();
  return s;
}

// An end or a failure removes the job from the engine, so one more read after it is answered with
// the cancel text, not with the same outcome again.
ReadResult readOnce(Transfer& t) {
  std::promise<ReadResult> p;
  auto f = p.get_future();
  t.read([&p](ReadResult r) { p.set_value(std::move(r)); });
  if (f.wait_for(std::chrono::seconds(15)) != std::future_status::ready) return {ReadResult::Kind::Error, {}, "timed out"};
  return f.get();
}

// The whole body; `pause` between reads to read slowly.
std::string readAll(Transfer& t, std::chrono::milliseconds pause = {}, std::size_t* largestChunk = nullptr) {
  std::string out;
  while (true) {
    auto r = readOnce(t);
    if (r.kind == ReadResult::Kind::End) return out;
    // The failure goes into the returned text, so a comparison of content or size fails and shows
    // the reason.
    if (r.kind == ReadResult::Kind::Error) return out + "<error: " + r.error + ">";
    if (largestChunk) *largestChunk = std::max(*largestChunk, r.bytes.size());
    out.append(r.bytes.begin(), r.bytes.end());
    if (pause.count()) std::this_thread::sleep_for(pause);
  }
}

std::string sha256Hex(const std::uint8_t* data, std::size_t size) {
  unsigned char digest[32];
  crypto_hash_sha256(digest, data, size);
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Pushes a chunk and waits for the stream's answer: "wanted", "unwanted" or the refusal.
std::string pushChunk(BodyStream& stream, std::uint64_t offset, Bytes chunk, bool last) {
  // Shared with the callback, because the stream may answer after the wait below has given up and
  // this function has returned.
  auto p = std::make_shared<std::promise<std::string>>();
  auto f = p->get_future();
  stream.push(offset, std::move(chunk), last, [p](bool wanted, std::string error) {
    // The error is looked at first, since a refusal matters more than whether further bytes are
    // wanted.
    p->set_value(!error.empty() ? error : wanted ? "wanted" : "unwanted");
  });
  return f.wait_for(std::chrono::seconds(10)) == std::future_status::ready ? f.get() : "timed out";
}

// Reads the web view's end of a body pipe: up to `limit` bytes, or to its end; `pause` per read.
// With `credit`, each read is granted back, as the page does once it has taken the bytes.
std::string readPipe(int fd, std::size_t limit = SIZE_MAX, std::chrono::milliseconds pause = {}, Transfer* credit = nullptr) {
  std::string out;
  char buf[64 * 1024];
  while (out.size() < limit) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 15000) <= 0) return out + "<timed out>";
    // Never asks for more than is left of `limit`, so later bytes stay in the pipe for the next
    // call.
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - out.size()));
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    // The grant is a running total of the bytes taken from the pipe, not the size of this read.
    if (credit) credit->grant(out.size());
    if (pause.count()) std::this_thread::sleep_for(pause);
  }
  return out;
}

// Takes in whatever arrives, as the web view does, until nothing came for a while: the count.
std::size_t drainPipe(int fd) {
  std::size_t total = 0;
  char buf[64 * 1024];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // 700 ms without data counts as the end. Nothing is granted here, so the total shows how far
    // the engine goes on the credit it already has.
    if (poll(&p, 1, 700) <= 0) return total;
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return total;
    total += static_cast<std::size_t>(n);
  }
}

Bytes patterned(std::size_t size, std::size_t step) {
  Bytes out(size);
  // The byte depends on its position, so lost, repeated or swapped pieces change the content and
  // its hash even when the length is right.
  for (std::size_t i = 0; i < size; ++i) out[i] = ServerKit::patternByte(i * step);
  return out;
}

// The kit's sink answered that it received exactly `whole`.
void expectSinkReceived(const Sent& s, const Bytes& whole) {
  // A fatal assertion in a helper returns from the helper alone; here that is enough, as nothing
  // follows it in the callers that depends on the head.
  ASSERT_TRUE(s.head) << s.error;
  auto sink = json::parse(readAll(*s.transfer));
  EXPECT_EQ(sink["bytes"], whole.size());
  EXPECT_EQ(sink["sha256"], sha256Hex(whole.data(), whole.size()));
}

json get(const std::string& url) { return {{"method", "GET"}, {"url", url}}; }

// A GET whose body goes into a pipe of `window` from the start: the transfer and the web view's end.
struct Piped {
  Sent sent;
  velmora::OwnedFd reader;
};
Piped piped(Engine& engine, const std::string& url, std::size_t window) {
  // The reader starts out empty and stays so when the send or the pipe fails, so tests check both
  // the head and the reader before going on.
  Piped out{send(engine, get(url)), {}};
  if (!out.sent.head) return out;
  auto pipe = BodyPipe::open(window);
  if (!pipe) return out;
  out.reader = std::move(pipe->first);
  // Body bytes that arrived between the head and this call sit in the engine's buffer and go into
  // the pipe first.
  out.sent.transfer->streamTo(std::move(pipe->second));
  return out;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { kit().reset(); }
};

}  // namespace

TEST_F(EngineTest, SendsTheCompletedHeadersOverH2) {
  Engine engine(options());
  // The page tries to set an origin, a cookie and a sec- header besides a harmless content type.
  // The origin is replaced, the next two are dropped, and the content type goes through.
  auto s = send(engine, {{"method", "POST"},
                         {"url", kit().url("/__kit/echo")},
                         {"headers", pairs({{"origin", "https://evil.example"}, {"cookie", "a=b"}, {"sec-x", "1"}, {"content-type", "application/x-mine"}})}});
  ASSERT_TRUE(s.head) << s.error;
  EXPECT_EQ(s.head->status, 200);
  EXPECT_EQ(s.head->statusText, "OK");
  auto echo = json::parse(readAll(*s.transfer));
  EXPECT_EQ(echo["httpVersion"], "2.0");
  EXPECT_EQ(echo["method"], "POST");
  const auto& h = echo["headers"];
  // A POST without a body still announces a length of zero, which startHop arranges with an empty
  // post field.
  EXPECT_EQ(h["content-length"], "0");
  EXPECT_EQ(h["origin"], "velmora://localhost");
  EXPECT_EQ(h["content-type"], "application/x-mine");
  EXPECT_EQ(h["user-agent"], "velmora-canvas-http/test");
  EXPECT_FALSE(h.contains("cookie"));
  EXPECT_FALSE(h.contains("sec-x"));
  // Checks the "Expect:" entry that startHop puts in the header list to take the header out.
  EXPECT_FALSE(h.contains("expect"));
}

TEST_F(EngineTest, StatusTextIsOursAndNamesAreLowerCase) {
  // The server sends its own phrase and a mixed-case name; the expected "OK" comes from the
  // engine's table for the status, and the name from lower-casing in onHeader.
  kit().addRoute({{"path", "/phrase"}, {"answer", {{"status", 200}, {"statusMessage", "Totally Fine"}, {"headers", {{"X-Mixed-Case", "v"}}}, {"body", "x"}}}});
  kit().addRoute({{"path", "/nothing"}, {"answer", {{"status", 204}}}});
  Engine engine(options());
  auto s = send(engine, get(kit().url("/phrase")));
  ASSERT_TRUE(s.head) << s.error;
  EXPECT_EQ(s.head->statusText, "OK");
  EXPECT_EQ(s.header("x-mixed-case"), "v");
  auto empty = send(engine, get(kit().url("/nothing")));
  ASSERT_TRUE(empty.head) << empty.error;
  EXPECT_EQ(empty.head->status, 204);
  EXPECT_EQ(empty.head->statusText, "No Content");
}

TEST_F(EngineTest, ANonUtf8HeaderValueRefusesTheSend) {
  kit().addRoute({{"path", "/latin1"}, {"answer", {{"headers", {{"x-name", "caf\u00e9"}}}, {"body", "x"}}}});
  Engine engine(options());
  auto s = send(engine, get(kit().url("/latin1")));
  // Status and body were fine, yet no head is delivered: a single unreadable value fails the send.
  EXPECT_FALSE(s.head);
  EXPECT_EQ(s.error, "failed to read the response header x-name: its value is not UTF-8");
}

TEST_F(EngineTest, RedirectsStayInsideTheScope) {
  // The first two targets must be refused, the third redirects to itself, and the last two differ
  // in status so that one drops the body and the other sends it again.
  kit().addRoute({{"path", "/to-plain"}, {"answer", {{"redirect", kit().plainHttp() + "/landing"}}}});
  kit().addRoute({{"path", "/to-ftp"}, {"answer", {{"redirect", "ftp://127.0.0.1/x"}}}});
  kit().addRoute({{"path", "/loop"}, {"answer", {{"redirect", "/loop"}}}});
  kit().addRoute({{"method", "POST"}, {"path", "/see-other"}, {"answer", {{"redirect", {{"location", "/__kit/echo"}, {"status", 303}}}}}});
  kit().addRoute({{"method", "POST"}, {"path", "/keep"}, {"answer", {{"redirect", {{"location", "/__kit/sink"}, {"status", 307}}}}}});
  Engine engine(options());

  auto plain = send(engine, get(kit().url("/to-plain")));
  EXPECT_EQ(plain.error, "url not allowed on the configured scope: " + kit().plainHttp() + "/landing");
  auto ftp = send(engine, get(kit().url("/to-ftp")));
  // Refused for its scheme by the same URL check that applies the scope, before curl gets to see
  // the URL.
  EXPECT_EQ(ftp.error, "scheme ftp not supported");
  auto loop = send(engine, get(kit().url("/loop")));
  EXPECT_EQ(loop.error, "too many redirects");
  EXPECT_EQ(kit().requests("path=" + ServerKit::urlEncode("/loop")).size(), 21u);  // the first try and 20 hops
  // An error text alone would not prove that nothing was sent, so this asks the server whether its
  // plain origin saw a request.
  EXPECT_TRUE(kit().requests("origin=" + ServerKit::urlEncode(kit().plainHttp())).empty());

  // With no redirects allowed, the 302 is the answer itself and not an error.
  auto none = send(engine, {{"method", "GET"}, {"url", kit().url("/loop")}, {"maxRedirections", 0}});
  ASSERT_TRUE(none.head) << none.error;
  EXPECT_EQ(none.head->status, 302);

  auto seeOther = send(engine, {{"method", "POST"}, {"url", kit().url("/see-other")}, {"headers", pairs({{"content-type", "text/plain"}})}}, Bytes{'h', 'i'});
  ASSERT_TRUE(seeOther.head) << seeOther.error;
  // The head names the URL reached in the end, with the relative location resolved to a full one.
  EXPECT_EQ(seeOther.head->url, kit().url("/__kit/echo"));
  auto echo = json::parse(readAll(*seeOther.transfer));
  EXPECT_EQ(echo["method"], "GET");
  EXPECT_EQ(echo["bodyLength"], 0);

  // A 307 keeps the method and the body. The bytes are still in memory and startHop sets the
  // upload offset back to 0, so all 3 arrive at the second URL.
  auto keep = send(engine, {{"method", "POST"}, {"url", kit().url("/keep")}}, Bytes{'a', 'b', 'c'});
  ASSERT_TRUE(keep.head) << keep.error;
  EXPECT_EQ(json::parse(readAll(*keep.transfer))["bytes"], 3);
}

TEST_F(EngineTest, UploadsStreamTheBytesWhole) {
  // At 24 MiB the body is twelve times curl's 2 MiB upload buffer, so onRead has to hand it out in
  // many pieces.
  Bytes body(24u << 20);
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = ServerKit::patternByte(i * 7);
  unsigned char digest[32];
  // The hash is taken before the send, because the body is moved into the request.
  crypto_hash_sha256(digest, body.data(), body.size());
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  Engine engine(options());
  auto s = send(engine, {{"method", "POST"}, {"url", kit().url("/__kit/sink")}}, std::move(body));
  ASSERT_TRUE(s.head) << s.error;
  auto sink = json::parse(readAll(*s.transfer));
  EXPECT_EQ(sink["bytes"], 24u << 20);
  EXPECT_EQ(sink["sha256"], hex);
}

TEST_F(EngineTest, CancelClosesTheServersStreamMidBody) {
  // The response stays open after its two events, so the close seen below comes from the cancel
  // and not from a finished body.
  kit().addRoute({{"path", "/sse"}, {"answer", {{"headers", {{"content-type", "text/event-stream"}}}, {"chunks", {"data: 1\n\n", "data: 2\n\n"}}, {"chunkDelayMs", 50}, {"hold", true}}}});
  Engine engine(options());
  auto s = send(engine, get(kit().url("/sse")));
  ASSERT_TRUE(s.head) << s.error;
  auto first = readOnce(*s.transfer);
  ASSERT_EQ(first.kind, ReadResult::Kind::Chunk);
  // A chunk may hold more than one event, so the start alone is compared.
  EXPECT_EQ(std::string(first.bytes.begin(), first.bytes.end()).substr(0, 7), "data: 1");
  s.transfer->cancel();
  EXPECT_TRUE(kit().waitFor("/sse", "closed", 5000));
  EXPECT_EQ(readOnce(*s.transfer).error, "Request canceled");
}

TEST_F(EngineTest, CancelBeforeTheHeadRejectsTheSend) {
  kit().addRoute({{"path", "/slow"}, {"answer", {{"delayMs", 3000}, {"body", "late"}}}});
  Engine engine(options());
  auto scope = velmora::permissions::UrlScope::compile({{"https://*"}, {}});
  std::promise<std::string> p;
  // Uses the engine directly, since the send() helper would block until the head arrives and leave
  // no moment to cancel.
  auto t = engine.send(prepareRequest(get(kit().url("/slow")), {}, scope, {"ua", "velmora://localhost"}),
                       [&p](std::optional<ResponseHead>, std::string e) { p.set_value(e); });
  // Waits until the server has the request, so the cancel hits a transfer under way and not one
  // still queued.
  ASSERT_TRUE(kit().waitFor("/slow", "headers", 5000));
  t->cancel();
  EXPECT_EQ(p.get_future().get(), "Request canceled");
  EXPECT_TRUE(kit().waitFor("/slow", "closed", 5000));
}

TEST_F(EngineTest, SlowReadingPausesButNeverCutsTheBody) {
  // A body far past the high-water mark read slowly, then an event stream with long gaps.
  constexpr std::size_t kSize = 6u << 20;
  // The body is 24 times the mark of 256 KiB, so the transfer has to pause and resume many times.
  Engine engine(options({}, 256 * 1024));
  auto s = send(engine, get(kit().url("/__kit/bytes?size=" + std::to_string(kSize))));
  ASSERT_TRUE(s.head) << s.error;
  std::size_t largest = 0;
  std::string body = readAll(*s.transfer, std::chrono::milliseconds(5), &largest);
  ASSERT_EQ(body.size(), kSize) << body.substr(body.size() > 200 ? body.size() - 200 : 0);
  // The step of 4099 is no power of two, so the samples drift across chunk boundaries and do not
  // hit the same place in each chunk.
  for (std::size_t i = 0; i < kSize; i += 4099) ASSERT_EQ(static_cast<unsigned char>(body[i]), ServerKit::patternByte(i)) << i;
  // onWrite compares the buffer with the mark before it adds data, so a buffer just under the mark
  // still takes a whole write; the extra 512 KiB leaves room for that.
  EXPECT_LE(largest, 256u * 1024 + 512 * 1024);  // paced: never far past the mark

  kit().addRoute({{"path", "/events"}, {"answer", {{"chunks", {"data: a\n\n", "data: b\n\n", "data: c\n\n"}}, {"chunkDelayMs", 2500}}}});
  auto events = send(engine, get(kit().url("/events")));
  ASSERT_TRUE(events.head) << events.error;
  // The reader is back after 1.5 seconds while events come 2.5 seconds apart, so reads wait on an
  // empty buffer as well.
  EXPECT_EQ(readAll(*events.transfer, std::chrono::milliseconds(1500)), "data: a\n\ndata: b\n\ndata: c\n\n");
}

TEST_F(EngineTest, AStreamedBodyGoesWholeIntoItsPipeAndTheLastReadGivesTheEnd) {
  // Far past the high-water mark and the window, read slowly with credit for what was read, so
  // the transfer pauses and resumes on the reader's pace; the chunk read before the switch is
  // not sent again.
  constexpr std::size_t kSize = 6u << 20;
  Engine engine(options({}, 256 * 1024));
  auto s = send(engine, get(kit().url("/__kit/bytes?size=" + std::to_string(kSize))));
  ASSERT_TRUE(s.head) << s.error;
  auto first = readOnce(*s.transfer);
  ASSERT_EQ(first.kind, ReadResult::Kind::Chunk) << first.error;
  auto pipe = BodyPipe::open(512 * 1024);
  ASSERT_TRUE(pipe);
  s.transfer->streamTo(std::move(pipe->second));
  // The chunk already read is gone from the engine's buffer, so the pipe carries what follows it
  // and the two parts must join without a gap.
  std::string body(first.bytes.begin(), first.bytes.end());
  body += readPipe(pipe->first.get(), SIZE_MAX, std::chrono::milliseconds(1), s.transfer.get());
  ASSERT_EQ(body.size(), kSize) << body.substr(body.size() > 200 ? body.size() - 200 : 0);
  for (std::size_t i = 0; i < kSize; i += 4099) ASSERT_EQ(static_cast<unsigned char>(body[i]), ServerKit::patternByte(i)) << i;
  // After streamTo a read no longer gives bytes, just the outcome once the pipe has been closed.
  EXPECT_EQ(readOnce(*s.transfer).kind, ReadResult::Kind::End);
}

TEST_F(EngineTest, AStreamedBodyWhoseReaderWentAwayStopsTheTransfer) {
  kit().addRoute({{"path", "/sse-piped"}, {"answer", {{"headers", {{"content-type", "text/event-stream"}}}, {"chunks", {"data: 1\n\n", "data: 2\n\n"}}, {"chunkDelayMs", 50}, {"hold", true}}}});
  Engine engine(options());
  auto [s, reader] = piped(engine, kit().url("/sse-piped"), 1u << 20);
  ASSERT_TRUE(s.head) << s.error;
  ASSERT_TRUE(reader);
  EXPECT_EQ(readPipe(reader.get(), 9), "data: 1\n\n");  // an event arrives as it is sent
  // The engine learns of this when it can no longer write into the pipe; it then stops the
  // transfer, which the server sees as a close.
  reader.reset();
  EXPECT_TRUE(kit().waitFor("/sse-piped", "closed", 5000));
  EXPECT_EQ(readOnce(*s.transfer).error, "the reader of the response body went away");
}

// The web view drains its end of the socket whatever the page reads: only the page's credit
// holds the body back, and the server stops sending soon after.
TEST_F(EngineTest, AStreamedBodyRunsNoMoreThanItsWindowAheadOfWhatThePageTook) {
  constexpr std::size_t kWindow = 1u << 20;
  kit().addRoute({{"path", "/big-piped"}, {"answer", {{"generate", {{"size", 200u << 20}, {"chunkSize", 64 * 1024}}}}}});
  Engine engine(options({}, 256 * 1024));
  auto [s, reader] = piped(engine, kit().url("/big-piped"), kWindow);
  ASSERT_TRUE(s.head) << s.error;
  ASSERT_TRUE(reader);
  // Nothing has been granted yet, so exactly one window of 1 MiB comes out although the body has
  // 200 MiB.
  EXPECT_EQ(drainPipe(reader.get()), kWindow);
  // Asks the server anew on each call, so two calls show whether more was sent in between.
  auto sent = [] { return kit().requests("path=" + ServerKit::urlEncode("/big-piped")).at(0); };
  // Held where it is: nothing more leaves the server while nothing is granted.
  auto held = sent()["bytesSent"].get<std::uint64_t>();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(sent()["bytesSent"].get<std::uint64_t>(), held);
  EXPECT_LT(held, 32u << 20);  // the window, the engine's high water and the sockets' buffers
  // Half the window counts as taken, so the limit moves up by half a window: 512 KiB more, 1.5 MiB
  // in all.
  s.transfer->grant(kWindow / 2);
  EXPECT_EQ(drainPipe(reader.get()), kWindow / 2);
  // A count past what was sent counts as all of it, not more; one going back grants nothing.
  s.transfer->grant(100u << 20);
  // 1.5 MiB had gone out, so the grant counts as 1.5 MiB and the limit becomes 2.5 MiB: one more
  // full window.
  EXPECT_EQ(drainPipe(reader.get()), kWindow);
  s.transfer->grant(kWindow / 4);
  EXPECT_EQ(drainPipe(reader.get()), 0u);
  EXPECT_FALSE(sent()["finished"].get<bool>());
}

TEST_F(EngineTest, CancellingAStreamedBodyStopsTheTransferAndEndsItsStream) {
  kit().addRoute({{"path", "/cancel-piped"}, {"answer", {{"generate", {{"size", 200u << 20}, {"chunkSize", 64 * 1024}}}}}});
  Engine engine(options());
  auto [s, reader] = piped(engine, kit().url("/cancel-piped"), 1u << 20);
  ASSERT_TRUE(s.head) << s.error;
  ASSERT_TRUE(reader);
  // Reading 3 MiB through a 1 MiB window works because each read is granted back, so the cancel
  // comes in the middle of a flowing body.
  ASSERT_EQ(readPipe(reader.get(), 3u << 20, {}, s.transfer.get()).size(), 3u << 20);
  s.transfer->cancel();
  auto closed = kit().waitFor("/cancel-piped", "closed", 5000);
  ASSERT_TRUE(closed);
  EXPECT_FALSE((*closed)["finished"].get<bool>());
  // Far below the 200 MiB of the body, with ample room for what was already in buffers when the
  // cancel came.
  EXPECT_LT((*closed)["bytesSent"].get<std::uint64_t>(), 64u << 20);
  // The web view's end sees the stream end (not a wait), and the outcome is the cancel.
  std::string rest = readPipe(reader.get());
  EXPECT_EQ(rest.find("<timed out>"), std::string::npos);
  EXPECT_EQ(readOnce(*s.transfer).error, kCanceledText);
}

TEST_F(EngineTest, AStreamedBodyCutMidwayEndsAsAFailureNotAShortBody) {
  kit().addRoute({{"path", "/cut-piped"}, {"answer", {{"generate", {{"size", 4u << 20}}}, {"drop", {{"after", 1u << 20}}}}}});
  Engine engine(options());
  // The window is larger than the whole body, so credit cannot be what ends the stream early.
  auto [s, reader] = piped(engine, kit().url("/cut-piped"), 8u << 20);
  ASSERT_TRUE(s.head) << s.error;
  ASSERT_TRUE(reader);
  std::string got = readPipe(reader.get(), SIZE_MAX, {}, s.transfer.get());
  EXPECT_LE(got.size(), 1u << 20);
  // The pipe just ends, as it would after a complete body; this read is what tells the reader that
  // bytes are missing.
  auto outcome = readOnce(*s.transfer);
  EXPECT_EQ(outcome.kind, ReadResult::Kind::Error);
  EXPECT_EQ(outcome.error.rfind(std::string(kTransportErrorPrefix), 0), 0u) << outcome.error;
}

TEST_F(EngineTest, CookiesSurviveTheEngine) {
  // The process id keeps test runs going on at the same time from sharing a jar.
  auto dir = std::filesystem::temp_directory_path() / ("velmora-jar-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto jar = dir / ".cookies";
  {
    // The inner scope destroys the first engine before the second one opens the same jar, so the
    // cookie can only come from the file.
    Engine first(options(jar));
    auto s = send(first, get(kit().url("/__kit/set-cookie?theme=dark")));
    ASSERT_TRUE(s.head) << s.error;
    readAll(*s.transfer);
    EXPECT_TRUE(std::filesystem::exists(jar));  // flushed after the response, not only at exit
  }
  Engine second(options(jar));
  auto s = send(second, get(kit().url("/__kit/cookies")));
  ASSERT_TRUE(s.head) << s.error;
  EXPECT_EQ(json::parse(readAll(*s.transfer))["cookie"], "theme=dark");
  std::filesystem::remove_all(dir);
}

TEST_F(EngineTest, GoesThroughTheEnvironmentsProxy) {
  ::setenv("HTTPS_PROXY", kit().proxy().c_str(), 1);
  ::unsetenv("NO_PROXY");
  ::unsetenv("no_proxy");
  // The variables that exempt hosts were cleared above, since one naming the test server would let
  // the request bypass the proxy.
  Engine engine(options());
  // The proxy variable is removed right after this send and before any assertion can leave the
  // test, so later tests do not go through the proxy.
  auto s = send(engine, get(kit().url("/__kit/echo")));
  ::unsetenv("HTTPS_PROXY");
  ASSERT_TRUE(s.head) << s.error;
  auto log = kit().proxyLog();
  ASSERT_FALSE(log.empty());
  // For an https URL the proxy is asked to open a tunnel, so the log shows a connect.
  EXPECT_EQ(log[0]["kind"], "connect");
  EXPECT_EQ(log[0]["allowed"], true);
}

TEST_F(EngineTest, TransportFailuresSayWhatFailed) {
  EngineOptions noExtraCa = options();
  // Without the extra CA file the server's certificate has no trusted root, so the TLS handshake
  // fails before any response.
  noExtraCa.extraCaFile.clear();
  Engine engine(std::move(noExtraCa));
  auto s = send(engine, get(kit().url("/__kit/echo")));
  EXPECT_FALSE(s.head);
  EXPECT_EQ(s.error.rfind("error sending request: ", 0), 0u) << s.error;
  // The part after the prefix is curl's own message, which errorText takes from the error buffer;
  // it must name the cause.
  EXPECT_NE(s.error.find("certificate"), std::string::npos) << s.error;
}

TEST_F(EngineTest, StreamedBodyArrivesWholeWhileChunksTrickleIn) {
  constexpr std::size_t kChunk = 512 * 1024, kChunks = 12;
  const Bytes whole = patterned(kChunk * kChunks, 13);
  auto stream = std::make_shared<BodyStream>(whole.size(), 1u << 20);
  Engine engine(options());
  // Buffered before the send: nothing leaves yet.
  ASSERT_EQ(pushChunk(*stream, 0, Bytes(whole.begin(), whole.begin() + kChunk), false), "wanted");
  std::vector<std::string> answers;
  std::thread feeder([&] {
    // Slower than curl sends: the reader pauses on an empty buffer and resumes on every chunk.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (std::size_t c = 1; c < kChunks; ++c) {
      auto at = whole.begin() + static_cast<std::ptrdiff_t>(c * kChunk);
      // The last of the 12 chunks carries the flag that ends the body. Each push waits for its
      // answer, so one chunk is in flight at a time.
      answers.push_back(pushChunk(*stream, c * kChunk, Bytes(at, at + kChunk), c + 1 == kChunks));
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
  });
  // Creating the stream and buffering a chunk must not start a request; that takes the send.
  EXPECT_TRUE(kit().requests("path=" + ServerKit::urlEncode("/__kit/sink")).empty());
  auto s = send(engine, {{"method", "POST"}, {"url", kit().url("/__kit/sink")}}, {}, stream);
  // The feeder writes `answers` without a lock, so it has to finish before the vector is compared.
  feeder.join();
  expectSinkReceived(s, whole);
  // The first chunk was pushed and checked before the thread started, which leaves 11 answers
  // here.
  EXPECT_EQ(answers, std::vector<std::string>(kChunks - 1, "wanted"));
}

TEST_F(EngineTest, StreamedChunksThatOvertakeEachOtherArriveInOrder) {
  // Pushed as a page with several chunks in flight may deliver them: each pair swapped, so the
  // last chunk comes before the one ahead of it.
  constexpr std::size_t kChunk = 256 * 1024, kChunks = 10;
  const Bytes whole = patterned(kChunk * kChunks, 7);
  auto stream = std::make_shared<BodyStream>(whole.size(), 1u << 20);
  Engine engine(options());
  std::vector<std::string> answers(kChunks);
  auto pushPart = [&](std::size_t c) {
    auto at = whole.begin() + static_cast<std::ptrdiff_t>(c * kChunk);
    answers[c] = pushChunk(*stream, c * kChunk, Bytes(at, at + kChunk), c + 1 == kChunks);
  };
  std::thread feeder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The order is 1, 0, 3, 2 and so on up to 9, 8. Since pushPart waits for the answer, chunk 1
    // must be accepted while chunk 0 is still missing, and chunk 9 ends the body before chunk 8 is
    // there.
    for (std::size_t c = 0; c < kChunks; c += 2) {
      pushPart(c + 1);
      pushPart(c);
    }
  });
  auto s = send(engine, {{"method", "POST"}, {"url", kit().url("/__kit/sink")}}, {}, stream);
  feeder.join();
  expectSinkReceived(s, whole);
  EXPECT_EQ(answers, std::vector<std::string>(kChunks, "wanted"));
}

TEST_F(EngineTest, CancelMidUploadClosesTheConnection) {
  // Announces 8 MiB but gets 1 MiB before the cancel, so the upload is still waiting for bytes at
  // that point.
  auto stream = std::make_shared<BodyStream>(8u << 20, 1u << 20);
  Engine engine(options());
  auto scope = velmora::permissions::UrlScope::compile({{"https://*"}, {}});
  std::promise<std::string> p;
  auto t = engine.send(prepareRequest({{"method", "PUT"}, {"url", kit().url("/__kit/sink")}}, {}, scope, {"ua", "velmora://localhost"}, stream),
                       [&p](std::optional<ResponseHead>, std::string e) { p.set_value(e); });
  ASSERT_EQ(pushChunk(*stream, 0, Bytes(1u << 20, 1), false), "wanted");
  // Makes sure the request has reached the server; otherwise there would be no connection whose
  // close it could report.
  ASSERT_TRUE(kit().waitFor("/__kit/sink", "headers", 5000));
  t->cancel();
  EXPECT_EQ(p.get_future().get(), "Request canceled");
  auto closed = kit().waitFor("/__kit/sink", "closed", 5000);
  ASSERT_TRUE(closed);
  EXPECT_EQ((*closed)["clientClosed"], true);
  EXPECT_EQ(pushChunk(*stream, 1u << 20, Bytes(1u << 20, 2), false), "unwanted");  // the feeder hears it should stop
}

TEST_F(EngineTest, AStreamedBodyOfTheWrongLengthFailsTheSend) {
  struct Case {
    std::size_t announced, pushed;
    bool last;
    std::string refusal;
  };
  // 600 of 1000 bytes marked as last are too few, and 1200 are too many even without that mark.
  for (const auto& c : std::vector<Case>{{1000, 600, true, "the request body is shorter than its announced length"},
                                         {1000, 1200, false, "the request body is longer than its announced length"}}) {
    auto stream = std::make_shared<BodyStream>(c.announced, 1u << 20);
    Engine engine(options());
    std::string answer;
    std::thread feeder([&] {
      // Gives the send time to start, so the refusal is meant to reach an upload that already
      // waits for its first bytes.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      answer = pushChunk(*stream, 0, Bytes(c.pushed, 3), c.last);
    });
    auto s = send(engine, {{"method", "POST"}, {"url", kit().url("/__kit/sink")}}, {}, stream);
    feeder.join();
    EXPECT_EQ(answer, c.refusal);
    EXPECT_FALSE(s.head);
    // The feeder and the sender hear the same reason; onRead puts the transport prefix in front of
    // it for the sender.
    EXPECT_EQ(s.error, "error sending request: " + c.refusal);
  }
}
