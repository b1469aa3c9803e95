/*
 * Runs the output core, the worker thread around it, the slot that hands states over and the lock
 * on a device's identity against scripted links instead of hardware. Core tests call Step with
 * invented times, so back-off and timeouts are exact and nothing sleeps; the script shared with
 * the link logs what was called and can be changed between steps. Worker tests run a real thread:
 * they put states, wait until the log or a polled value shows the effect, and judge the order of
 * the log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FakeLink.h"
#include "support/TempDir.h"
#include "kit/Worker.h"
#include "plugins/support/Eventually.h"

namespace kit::testing {
namespace {

using std::chrono::milliseconds;
using Strings = std::vector<std::string>;
using velkon::testing_support::Eventually;

const TClock::time_point T0 = TClock::time_point() + std::chrono::hours(1);

// With 100 ms first and 800 ms at most, the doubling reaches its ceiling at the fourth failure in
// a row. StopRetry keeps its default here.
TWorkerTiming FastTiming() {
  TWorkerTiming timing;
  timing.BackoffFirst = milliseconds(100);
  timing.BackoffMost = milliseconds(800);
  timing.ConnectTimeout = milliseconds(1000);
  timing.Stop = milliseconds(500);
  return timing;
}

// Declaration order matters: the link takes the script and the core refers to the link, so each is
// built before its user and destroyed after it.
struct CoreFixture : ::testing::Test {
  std::shared_ptr<TLinkScript> script = std::make_shared<TLinkScript>();
  TFakeLink link{script};
  TOutputCore core{link, FastTiming()};
};

TEST_F(CoreFixture, SendsTheWholeStateFirstThenOnlyChanges) {
  const TChannelState a = StateOf("1000"), b = StateOf("1100");
  core.Step(T0, &a);
  core.Step(T0 + milliseconds(1), &a);  // unchanged: nothing
  core.Step(T0 + milliseconds(2), &b);
  // The log prints the full bits for a change too; a full send differs from it only by the word
  // "whole".
  EXPECT_EQ(script->Events(), (Strings{"open", "send whole 1000", "send 1100"}));
  EXPECT_EQ(core.Health(), THealth::Up);
  EXPECT_TRUE(core.Delivered(b));
}

TEST_F(CoreFixture, KeepAliveSendsTheLastStateWholeAfterTheInterval) {
  script->KeepAlive = milliseconds(1000);
  const TChannelState a = StateOf("01");
  // Step returns the time at which it next has work to do. With nothing else pending that is the
  // keep-alive, counted from the last send.
  EXPECT_EQ(core.Step(T0, &a), T0 + milliseconds(1000));
  core.Step(T0 + milliseconds(999), &a);
  EXPECT_EQ(core.Step(T0 + milliseconds(1000), &a), T0 + milliseconds(2000));
  EXPECT_EQ(script->Events(), (Strings{"open", "send whole 01", "send whole 01"}));
}

TEST_F(CoreFixture, FailedOpensBackOffDoublingUpToTheMost) {
  script->OpenResult = TLinkStatus::Down;
  const TChannelState a = StateOf("1");
  TClock::time_point now = T0;
  std::vector<long long> waits;
  for (int i = 0; i < 6; ++i) {
    const TClock::time_point retry = core.Step(now, &a);
    // An early call must return the same retry time and not push it back, or a caller that steps
    // often would postpone the attempt for ever.
    EXPECT_EQ(core.Step(retry - milliseconds(1), &a), retry) << "no attempt before the back-off";
    waits.push_back(std::chrono::duration_cast<milliseconds>(retry - now).count());
    now = retry;
  }
  EXPECT_EQ(waits, (std::vector<long long>{100, 200, 400, 800, 800, 800}));
  EXPECT_EQ(core.Health(), THealth::Down);
  EXPECT_EQ(core.LastError(), "refused");
}

TEST_F(CoreFixture, AReconnectionSendsTheWholeStateAgainAndResetsTheBackOff) {
  const TChannelState a = StateOf("10"), b = StateOf("11");
  core.Step(T0, &a);
  script->ServiceResult = TLinkStatus::Down;  // the connection is lost
  const TClock::time_point retry = core.Step(T0 + milliseconds(10), &b);
  // The loss is noticed at 10 ms and the first wait is 100 ms, so the retry is due at 110 ms.
  // State b is held until then.
  EXPECT_EQ(retry, T0 + milliseconds(110));
  EXPECT_EQ(core.Health(), THealth::Down);
  script->ServiceResult = TLinkStatus::Ready;
  core.Step(retry, &b);
  EXPECT_EQ(script->Events(), (Strings{"open", "send whole 10", "drop", "open", "send whole 11"}));
  // The next failure waits the first interval again.
  script->SendOk = false;
  const TChannelState c = StateOf("01");
  // 5 ms plus the first wait of 100 ms gives 105. Without the reset by the successful send the
  // wait would have doubled to 200 ms.
  EXPECT_EQ(core.Step(retry + milliseconds(5), &c), retry + milliseconds(105));
}

// Open succeeds in every round here. If that alone reset the back-off, the waits would stay at 100
// ms and a board that cannot switch would be reopened ten times a second.
TEST_F(CoreFixture, ALinkThatOpensButFailsEverySwitchBacksOffLikeOneThatIsAbsent) {
  script->SendOk = false;  // a board that answers but never switches
  const TChannelState a = StateOf("1");
  TClock::time_point now = T0;
  std::vector<long long> waits;
  for (int i = 0; i < 5; ++i) {
    const TClock::time_point retry = core.Step(now, &a);
    waits.push_back(std::chrono::duration_cast<milliseconds>(retry - now).count());
    now = retry;
  }
  EXPECT_EQ(waits, (std::vector<long long>{100, 200, 400, 800, 800}));
}

// A link whose identity is known from its settings: the lock is taken before it opens.
class TIdentityLink final : public TOutputLink {
 public:
  explicit TIdentityLink(std::string key) : key_(std::move(key)) {}
  TLinkStatus Open(std::string&) override {
    ++opens;
    return TLinkStatus::Ready;
  }
  bool Send(const TChannelState&, const TChannelState*, std::string&) override { return true; }
  void Drop() override { ++drops; }
  void Close(TClock::time_point) override {}
  // The first value is the key two links share when they drive the same device; the second is the
  // name the core puts at the start of its error message.
  TIdentity Identity() const override { return {key_, "плата «A1»"}; }
  int opens = 0, drops = 0;

 private:
  std::string key_;
};

// A link that records what it was told to show when it opened.
class TExpectLink final : public TOutputLink {
 public:
  void Expect(const TChannelState& state) override { expected_ = state; }
  TLinkStatus Open(std::string&) override {
    std::lock_guard lock(mutex);
    openedWith.push_back(Bits(expected_));
    return TLinkStatus::Ready;
  }
  bool Send(const TChannelState&, const TChannelState*, std::string&) override { return true; }
  void Drop() override {}
  void Close(TClock::time_point) override {}
  // Guards openedWith, which the worker's thread fills while the test's thread reads it.
  std::mutex mutex;
  Strings openedWith;

 private:
  TChannelState expected_;
};

TEST(OutputWorker, TheLinkOpensOnlyOnceTheFirstStateIsKnownAndIsToldIt) {
  auto owned = std::make_unique<TExpectLink>();
  TExpectLink& link = *owned;
  // The safe state differs from the state put later, so a link opened with the wrong one of the
  // two would show in openedWith.
  TOutputWorker worker(std::move(owned), StateOf("0100"), FastTiming());
  // Leaves time for a premature open. On a slow machine this can only miss one; it cannot make the
  // test fail wrongly.
  std::this_thread::sleep_for(milliseconds(50));
  {
    std::lock_guard lock(link.mutex);
    EXPECT_EQ(link.openedWith, Strings{}) << "nothing opened before a state was put";
  }
  worker.Put(StateOf("0001"));
  EXPECT_TRUE(Eventually([&] {
    std::lock_guard lock(link.mutex);
    return link.openedWith == Strings{"0001"};
  }));
}

TEST(IdentityLock, TheSecondOutputOnOneIdentityIsRefusedUntilTheFirstEnds) {
  velkon::testing_support::TempDir runtime;
  ::setenv("XDG_RUNTIME_DIR", runtime.Dir().c_str(), 1);
  const std::string key = "test:" + std::to_string(::getpid()) + ":board";
  const TChannelState a = StateOf("1");
  auto firstLink = std::make_unique<TIdentityLink>(key);
  auto first = std::make_unique<TOutputCore>(*firstLink, FastTiming());
  first->Step(T0, &a);
  EXPECT_EQ(first->Health(), THealth::Up);

  TIdentityLink secondLink(key);
  TOutputCore second(secondLink, FastTiming());
  const TClock::time_point retry = second.Step(T0, &a);
  EXPECT_EQ(second.Health(), THealth::Down);
  EXPECT_EQ(second.LastError(), "плата «A1» уже используется другим модулем этой же программы");
  EXPECT_EQ(secondLink.opens, 0) << "refused before it could touch the device";

  // From another process, the message names it.
  const pid_t child = ::fork();
  // The child starts with a copy of the parent's memory, including the first core, and must still
  // report the holder as another process, by the parent's pid. It leaves through _exit, so neither
  // destructors nor the test runner's exit handlers run in the copy.
  if (child == 0) {
    TIdentityLink link(key);
    TOutputCore core(link, FastTiming());
    core.Step(T0, &a);
    const std::string expected =
        "плата «A1» уже используется другой программой Velkon (процесс " +
        std::to_string(::getppid()) + ")";
    ::_exit(core.LastError() == expected ? 0 : 1);
  }
  // If fork or waitpid fails, status stays at -1, which WIFEXITED does not accept, so a child that
  // never ran cannot pass for a success.
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The core goes before the link it refers to. Its end frees the identity, and the second core is
  // then stepped at its retry time, since an earlier step would not try.
  first.reset();
  firstLink.reset();
  second.Step(retry, &a);
  EXPECT_EQ(second.Health(), THealth::Up);
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(IdentityLock, LivesInAFolderOfTheUsersOwnOnly) {
  velkon::testing_support::TempDir runtime;
  ::chmod(runtime.Dir().c_str(), 0777);
  ::setenv("XDG_RUNTIME_DIR", runtime.Dir().c_str(), 1);
  // Searching backwards from position 0 can match only at the very start, so npos means the path
  // does not begin with the runtime folder.
  EXPECT_EQ(LockFolder().rfind(runtime.Dir(), 0), std::string::npos)
      << "a folder others may write into is not taken";
  ::chmod(runtime.Dir().c_str(), 0700);
  EXPECT_EQ(LockFolder(), runtime.Dir() + "/velkon/");
  ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(OutputWorker, TheWorkerRunsAtTheSchedulingOfTheThreadThatPutsStates) {
  auto script = std::make_shared<TLinkScript>();
  // Lies outside the range of nice values, so it cannot be taken for a measured one.
  std::atomic<int> workerNice{-100};
  struct TNiceLink final : TOutputLink {
    // Set before the worker takes the link. The target is declared before the worker and so
    // outlives it, including any send made while stopping.
    std::atomic<int>* seen;
    TLinkStatus Open(std::string&) override { return TLinkStatus::Ready; }
    bool Send(const TChannelState&, const TChannelState*, std::string&) override {
      // On Linux, 0 stands for the calling thread here, so this reads the worker's own nice value.
      seen->store(::getpriority(PRIO_PROCESS, 0));
      return true;
    }
    void Drop() override {}
    void Close(TClock::time_point) override {}
  };
  auto link = std::make_unique<TNiceLink>();
  link->seen = &workerNice;
  TOutputWorker worker(std::move(link), StateOf("0"), FastTiming());
  // A caller at nice 7 (any process may lower its own priority): the step timer at a low level.
  std::thread caller([&] {
    ::setpriority(PRIO_PROCESS, 0, 7);
    // Put runs on a thread of its own because an unprivileged thread cannot count on getting its
    // old priority back; the test's thread keeps its own.
    worker.Put(StateOf("1"));
  });
  caller.join();
  EXPECT_TRUE(Eventually([&] { return workerNice.load() == 7; })) << workerNice.load();
}

TEST_F(CoreFixture, AConnectionThatStaysPendingTimesOut) {
  script->ServiceResult = TLinkStatus::Pending;
  const TChannelState a = StateOf("1");
  EXPECT_EQ(core.Step(T0, &a), T0 + milliseconds(1000));
  EXPECT_EQ(core.Health(), THealth::Connecting);
  // Reaching the deadline exactly already counts as a timeout. No state was sent meanwhile, as a
  // pending link is not ready for one.
  core.Step(T0 + milliseconds(1000), &a);
  EXPECT_EQ(core.Health(), THealth::Down);
  EXPECT_EQ(core.LastError(), "нет ответа за 1 с");
  EXPECT_EQ(script->Events(), (Strings{"open", "drop"}));
}

TEST_F(CoreFixture, ABusyLinkGetsOnlyTheLatestStateWhenItIsFree) {
  const TChannelState a = StateOf("100"), b = StateOf("110"), c = StateOf("111");
  core.Step(T0, &a);
  script->Busy = true;
  core.Step(T0 + milliseconds(1), &b);
  core.Step(T0 + milliseconds(2), &c);
  EXPECT_FALSE(core.Delivered(c));
  script->Busy = false;
  core.Step(T0 + milliseconds(3), &c);
  // State b was replaced while the link was busy and never goes out. The connection was not lost,
  // so c goes as a change and not whole.
  EXPECT_EQ(script->Events(), (Strings{"open", "send whole 100", "send 111"}));
}

TEST(LatestSlot, TakesTheNewestStateAndNothingTwice) {
  TLatestSlot slot;
  TChannelState taken;
  EXPECT_FALSE(slot.Take(taken));
  slot.Put(StateOf("1"));
  slot.Put(StateOf("0"));
  ASSERT_TRUE(slot.Take(taken));
  EXPECT_EQ(Bits(taken), "0");
  EXPECT_FALSE(slot.Take(taken));
}

// A counter in the channel bits: states put in rising order must come out rising.
TChannelState Counter(unsigned value) {
  TChannelState state(16);
  // The highest of the 16 bits goes to channel 0, so the printed bits read as a binary number: 5
  // becomes 0000000000000101. Higher bits of the value are dropped.
  for (int i = 0; i < 16; ++i) state.Set(i, (value >> (15 - i)) & 1u);
  return state;
}

unsigned CounterOf(const std::string& bits) {
  return static_cast<unsigned>(std::stoul(bits, nullptr, 2));
}

TEST(LatestSlot, ConcurrentTakesNeverGoBackwards) {
  TLatestSlot slot;
  std::atomic<bool> done{false};
  std::vector<unsigned> seen;
  std::thread taker([&] {
    TChannelState state;
    for (;;) {
      // The flag is read before Take. If it was set, the last Put had already happened and this
      // Take gets its state; read after an empty Take, it could end the loop with a state still in
      // the slot.
      const bool finished = done.load();
      if (slot.Take(state)) seen.push_back(CounterOf(Bits(state)));
      if (finished) break;
    }
  });
  for (unsigned i = 1; i <= 20000; ++i) slot.Put(Counter(i));
  done = true;
  taker.join();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 20000u);
  for (size_t i = 1; i < seen.size(); ++i) ASSERT_LT(seen[i - 1], seen[i]) << "at " << i;
}


// The size is compared first: for a shorter text the unsigned subtraction would wrap round and
// compare would throw.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(OutputWorker, AHangingPeerGetsOnlyTheLatestStateAfterwardsAndTheSafeStateLast) {
  auto script = std::make_shared<TLinkScript>();
  script->SendTime = milliseconds(1);
  // Larger than every counter put below, so the final state cannot be mistaken for one of them.
  const TChannelState safe = Counter(0xFFFF);
  {
    TOutputWorker worker(std::make_unique<TFakeLink>(script), safe, FastTiming());
    for (unsigned i = 1; i <= 250; ++i) worker.Put(Counter(i));
    ASSERT_TRUE(script->WaitFor([](const Strings& log) {
      return !log.empty() && EndsWith(log.back(), Bits(Counter(250)));
    }));
    // The gate closes before 251 is put, and the flood starts only once the worker is inside that
    // send. Otherwise 252 could replace 251 in the slot and the expected tail would depend on
    // timing.
    script->SetGate(true);
    worker.Put(Counter(251));
    ASSERT_TRUE(script->WaitUntilInSend());
    for (unsigned i = 252; i <= 500; ++i) worker.Put(Counter(i));
    script->SetGate(false);
    // Must be seen before the scope ends, because the worker's destructor stops it and the safe
    // state could then overtake 500.
    ASSERT_TRUE(script->WaitForEvent("send " + Bits(Counter(500))));
  }
  const Strings log = script->Events();
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log.front(), "open");
  std::vector<unsigned> sent;
  // Skips "open" at the front and the safe state and "close" at the end. Adding 2 to i, not
  // subtracting it from the size, avoids unsigned wrap-around.
  for (size_t i = 1; i + 2 < log.size(); ++i)
    sent.push_back(CounterOf(log[i].substr(log[i].rfind(' ') + 1)));
  for (size_t i = 1; i < sent.size(); ++i) EXPECT_LT(sent[i - 1], sent[i]) << "reordered at " << i;
  ASSERT_GE(sent.size(), 3u);
  // 251 was on its way when the peer hung; of the states put meanwhile only the newest went out.
  EXPECT_EQ(std::vector<unsigned>(sent.end() - 3, sent.end()),
            (std::vector<unsigned>{250, 251, 500}));
  EXPECT_EQ(log[log.size() - 2], "send " + Bits(safe));
  EXPECT_EQ(log.back(), "close");
}

TEST(OutputWorker, StoppingWithThePeerDownKeepsTryingUntilTheDeadline) {
  auto script = std::make_shared<TLinkScript>();
  script->OpenResult = TLinkStatus::Down;
  TWorkerTiming timing = FastTiming();
  // With a minute between attempts, any second "open" in the log must come from stopping.
  timing.BackoffFirst = timing.BackoffMost = milliseconds(60000);
  timing.StopRetry = milliseconds(100);
  TOutputWorker worker(std::make_unique<TFakeLink>(script), Counter(0), timing);
  worker.Put(Counter(1));
  ASSERT_TRUE(script->WaitForEvent("drop"));
  EXPECT_TRUE(Eventually([&] { return worker.Health() == THealth::Down; }));
  EXPECT_EQ(worker.LastError(), "refused");
  worker.Stop();  // the back-off is a minute away; stopping must not wait for it
  const Strings events = script->Events();
  const auto opens = std::count(events.begin(), events.end(), "open");
  // One attempt before stopping, then one at once and one every 100 ms of the 500 ms.
  EXPECT_GE(opens, 4) << ::testing::PrintToString(events);
  // One before, one at once and five at 100 to 500 ms make 7; the lower bound of 4 allows for a
  // slow machine.
  EXPECT_LE(opens, 7) << ::testing::PrintToString(events);
  EXPECT_EQ(events.back(), "close");
}

TEST(OutputWorker, APeerBackBeforeTheStopDeadlineGetsTheSafeState) {
  auto script = std::make_shared<TLinkScript>();
  TWorkerTiming timing = FastTiming();
  timing.BackoffFirst = timing.BackoffMost = milliseconds(60000);
  timing.Stop = milliseconds(3000);
  TOutputWorker worker(std::make_unique<TFakeLink>(script), StateOf("00"), timing);
  worker.Put(StateOf("01"));
  ASSERT_TRUE(script->WaitForEvent("send whole 01"));
  {
    // The worker's thread is already running and reads the script, so the change needs its lock.
    std::lock_guard lock(script->Mutex);
    script->ServiceResult = TLinkStatus::Down;  // the broker goes away
  }
  worker.Put(StateOf("11"));
  ASSERT_TRUE(script->WaitForEvent("drop"));
  // Stop blocks this thread until the worker is done, so the peer has to come back from another
  // one, 300 ms into the 3000 ms allowed.
  std::thread back([&] {
    std::this_thread::sleep_for(milliseconds(300));  // and comes back within the stop window
    std::lock_guard lock(script->Mutex);
    script->ServiceResult = TLinkStatus::Ready;
  });
  worker.Stop();
  back.join();
  const Strings events = script->Events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "send whole 00") << ::testing::PrintToString(events);
  EXPECT_EQ(events.back(), "close");
}

}  // namespace
}  // namespace kit::testing
