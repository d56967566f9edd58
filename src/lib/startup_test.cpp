#include "lib/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>

using namespace velmora;

namespace {
std::shared_ptr<const assets::AssetTable> emptyTable() { return std::make_shared<assets::AssetTable>(std::vector<assets::AssetEntry>{}); }
}  // namespace

TEST(Startup, ContextIsBuiltOnAThreadWithAnEightMebibyteStack) {
  size_t stack = 0;
  bool otherThread = false;
  pthread_t mainThread = pthread_self();
  auto ctx = shell::buildContextOnThread(
      [&](std::shared_ptr<const assets::AssetTable> a) {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        otherThread = !pthread_equal(pthread_self(), mainThread);
        return config::generateContext(std::move(a));
      },
      emptyTable());
  EXPECT_TRUE(otherThread);
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_EQ(ctx.config.productName, "Velmora画布");
}

TEST(StartupDeathTest, MalformedVersionEndsWithExitCode101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* bad : {"0.1", "01.2.3", "1.2.3-", "v1.2.3", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_EXIT(shell::buildContextOnThread(
                    [bad](std::shared_ptr<const assets::AssetTable> a) {
                      return config::generateContext(std::move(a), {.versionText = bad});
                    },
                    emptyTable()),
                testing::ExitedWithCode(101), "generated application context panicked during creation");
  }
}

TEST(StartupDeathTest, PanicWritesTheMessageAndExits101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(shell::panic("error while running Velmora画布: no display"), testing::ExitedWithCode(101),
              "error while running Velmora画布: no display");
}
