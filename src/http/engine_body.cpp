// Response bodies on the engine thread: to reads at the reader's pace, or into the web view's
// pipe within the page's credit.
#include "http/engine_core.h"

namespace velmora::http {
namespace {

constexpr std::size_t kRedirectBodyLimit = 256 * 1024;

}  // namespace

void EngineCore::read(std::uint64_t id, Transfer::ReadCallback cb) {
  auto it = jobs_.find(id);
  if (it == jobs_.end()) {
    cb({ReadResult::Kind::Error, {}, std::string(kCanceledText)});
    return;
  }
  Job& j = *it->second;
  if (j.pendingRead) {
    cb({ReadResult::Kind::Error, {}, "a read of this body is already pending"});
    return;
  }
  j.pendingRead = std::move(cb);
  bool finished = j.finished;
  serveRead(j);  // may end the job when it had finished
  if (!finished && !j.piped && j.paused && j.buffer.size() < opt_.highWater && j.easy) {
    j.paused = false;
    curl_easy_pause(j.easy, CURLPAUSE_CONT);
  }
}

// Bytes of a streamed body arrived for a reader that had paused.
void EngineCore::resume(std::uint64_t id) {
  auto it = jobs_.find(id);
  if (it != jobs_.end() && it->second->easy) curl_easy_pause(it->second->easy, CURLPAUSE_CONT);
}

// From here on the body goes into `pipe` as it arrives; what was buffered goes first.
void EngineCore::streamTo(std::uint64_t id, BodyPipe pipe) {
  auto it = jobs_.find(id);
  if (it == jobs_.end()) return;  // dropping the pipe ends the stream; the last read tells why
  Job& j = *it->second;
  if (j.piped) return;
  j.piped = true;
  j.pipe = std::move(pipe);
  Bytes held;
  held.swap(j.buffer);
  if (!j.pipe->append(held.data(), held.size())) readerGone(j);
  pumpPipe(j);
}

// The page took `received` bytes of a streamed body: more may go out.
void EngineCore::grant(std::uint64_t id, std::uint64_t received) {
  auto it = jobs_.find(id);
  if (it == jobs_.end() || !it->second->pipe) return;
  it->second->pipe->grant(received);
  pumpPipe(*it->second);
}

size_t EngineCore::onWrite(char* data, size_t size, size_t n, void* p) {
  auto& j = *static_cast<Job*>(p);
  std::size_t len = size * n;
  if (j.redirecting || !j.headDelivered) {
    j.discarded += len;
    return j.discarded > kRedirectBodyLimit ? 0 : len;
  }
  if (j.dropBody) return len;
  if (j.piped) {
    if (!j.pipe) return 0;
    if (j.pipe->buffered() >= j.core->opt_.highWater) {
      j.paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (!j.pipe->append(reinterpret_cast<std::uint8_t*>(data), len)) {
      // Not from inside curl's callback: the transfer is stopped on the loop's next turn.
      j.dropBody = true;
      j.core->post([core = j.core, id = j.id] {
        if (auto it = core->jobs_.find(id); it != core->jobs_.end()) core->readerGone(*it->second);
      });
    }
    return len;
  }
  if (j.buffer.size() >= j.core->opt_.highWater) {
    j.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  j.buffer.insert(j.buffer.end(), reinterpret_cast<std::uint8_t*>(data), reinterpret_cast<std::uint8_t*>(data) + len);
  if (j.pendingRead) j.core->serveRead(j);
  return len;
}

// Hands the buffered bytes, the end or the failure to a waiting read.
void EngineCore::serveRead(Job& j) {
  if (!j.pendingRead) return;
  // A streamed body answers reads only with its outcome, once every byte went out.
  if (j.piped && (!j.finished || j.pipe)) return;
  if (!j.buffer.empty()) {
    Bytes chunk;
    chunk.swap(j.buffer);
    auto cb = std::move(j.pendingRead);
    j.pendingRead = nullptr;
    cb({ReadResult::Kind::Chunk, std::move(chunk), {}});
    return;
  }
  if (!j.finished) return;
  auto cb = std::move(j.pendingRead);
  j.pendingRead = nullptr;
  bool failed = !j.bodyError.empty();
  std::string error = j.bodyError;
  std::uint64_t id = j.id;
  jobs_.erase(id);  // j is gone from here on
  cb(failed ? ReadResult{ReadResult::Kind::Error, {}, error} : ReadResult{ReadResult::Kind::End, {}, {}});
}

// Moves waiting bytes into the pipe; resumes the transfer once there is room, and closes the
// pipe (the reader sees the end) once the transfer finished and everything is out.
void EngineCore::pumpPipe(Job& j) {
  if (!j.pipe) return;
  if (!j.pipe->flush()) return readerGone(j);
  if (j.paused && j.easy && j.pipe->buffered() < opt_.highWater) {
    j.paused = false;
    curl_easy_pause(j.easy, CURLPAUSE_CONT);
  }
  if (j.finished && j.pipe->buffered() == 0) {
    j.pipe.reset();
    serveRead(j);
  }
}

// The web view stopped reading the stream: the transfer stops, and the last read says so.
void EngineCore::readerGone(Job& j) {
  j.pipe.reset();
  if (j.finished) return serveRead(j);
  // Nothing of it is worth reusing: the connection closes, or its other streams only lose this one.
  if (j.easy) curl_easy_setopt(j.easy, CURLOPT_FORBID_REUSE, 1L);
  releaseEasy(j);
  j.finished = true;
  j.bodyError = "the reader of the response body went away";
  serveRead(j);
}
}  // namespace velmora::http
