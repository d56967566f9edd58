/*
 * Runs HTTP transfers on one engine thread that owns the curl handles and the job map. Engine and
 * Transfer are thin fronts: their calls become tasks that post queues under mu_ and loop runs in
 * order. Engine::send first settles the proxy, on a worker thread if the desktop must be asked,
 * and then posts begin, which creates the job and starts its first hop. Each round of loop runs
 * the tasks, lets curl work, handles finished transfers and then polls. Jobs are looked up by id,
 * so a task for a job that has ended finds nothing.
 */
#include "http/engine.h"

#include <algorithm>
#include <fstream>
#include <future>
#include <sstream>

#include "common/log.h"
#include "common/worker_pool.h"
#include "http/engine_core.h"
#include "http/system_proxy.h"

namespace velmora::http {
namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

EngineCore::EngineCore(EngineOptions options) : opt_(std::move(options)) {
  multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  share_ = curl_share_init();
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  cookieEasy_ = curl_easy_init();
  // This handle runs no transfer here; it gives the shared cookie store a way to load, flush and
  // save the jar.
  curl_easy_setopt(cookieEasy_, CURLOPT_SHARE, share_);
  if (!opt_.cookieJar.empty()) {
    std::string jar = opt_.cookieJar.string();
    curl_easy_setopt(cookieEasy_, CURLOPT_COOKIEFILE, jar.c_str());
    curl_easy_setopt(cookieEasy_, CURLOPT_COOKIEJAR, jar.c_str());
    // Loads the jar into the shared store now, since curl would otherwise wait for a transfer on
    // this handle.
    curl_easy_setopt(cookieEasy_, CURLOPT_COOKIELIST, "RELOAD");
  } else {
    curl_easy_setopt(cookieEasy_, CURLOPT_COOKIEFILE, "");
  }
  if (!opt_.extraCaFile.empty()) {
    // CAINFO would replace the system roots; hand curl both in one blob instead.
    char* systemBundle = nullptr;
    CURL* probe = curl_easy_init();
    curl_easy_getinfo(probe, CURLINFO_CAINFO, &systemBundle);
    // Copied before the cleanup, because the string curl returned may not outlive the probe
    // handle.
    std::string path = systemBundle ? systemBundle : "/etc/ssl/certs/ca-certificates.crt";
    curl_easy_cleanup(probe);
    caBundle_ = readFile(path) + "\n" + readFile(opt_.extraCaFile);
  }
}

// The order matters: the easy handles leave the multi handle first, the cookie handle saves the
// jar while the share still exists, and the share goes last because curl will not free one in use.
EngineCore::~EngineCore() {
  // Callbacks still held are dropped unrun: their owners may be gone by now.
  for (auto& [id, job] : jobs_) releaseEasy(*job);
  jobs_.clear();
  curl_easy_cleanup(cookieEasy_);  // writes the jar
  curl_multi_cleanup(multi_);
  curl_share_cleanup(share_);
}

void EngineCore::start() {
  // The thread holds its own reference, so the core outlives the loop. shared_from_this needs an
  // existing shared owner, which is why the constructor cannot do this itself.
  thread_ = std::thread([self = shared_from_this()] { self->loop(); });
}

void EngineCore::stop() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  // Interrupts a poll that could otherwise sleep for up to a second before seeing the flag.
  curl_multi_wakeup(multi_);
  if (thread_.joinable()) thread_.join();
}

// Runs `task` on the engine thread; dropped once the engine stops.
void EngineCore::post(std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  curl_multi_wakeup(multi_);
}

void EngineCore::begin(std::uint64_t id, std::weak_ptr<Transfer> owner, PreparedRequest req, Transfer::HeadCallback onHead, std::string systemProxy) {
  auto t = owner.lock();
  // A cancel that ran before this task found no job to remove, so the flag is checked here and the
  // caller still hears that it was cancelled.
  if (!t || t->cancelled()) {
    onHead(std::nullopt, std::string(kCanceledText));
    return;
  }
  auto job = std::make_unique<Job>();
  job->core = this;
  job->id = id;
  job->owner = owner;
  job->req = std::move(req);
  job->onHead = std::move(onHead);
  job->maxRedirects = job->req.maxRedirections.value_or(opt_.defaultMaxRedirects);
  job->systemProxy = std::move(systemProxy);
  // Stays valid after the move into jobs_, which transfers the pointer and not the object.
  Job& j = *job;
  if (j.req.streamedBody) {
    // Weak, because the core owns the job, the job holds the body and the body holds this
    // callback; a strong pointer would close the cycle.
    std::weak_ptr<EngineCore> weak = weak_from_this();
    j.req.streamedBody->setWake([weak, id] {
      if (auto core = weak.lock()) core->post([c = core.get(), id] { c->resume(id); });
    });
  }
  jobs_[id] = std::move(job);
  if (!startHop(j)) finishFailed(j, std::string(kTransportErrorPrefix) + ": " + j.errbuf);
}

void EngineCore::cancel(std::uint64_t id) {
  auto it = jobs_.find(id);
  if (it == jobs_.end()) return;
  // Taken out of the map before any callback runs, so work they trigger no longer finds this job.
  std::unique_ptr<Job> job = std::move(it->second);
  jobs_.erase(it);
  // An unfinished transfer leaves nothing worth reusing: its connection closes now, unless
  // other streams still share it (HTTP/2), which then only lose this one.
  if (job->easy) curl_easy_setopt(job->easy, CURLOPT_FORBID_REUSE, 1L);
  releaseEasy(*job);
  // The caller gets its head callback only if it has not had it yet, while a read in progress ends
  // with an error.
  if (!job->headDelivered && job->onHead) job->onHead(std::nullopt, std::string(kCanceledText));
  if (job->pendingRead) job->pendingRead({ReadResult::Kind::Error, {}, std::string(kCanceledText)});
}

