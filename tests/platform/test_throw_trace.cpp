// The call stack of an exception is recorded where it is thrown and found
// again from the exception wherever it is caught: on the same thread, on
// another thread, after it was rethrown.
#include "platform/core/FrameNames.h"
#include "platform/core/ThrowTrace.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace tidetest {
struct Failure {
  int code;
};
}  // namespace tidetest

// Exported (the test program is linked with its symbols exported), so the
// frames can be told by name.
[[gnu::noinline]] int tideThrowTraceThrower(int depth) {
  if (depth <= 0) throw std::runtime_error("thrown here");
  const int r = tideThrowTraceThrower(depth - 1);
  asm volatile("");  // keeps the call a real call, not a jump
  return r + 1;
}

namespace {

using namespace tide;

std::exception_ptr caught(int depth) {
  try {
    tideThrowTraceThrower(depth);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

QStringList frameNames(const std::exception_ptr& e) { return throwtrace::frameNamesOf(throwtrace::framesOf(e)); }

// Functions that the dynamic linker cannot name: one in an anonymous
// namespace, called from a lambda.
[[gnu::noinline]] void hiddenThrower(int code) {
  if (code > 0) throw tidetest::Failure{code};
  asm volatile("");
}

std::exception_ptr caughtFromHidden() {
  try {
    const auto call = [](int code) __attribute__((noinline)) {
      hiddenThrower(code);
      asm volatile("");
    };
    call(7);
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

const QString kThrower = QStringLiteral("tideThrowTraceThrower%o<?>%i4");

}  // namespace

TEST(ThrowTrace, FindsTheStackOfTheThrowWhereverItIsCaught) {
  throwtrace::install();
  // Same thread.
  const std::exception_ptr here = caught(2);
  QStringList names = frameNames(here);
  ASSERT_GE(names.size(), 3) << names.join(u'\n').toStdString();
  EXPECT_EQ(names.mid(0, 3), (QStringList{kThrower, kThrower, kThrower})) << names.join(u'\n').toStdString();

  // Another thread: the exception travels as an exception_ptr.
  std::exception_ptr there;
  std::thread worker([&] { there = caught(0); });
  worker.join();
  names = frameNames(there);
  ASSERT_FALSE(names.isEmpty());
  EXPECT_EQ(names.first(), kThrower);

  // Rethrown and caught again: still the stack of the first throw.
  try {
    std::rethrow_exception(there);
  } catch (...) {
    EXPECT_EQ(frameNames(std::current_exception()), names);
  }
  // Later throws do not replace the record of an exception that is still kept.
  for (int i = 0; i < 10; ++i) (void)caught(0);
  EXPECT_EQ(frameNames(here).mid(0, 3), (QStringList{kThrower, kThrower, kThrower}));
}

// Functions without an exported symbol are named from the program's own
// symbol table; every frame says at least which file it lies in.
TEST(ThrowTrace, NamesFramesThatAreNotExported) {
  throwtrace::install();
  const std::vector<void*> frames = throwtrace::framesOf(caughtFromHidden());
  const QStringList names = throwtrace::frameNamesOf(frames);
  ASSERT_GE(names.size(), 3) << names.join(u'\n').toStdString();
  EXPECT_EQ(names[0], QStringLiteral("anonymous.hiddenThrower%o<?>%i4")) << names.join(u'\n').toStdString();
  EXPECT_TRUE(names[1].startsWith(QStringLiteral("anonymous.caughtFromHidden.lambda.operator_call%")))
      << names.join(u'\n').toStdString();
  const QString program = QCoreApplication::applicationFilePath().section(u'/', -1);
  for (const throwtrace::FrameSymbol& s : throwtrace::symbolsOf(frames)) {
    EXPECT_FALSE(s.module.isEmpty()) << s.symbol.toStdString();
    EXPECT_FALSE(s.module.contains(u'/')) << s.module.toStdString();
  }
  EXPECT_EQ(throwtrace::symbolsOf(frames)[0].module, program);
}

TEST(ThrowTrace, KeepsAtMostTheFrameCap) {
  const std::exception_ptr deep = caught(300);
  const std::vector<void*> frames = throwtrace::framesOf(deep);
  EXPECT_EQ(frames.size(), static_cast<size_t>(throwtrace::kMaxFrames));
  EXPECT_TRUE(throwtrace::framesOf(nullptr).empty());
}

TEST(ThrowTrace, NamesTheExceptionClass) {
  EXPECT_EQ(throwtrace::typeNameOf(caught(0)), QStringLiteral("std::runtime_error"));
  std::exception_ptr custom;
  try {
    throw tidetest::Failure{3};
  } catch (...) {
    custom = std::current_exception();
  }
  EXPECT_EQ(throwtrace::typeNameOf(custom), QStringLiteral("tidetest::Failure"));
  EXPECT_FALSE(throwtrace::framesOf(custom).empty());
  EXPECT_TRUE(throwtrace::typeNameOf(nullptr).isEmpty());
}
