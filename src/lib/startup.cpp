/*
 * Takes the process from its entry point to its exit code. runtimeStart installs the crash handler
 * and calls the entry function; run then prepares the environment, registers the families,
 * generates the configuration on a separate thread, builds the application and runs its loop.
 * Failures end in a message on stderr and exit code 101, without unwinding.
 */
#include "startup.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "application.h"
#include "platform/process_memory.h"
#include "platform/tile_painting.h"
#include "shell_builder.h"

namespace velmora::shell {
namespace {

std::string currentThreadName() {
  char name[32] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || !*name) return "<unnamed>";
  return name;
}

// A guard page hit on any thread lands here, on the alternate stack.
void onSegv(int sig) {
  // Only calls permitted in a signal handler are used here, hence write with a fixed text instead
  // of stdio. The -1 leaves out the terminating NUL.
  static const char msg[] = "\nthread has overflowed its stack or touched invalid memory\nfatal runtime error: stack overflow\n";
  ssize_t ignored = write(STDERR_FILENO, msg, sizeof msg - 1);
  (void)ignored;
  // With the default action restored, the raised signal ends the process as a real crash would. It
  // is blocked while the handler runs, so it takes effect on return.
  signal(sig, SIG_DFL);
  raise(sig);
}

void installStackGuard() {
  // A handler can't run on a stack that is already exhausted, so it gets memory of its own, static
  // so that it stays valid after this function returns.
  static std::uint8_t altStack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_handler = onSegv;
  sa.sa_flags = SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
}

// Shared between the caller and the context thread. An empty result means failure, and the failure
// text then says why.
struct ContextJob {
  const ContextRoutine* routine;
  std::shared_ptr<const assets::AssetTable> assets;
  std::optional<config::Context> result;
  std::string failure;
};

}  // namespace

// The precision argument is needed because a string_view may lack a terminating NUL. _Exit skips
// destructors and exit handlers, so stderr is flushed by hand.
void panic(std::string_view message) {
  std::fprintf(stderr, "thread '%s' panicked:\n%.*s\n", currentThreadName().c_str(), static_cast<int>(message.size()),
               message.data());
  std::fflush(stderr);
  std::_Exit(101);
}

config::Context buildContextOnThread(const ContextRoutine& routine, std::shared_ptr<const assets::AssetTable> assets) {
  ContextJob job{&routine, std::move(assets), std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<ContextJob*>(p);
        pthread_setname_np(pthread_self(), "gen-app-context");  // 15 characters at most
        // An exception must not leave a thread's start routine, as that would terminate the
        // process, so its text is carried back in the job.
        try {
          j->result = (*j->routine)(std::move(j->assets));
        } catch (const std::exception& e) {
          j->failure = e.what();
        } catch (...) {
          j->failure = "unknown error";
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  // pthread_create returns the error number itself and does not set errno.
  if (rc != 0) panic(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  // The job lives on this stack frame, so the thread has to finish before the function reads it or
  // returns.
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "the generated application context panicked during creation: %s\n", job.failure.c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.result);
}

void run() {
  // These change the environment, so before any thread exists that could read it.
  platform::chooseTilePainting();
  platform::chooseAllocatorSettings();
  // Optional so that the builder can be constructed inside the try block and still be used after
  // it.
  std::optional<ShellBuilder> builder;
  try {
    builder.emplace();
    registerDefaultFamilies(*builder);
  } catch (const std::exception&) {
    panic("valid plugin");
  }

  // The table lives in the executable's read-only data for the life of the process.
  std::shared_ptr<const assets::AssetTable> assets(&assets::embeddedAssetTable(), [](const assets::AssetTable*) {});

  config::Context context = buildContextOnThread(
      [](std::shared_ptr<const assets::AssetTable> a) { return config::generateContext(std::move(a)); }, std::move(assets));

  std::unique_ptr<Application> app;
  try {
    app = buildApplication(std::move(*builder), std::move(context));
  } catch (const std::exception& e) {
    panic(std::string("error while running Velmora画布: ") + e.what());
  }
  int code = app->runLoop();
  // std::exit does not destroy local objects, so the application is torn down explicitly first.
  app.reset();
  std::exit(code);
}

void appMain() { run(); }

int runtimeStart(void (*entry)()) {
  installStackGuard();
  try {
    entry();
  } catch (const std::exception& e) {
    panic(e.what());
  } catch (...) {
    panic("Box<dyn Any>");
  }
  return 0;
}

}  // namespace velmora::shell