void EngineCore::flush() {
  if (!opt_.cookieJar.empty()) curl_easy_setopt(cookieEasy_, CURLOPT_COOKIELIST, "FLUSH");
}

void EngineCore::loop() {
  while (true) {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mu_);
      if (stopping_) break;
      // Swapped out so tasks run without the lock and may post more. Those run in the next round,
      // and their wakeup makes the coming poll return at once.
      tasks.swap(tasks_);
    }
    for (auto& t : tasks) {
      // An exception leaving the thread function would end the process, so one failing task is
      // logged and the rest go on.
      try {
        t();
      } catch (const std::exception& e) {
        log::error("http engine task failed: %s", e.what());
      }
    }
    int running = 0;
    curl_multi_perform(multi_, &running);
    int queued = 0;
    while (CURLMsg* m = curl_multi_info_read(multi_, &queued)) {
      if (m->msg != CURLMSG_DONE) continue;
      Job* job = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &job);
      if (job) onDone(*job, m->data.result);
    }
    // Bodies that wait for their reader to make room wake the loop too.
    waits_.clear();
    for (auto& [id, job] : jobs_)
      if (job->pipe && job->pipe->wantsRoom()) waits_.push_back({job->pipe->fd(), CURL_WAIT_POLLOUT, 0});
    curl_multi_poll(multi_, waits_.data(), static_cast<unsigned>(waits_.size()), 1000, nullptr);
    // Gathered as ids and looked up again below, so pumping one job may remove others without
    // leaving a stale iterator.
    std::vector<std::uint64_t> ready;
    for (const auto& w : waits_)
      if (w.revents)
        for (auto& [id, job] : jobs_)
          if (job->pipe && job->pipe->fd() == w.fd) ready.push_back(id);
    for (auto id : ready)
      if (auto it = jobs_.find(id); it != jobs_.end()) pumpPipe(*it->second);
  }
}

void EngineCore::releaseEasy(Job& j) {
  if (j.easy) {
    // curl requires a handle to leave the multi handle before it is cleaned up.
    curl_multi_remove_handle(multi_, j.easy);
    curl_easy_cleanup(j.easy);
    j.easy = nullptr;
  }
  if (j.headerList) {
    // curl does not copy the header list, so it is freed only after the handle that used it.
    curl_slist_free_all(j.headerList);
    j.headerList = nullptr;
  }
}
Transfer::~Transfer() { cancel(); }

void Transfer::read(ReadCallback callback) {
  // A raw core pointer is enough here: the queue belongs to the core, so a task cannot run after
  // it.
  core_->post([core = core_.get(), id = id_, cb = std::move(callback)] { core->read(id, cb); });
}

void Transfer::streamTo(BodyPipe pipe) {
  // BodyPipe can only be moved, while std::function needs a copyable task, so the pipe travels
  // behind a shared pointer.
  auto shared = std::make_shared<BodyPipe>(std::move(pipe));
  core_->post([core = core_.get(), id = id_, shared] { core->streamTo(id, std::move(*shared)); });
}

void Transfer::grant(std::uint64_t received) {
  core_->post([core = core_.get(), id = id_, received] { core->grant(id, received); });
}

void Transfer::cancel() {
  // Only the first call posts anything, so the destructor may cancel again at no cost.
  if (cancelled_.exchange(true)) return;
  core_->post([core = core_.get(), id = id_] { core->cancel(id); });
}

Engine::Engine(EngineOptions options) : core_(std::make_shared<EngineCore>(std::move(options))) { core_->start(); }

Engine::~Engine() { core_->stop(); }

std::shared_ptr<Transfer> Engine::send(PreparedRequest request, Transfer::HeadCallback onHead) {
  auto transfer = std::make_shared<Transfer>(core_, core_->nextId());
  // The queued work holds the transfer weakly, so a caller that drops it cancels the request even
  // before it begins.
  std::weak_ptr<Transfer> weak = transfer;
  auto id = transfer->id();
  // Copied now, because the request is moved away below.
  std::string url = request.urlText;
  bool fromEnvironment = request.proxy || anyProxyVariable();
  auto shared = std::make_shared<std::pair<PreparedRequest, Transfer::HeadCallback>>(std::move(request), std::move(onHead));
  if (fromEnvironment) {
    core_->post([core = core_.get(), id, weak, shared] {
      core->begin(id, weak, std::move(shared->first), std::move(shared->second), {});
    });
    return transfer;
  }
  // No proxy in the environment: ask the desktop's settings, off the engine thread (PAC may block).
  WorkerPool::shared().post([core = core_, id, weak, shared, url] {
    std::string proxy = systemProxyFor(url);
    // The lookup may outlast the Engine. The captured shared pointer keeps the core valid, and
    // post drops the task once it has stopped.
    core->post([core = core.get(), id, weak, shared, proxy]() mutable {
      core->begin(id, weak, std::move(shared->first), std::move(shared->second), proxy);
    });
  });
  return transfer;
}

void Engine::flushCookies() {
  // Shared with the task, which may still set the value after the wait below has given up. Call
  // this from another thread than the engine's, which would be waiting for a task only it can run.
  auto done = std::make_shared<std::promise<void>>();
  auto fut = done->get_future();
  core_->post([core = core_.get(), done] {
    core->flush();
    done->set_value();
  });
  fut.wait_for(std::chrono::seconds(5));
}

}  // namespace velmora::http
