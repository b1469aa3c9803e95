// ModuleHost against the fixture modules: each test builds its own module folder from copies and
// follows, through the fixtures' event file, when the system really loads and releases them.
#include "core/modules/ModuleHost.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/common/Text.h"
#include "core/model/Sequence.h"
#include "core/model/progstep.h"
#include "core/modules/DynamicLibrary.h"
#include "core/run/RunEngine.h"
#include "core/run/StepTimer.h"
#include "core/run/TickDispatcher.h"
#include "core/settings/Options.h"
#include "support/Cp1251Reference.h"

namespace velkon {
namespace {

namespace fs = std::filesystem;

const std::string kFixtures = VELKON_FIXTURE_MODULES_DIR;

std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ModuleHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    root_ = fs::path(VELKON_TEST_SCRATCH_DIR) / name;
    fs::remove_all(root_);
    fs::create_directories(root_ / "Plugins");
    pluginsDir_ = (root_ / "Plugins").string() + "/";
    events_ = root_ / "events.txt";
    setenv("VELKON_FIXTURE_EVENTS", events_.c_str(), 1);
    host_ = std::make_unique<ModuleHost>(pluginsDir_);
  }

  void TearDown() override {
    host_.reset();
    unsetenv("VELKON_FIXTURE_EVENTS");
  }

  // Copies fixture module `fixture` into the module folder (or `folder` below the test's root)
  // under `asName`.
  void Install(const std::string& fixture, const std::string& asName,
               const std::string& folder = "Plugins") {
    fs::create_directories(root_ / folder);
    fs::copy_file(kFixtures + fixture, root_ / folder / asName,
                  fs::copy_options::overwrite_existing);
  }
  void Install(const std::string& fixture) { Install(fixture, fixture); }

  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(root_ / "Plugins" / name) << text;
  }

  std::vector<std::string> Events() const { return ReadLines(events_); }
  void ClearEvents() { fs::remove(events_); }

  fs::path root_;
  std::string pluginsDir_;
  fs::path events_;
  TMyOption options_;
  std::unique_ptr<ModuleHost> host_;
};

using TEvents = std::vector<std::string>;

TEST_F(ModuleHostTest, ListsOnlyModulesThatIdentifyThemselvesInCaseInsensitiveOrder) {
  Install("Good.so");
  Install("Good.so", "alpha.so");
  Install("Capital.SO");
  Install("NoControl.so");
  Install("WrongTag.so");
  Install("NoTag.so");
  Install("Good.so", "Good.txt");      // a module, but not by its name
  Install("Good.so", "Bad\nName.so");  // control characters are never listed
  WriteText("NotALibrary.so", "plain text");
  fs::create_directory(root_ / "Plugins" / "Folder.so");

  EXPECT_EQ(host_->ListModules(),
            (std::vector<std::string>{"alpha.so", "Capital.SO", "Good.so", "NoControl.so"}));

  // Every module loaded for the listing is released again, listed or not.
  const TEvents events = Events();
  const auto loads = std::count_if(events.begin(), events.end(),
                                   [](const std::string& e) { return e.starts_with("load "); });
  const auto unloads = std::count_if(events.begin(), events.end(),
                                     [](const std::string& e) { return e.starts_with("unload "); });
  EXPECT_EQ(loads, 6);  // alpha, Capital, Good, NoControl, WrongTag, NoTag
  EXPECT_EQ(unloads, loads);
  EXPECT_FALSE(host_->IsBound());
}

TEST_F(ModuleHostTest, MissingOrEmptyModuleFolderListsNothing) {
  EXPECT_TRUE(host_->ListModules().empty());
  ModuleHost missing((root_ / "NoSuchFolder").string() + "/");
  EXPECT_TRUE(missing.ListModules().empty());
}

struct TBindCase {
  const char* Dll;
  int32_t Count;
  bool Bound;
  bool HasControl;
  TEvents ExpectedEvents;
};

TEST_F(ModuleHostTest, BindingAdoptsTheCountOrFallsBackToZeroChannels) {
  Install("Good.so");
  Install("NoTag.so");
  Install("NoControl.so");
  Install("NoCount.so");
  WriteText("NotALibrary.so", "plain text");
  // Real modules just outside the folder, so that a path that escapes it would load something.
  Install("Good.so", "Good.so", ".");
  Install("Good.so", "Good.so", "Plugins/sub");

  const TBindCase cases[] = {
      {"Good.so", 8, true, true, {"load Good"}},
      {"NoTag.so", 4, true, true, {"load NoTag"}},  // binding never asks IsHardwareDLL
      {"NoControl.so", 6, true, false, {"load NoControl"}},
      {"NoCount.so", 0, false, false, {"load NoCount", "unload NoCount"}},
      {"", 0, false, false, {}},
      {"Missing.so", 0, false, false, {}},
      {"NotALibrary.so", 0, false, false, {}},
      {"../Good.so", 0, false, false, {}},
      {"..\\Good.so", 0, false, false, {}},
      {"sub/Good.so", 0, false, false, {}},
      {".", 0, false, false, {}},
      {"..", 0, false, false, {}},
  };
  for (const TBindCase& c : cases) {
    SCOPED_TRACE(std::string("DLL=\"") + c.Dll + "\"");
    ModuleHost host(pluginsDir_);
    ClearEvents();
    options_.DLL = c.Dll;
    options_.ChanelsCount = 99;
    options_.ChanelsCount = host.BindModule(options_.DLL);
    EXPECT_EQ(options_.ChanelsCount, c.Count);
    EXPECT_EQ(host.IsBound(), c.Bound);
    EXPECT_EQ(Events(), c.ExpectedEvents);
    // A call reaches the module only when it has Control.
    const uint8_t none = 0;
    EXPECT_EQ(host.CallControl(0, &none, 0) != crNoModule, c.HasControl);
  }
}

// A module folder may hold named pipes, devices and links. Only regular files are loaded, links
// followed; opening a pipe to find out would wait for a writer forever. Should anything open the
// pipe all the same, a writer comes after 10 s so that the test fails instead of hanging.
TEST_F(ModuleHostTest, ListingBindingAndInspectionOpenOnlyRegularFiles) {
  Install("Good.so", "Good.so", "elsewhere");
  const fs::path plugins = root_ / "Plugins";
  ASSERT_EQ(mkfifo((plugins / "Pipe.so").c_str(), 0600), 0);
  fs::create_symlink(plugins / "Pipe.so", plugins / "LinkToPipe.so");
  fs::create_symlink("/dev/zero", plugins / "Zero.so");
  fs::create_symlink(root_ / "elsewhere" / "Good.so", plugins / "Linked.so");

  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool hadToUnblock = false;
  std::thread rescue([&] {
    std::unique_lock lock(mutex);
    if (finished.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) return;
    hadToUnblock = true;
    // Opening the writing end lets a reader blocked in open go on; it then reads nothing.
    const int fd = open((plugins / "Pipe.so").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  });

  EXPECT_EQ(host_->ListModules(), std::vector<std::string>{"Linked.so"});
  for (const char* name : {"Pipe.so", "LinkToPipe.so", "Zero.so"}) {
    SCOPED_TRACE(name);
    options_.DLL = name;
    options_.ChanelsCount = 99;
    options_.ChanelsCount = host_->BindModule(options_.DLL);
    EXPECT_FALSE(host_->IsBound());
    EXPECT_EQ(options_.ChanelsCount, 0);
    EXPECT_FALSE(host_->InspectModule(name).HasInfo);
  }
  options_.DLL = "Linked.so";
  options_.ChanelsCount = host_->BindModule(options_.DLL);
  EXPECT_EQ(options_.ChanelsCount, 8);

  {
    std::lock_guard lock(mutex);
    done = true;
  }
  finished.notify_all();
  rescue.join();
  EXPECT_FALSE(hadToUnblock) << "a named pipe was opened";
}

// The count a module reports becomes the width of every step, button and lamp; above the limit
// the module is refused like one that does not load, and its inspection says why.
TEST_F(ModuleHostTest, ChannelCountsAboveTheLimitAreRefused) {
  Install("Recording.so");
  struct TCase {
    const char* Reported;
    int32_t Count;
    bool Bound;
    bool TooMany;
  };
  const TCase cases[] = {
      {"512", 512, true, false},    // a DMX universe
      {"1024", 1024, true, false},  // the limit itself
      {"1025", 0, false, true},
      {"2147483647", 0, false, true},
  };
  static_assert(kMaxChannelCount == 1024);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Reported);
    setenv("VELKON_RECORD_CHANNELS", c.Reported, 1);
    options_.DLL = "Recording.so";
    options_.ChanelsCount = 99;
    options_.ChanelsCount = host_->BindModule(options_.DLL);
    EXPECT_EQ(options_.ChanelsCount, c.Count);
    EXPECT_EQ(host_->IsBound(), c.Bound);
    const uint8_t none = 0;
    EXPECT_EQ(host_->CallControl(0, &none, 0) != crNoModule, c.Bound);
    const TModuleInspection inspection = host_->InspectModule("Recording.so");
    EXPECT_EQ(inspection.TooManyChannels, c.TooMany);
    EXPECT_EQ(inspection.ReportedChannels, std::stoll(c.Reported));
    EXPECT_TRUE(inspection.HasInfo);
  }
  unsetenv("VELKON_RECORD_CHANNELS");
}

TEST_F(ModuleHostTest, CallControlPassesTheCallThroughOrReturnsNoModule) {
  Install("Good.so");
  Install("NoControl.so");
  const uint8_t data[] = {0xA5, 0x00};

  EXPECT_EQ(host_->CallControl(8, data, 0), crNoModule);  // never bound

  options_.DLL = "Good.so";
  options_.ChanelsCount = host_->BindModule(options_.DLL);
  EXPECT_EQ(host_->CallControl(8, data, 0), -7);  // the module's own result, unchanged
  EXPECT_EQ(host_->CallControl(12, data, 0), -7);

  options_.DLL = "NoControl.so";
  options_.ChanelsCount = host_->BindModule(options_.DLL);
  EXPECT_EQ(options_.ChanelsCount, 6);
  EXPECT_EQ(host_->CallControl(6, data, 0), crNoModule);
  EXPECT_EQ(host_->CallControl(6, nullptr, 0), crNoModule);

  EXPECT_EQ(Events(), (TEvents{"load Good", "control Good 8 0 a5", "control Good 12 0 a5",
                               "unload Good", "load NoControl"}));
}

TEST_F(ModuleHostTest, RebindingReleasesAndLoadsTheModuleAgain) {
  Install("Good.so");
  Install("NoControl.so");
  options_.DLL = "Good.so";
  options_.ChanelsCount = host_->BindModule(options_.DLL);
  options_.ChanelsCount = host_->BindModule(options_.DLL);  // same module: its clean-up and initialisation run once more
  options_.DLL = "NoControl.so";
  options_.ChanelsCount = host_->BindModule(options_.DLL);
  EXPECT_EQ(options_.ChanelsCount, 6);
  options_.DLL = "Missing.so";
  options_.ChanelsCount = host_->BindModule(options_.DLL);
  EXPECT_EQ(options_.ChanelsCount, 0);
  EXPECT_FALSE(host_->IsBound());
  EXPECT_EQ(host_->CallControl(0, nullptr, 0), crNoModule);

  EXPECT_EQ(Events(), (TEvents{"load Good", "unload Good", "load Good", "unload Good",
                               "load NoControl", "unload NoControl"}));
}

// A description in the code page of the Russian interface reads as that code page maps it.
TEST_F(ModuleHostTest, Windows1251DescriptionIsDecodedByteForByte) {
  Install("Cp1251.so");
  EXPECT_EQ(host_->InspectModule("Cp1251.so").Description, testing_support::UpperHalfAsUtf8());
}

TEST_F(ModuleHostTest, InspectionReleasesThePreviousModuleBeforeLoadingTheNext) {
  Install("WithConfig.so");
  Install("CrLf.so");
  Install("NoTag.so");

  TModuleInspection first = host_->InspectModule("WithConfig.so");
  EXPECT_EQ(first.Description, "Fixture WithConfig.");
  EXPECT_TRUE(first.HasInfo);
  EXPECT_TRUE(first.HasConfig);
  EXPECT_TRUE(host_->InspectedHasConfig());

  TModuleInspection second = host_->InspectModule("CrLf.so");
  EXPECT_EQ(second.Description, "First line\r\nSecond line");
  EXPECT_EQ(SplitLines(second.Description),
            (std::vector<std::string>{"First line", "Second line"}));
  EXPECT_FALSE(second.HasConfig);
  EXPECT_FALSE(host_->InspectedHasConfig());
  host_->ConfigureModule(1);  // nothing to call: WithConfig is gone and CrLf has no Config

  TModuleInspection noInfo = host_->InspectModule("NoTag.so");
  EXPECT_EQ(noInfo.Description, "");
  EXPECT_FALSE(noInfo.HasInfo);
  EXPECT_FALSE(noInfo.HasConfig);

  TModuleInspection none = host_->InspectModule("");
  EXPECT_EQ(none.Description, "");
  EXPECT_FALSE(none.HasInfo);
  EXPECT_FALSE(none.HasConfig);

  EXPECT_EQ(Events(), (TEvents{"load WithConfig", "unload WithConfig", "load CrLf", "unload CrLf",
                               "load NoTag", "unload NoTag"}));
}

TEST_F(ModuleHostTest, InspectionRefusesNamesOutsideTheModuleFolder) {
  Install("WithConfig.so", "WithConfig.so", ".");
  for (const char* name : {"../WithConfig.so", "..", "Missing.so"}) {
    SCOPED_TRACE(name);
    TModuleInspection inspection = host_->InspectModule(name);
    EXPECT_EQ(inspection.Description, "");
    EXPECT_FALSE(inspection.HasConfig);
    EXPECT_FALSE(host_->InspectedHasConfig());
  }
  EXPECT_EQ(Events(), TEvents{});
}

TEST_F(ModuleHostTest, ConfigIsCalledWithTheOwnerWhileTheInspectedModuleIsLoaded) {
  Install("WithConfig.so");
  Install("Good.so");
  options_.DLL = "Good.so";
  options_.ChanelsCount = host_->BindModule(options_.DLL);  // another module is bound; Config goes to the inspected one

  host_->InspectModule("WithConfig.so");
  const intptr_t owner = static_cast<intptr_t>(0x7FFF1234);
  host_->ConfigureModule(owner);
  host_->ReleaseInspectedModule();
  EXPECT_FALSE(host_->InspectedHasConfig());
  host_->ConfigureModule(owner);  // released: nothing is called

  EXPECT_EQ(Events(), (TEvents{"load Good", "load WithConfig",
                               "config WithConfig " + std::to_string(owner), "unload WithConfig"}));
}

TEST_F(ModuleHostTest, ListingAndInspectionShareTheBoundModulesInstance) {
  Install("Good.so");
  options_.DLL = "Good.so";
  options_.ChanelsCount = host_->BindModule(options_.DLL);
  EXPECT_EQ(host_->ListModules(), std::vector<std::string>{"Good.so"});
  EXPECT_EQ(host_->InspectModule("Good.so").Description, "Fixture Good.");
  host_->ReleaseInspectedModule();
  const uint8_t data[] = {0x01};
  EXPECT_EQ(host_->CallControl(8, data, 0), -7);  // still bound and callable

  // The system counted the extra loads: one initialisation, no clean-up while bound.
  EXPECT_EQ(Events(), (TEvents{"load Good", "control Good 8 0 01"}));
}

// A module built for a contract this host does not know is looked at for its version and for
// nothing else: no entry of it runs, so a later incompatible change cannot crash the host. It
// is still listed (IsHardwareDLL keeps its meaning), so that the user can be told why.
TEST_F(ModuleHostTest, AModuleOfAnUnknownContractVersionIsRefusedUntouched) {
  struct TCase {
    const char* File;
    const char* Name;
    int32_t Version;
  };
  const TCase cases[] = {
      {"Future.so", "Future", VelkonModuleApiVersion + 1},
      {"ApiZero.so", "ApiZero", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    Install(c.File);
    const std::string name = c.Name;
    ClearEvents();
    EXPECT_EQ(host_->BindModule(c.File), 0);
    EXPECT_FALSE(host_->IsBound());
    EXPECT_EQ(host_->CallControl(8, nullptr, 0), crNoModule);

    const TModuleInspection inspection = host_->InspectModule(c.File);
    EXPECT_TRUE(inspection.UnknownApi);
    EXPECT_EQ(inspection.ApiVersion, c.Version);
    EXPECT_FALSE(inspection.HasInfo);
    EXPECT_FALSE(inspection.HasConfig);
    EXPECT_EQ(inspection.Description, "");
    EXPECT_FALSE(host_->InspectedHasConfig());
    host_->ConfigureModule(1);  // nothing to call

    EXPECT_EQ(Events(), (TEvents{"load " + name, "api " + name, "unload " + name, "load " + name,
                                 "api " + name, "unload " + name}));
    fs::remove(root_ / "Plugins" / c.File);
  }
  // Modules without the export, or of this host's version, are not refused.
  Install("Good.so");
  Install("Opening.so");
  for (const char* file : {"Good.so", "Opening.so"}) {
    SCOPED_TRACE(file);
    const TModuleInspection inspection = host_->InspectModule(file);
    EXPECT_FALSE(inspection.UnknownApi);
    EXPECT_EQ(inspection.ApiVersion, 0);
    EXPECT_TRUE(inspection.HasInfo);
  }
  Install("Future.so");
  EXPECT_EQ(host_->ListModules(), (std::vector<std::string>{"Future.so", "Good.so", "Opening.so"}));
}

// A module that asks to be opened is closed before every release: each binding's, each
// inspection's and the host's own at its end, after its last call and while it is still loaded.
// The bound instance is shared with the inspection's, and stays open while the bound load does.
TEST_F(ModuleHostTest, AnOpenedModuleIsClosedBeforeEveryRelease) {
  Install("Opening.so");
  Install("Good.so");
  const uint8_t data[] = {0xA5};
  const intptr_t owner = 77;

  EXPECT_EQ(host_->BindModule("Opening.so"), 8);
  EXPECT_EQ(host_->CallControl(8, data, 0), -7);
  host_->BindModule("Opening.so");  // rebinding
  EXPECT_EQ(Events(), (TEvents{"load Opening", "api Opening", "open Opening",
                               "control Opening 8 0 a5", "close Opening", "unload Opening",
                               "load Opening", "api Opening", "open Opening"}));

  ClearEvents();
  EXPECT_EQ(host_->InspectModule("Opening.so").Description, "Fixture Opening.");
  host_->ConfigureModule(owner);
  host_->InspectModule("Good.so");  // the inspection moves on: closed, still loaded for binding
  EXPECT_EQ(host_->CallControl(8, data, 0), -7);
  EXPECT_EQ(Events(), (TEvents{"api Opening", "open Opening", "config Opening 77", "close Opening",
                               "load Good", "control Opening 8 0 a5"}));

  ClearEvents();
  host_->BindModule("Good.so");  // another module
  EXPECT_EQ(Events(), (TEvents{"close Opening", "unload Opening"}));

  ClearEvents();
  host_->BindModule("Opening.so");
  host_->InspectModule("Opening.so");
  host_.reset();  // the end of the program
  EXPECT_EQ(Events(),
            (TEvents{"load Opening", "api Opening", "open Opening", "unload Good", "api Opening",
                     "open Opening", "close Opening", "close Opening", "unload Opening"}));
}

// The example module of the README, built exactly as printed there (a module of the first
// contract, without the version export): it keeps loading and running.
TEST_F(ModuleHostTest, TheReadmesExampleModuleLoadsAndRuns) {
  Install("Echo.so");
  EXPECT_EQ(host_->ListModules(), std::vector<std::string>{"Echo.so"});
  const TModuleInspection inspection = host_->InspectModule("Echo.so");
  EXPECT_FALSE(inspection.UnknownApi);
  EXPECT_EQ(inspection.Description, "Prints the states of 4 channels.\r\nAn example module.");
  host_->ReleaseInspectedModule();
  EXPECT_EQ(host_->BindModule("Echo.so"), 4);
  const uint8_t data[] = {0xA0};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(host_->CallControl(4, data, 0), crOk);
  EXPECT_EQ(host_->CallControl(5, data, 0), crTooManyChannels);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "1010\n");
}

// The recording module is what the command-line tool's tests and the benchmarks read; its line
// format is checked here once.
TEST_F(ModuleHostTest, RecordingModuleWritesOneLinePerControlCall) {
  Install("Recording.so");
  const fs::path record = root_ / "record.txt";
  setenv("VELKON_RECORD_FILE", record.c_str(), 1);
  setenv("VELKON_RECORD_CHANNELS", "20", 1);
  options_.DLL = "Recording.so";
  options_.ChanelsCount = host_->BindModule(options_.DLL);
  EXPECT_EQ(options_.ChanelsCount, 20);
  EXPECT_EQ(host_->ListModules(), std::vector<std::string>{"Recording.so"});

  const uint8_t data[] = {0x80, 0x0F, 0xF0};
  EXPECT_EQ(host_->CallControl(20, data, 0), 0);
  EXPECT_EQ(host_->CallControl(8, data, 0), 0);
  EXPECT_EQ(host_->CallControl(0, data, 0), 0);
  setenv("VELKON_RECORD_RESULT", "-4", 1);
  EXPECT_EQ(host_->CallControl(12, nullptr, 0), -4);
  unsetenv("VELKON_RECORD_RESULT");
  unsetenv("VELKON_RECORD_FILE");
  unsetenv("VELKON_RECORD_CHANNELS");
  EXPECT_EQ(host_->CallControl(20, data, 0), 0);  // no file named: nothing recorded

  const std::vector<std::string> lines = ReadLines(record);
  ASSERT_EQ(lines.size(), 4u);
  const std::string expectedTails[] = {"20 800FF0", "8 80", "0 -", "12 -"};
  long long previous = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    std::istringstream fields(lines[i]);
    long long timestamp = -1;
    std::string count, bytes, extra;
    fields >> timestamp >> count >> bytes;
    EXPECT_FALSE(fields >> extra);
    EXPECT_GT(timestamp, 0);
    EXPECT_GE(timestamp, previous);
    previous = timestamp;
    EXPECT_EQ(count + " " + bytes, expectedTails[i]);
  }

  options_.DLL = "Recording.so";
  options_.ChanelsCount = host_->BindModule(options_.DLL);
  EXPECT_EQ(options_.ChanelsCount, 12);  // the default without VELKON_RECORD_CHANNELS
}

// Control is called from the owner's thread and from the step timer's thread; the host lets one
// call in at a time. Three threads press on it here: the timer's (every tick of a run of 1 ms
// steps), the owner's (one more call with every selection) and one that keeps calling.
TEST_F(ModuleHostTest, ControlIsNeverCalledByTwoThreadsAtOnce) {
  Install("Overlap.so");
  options_.DLL = "Overlap.so";
  options_.ChanelsCount = host_->BindModule(options_.DLL);
  ASSERT_TRUE(host_->IsBound());
  DynamicLibrary instance(pluginsDir_ + "Overlap.so");  // the bound instance, loaded once more
  using TCounter = int32_t (*)();
  const auto overlaps = instance.Entry<TCounter>("OverlapFixtureOverlaps");
  const auto callers = instance.Entry<TCounter>("OverlapFixtureCallers");
  const auto calls = instance.Entry<TCounter>("OverlapFixtureCalls");
  ASSERT_TRUE(overlaps && callers && calls);

  constexpr int kSteps = 150;
  TSequence sequence(DefaultStepRuleOf(options_));
  for (int i = 0; i < kSteps; ++i) sequence.Append(std::make_unique<TStep>(8));
  const TStep off(8);
  TEventLoop loop;
  struct TView final : TSilentRunView {
    TView(ModuleHost& h, TEventLoop& l) : host(h), loop(l) {}
    void SelectStep(int) override {
      const uint8_t bits = 0x0F;
      host.CallControl(8, &bits, 0);
    }
    void Status() override {
      if (engine && !engine->Running()) loop.Quit();
    }
    ModuleHost& host;
    TEventLoop& loop;
    const TRunEngine* engine = nullptr;
  } view(*host_, loop);
  std::unique_ptr<TRunEngine> engine;
  TStepTimer timer(
      loop, [&](bool sent) { engine->TimerTimer(sent); },
      [&](const TTickOutput& out) { host_->CallControl(out.Count, out.Bytes(), 0); });
  engine = std::make_unique<TRunEngine>(
      sequence, SwitchOffRuleOf(options_), timer, view,
      [&](int32_t count, const uint8_t* data, int32_t reserved) {
        return host_->CallControl(count, data, reserved);
      },
      off);
  view.engine = engine.get();

  std::atomic<bool> done = false;
  std::thread other([&] {
    const uint8_t bits = 0xF0;
    while (!done) {
      host_->CallControl(8, &bits, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  engine->Start();
  loop.Run();
  done = true;
  other.join();

  EXPECT_EQ(overlaps(), 0);
  EXPECT_EQ(callers(), 3) << "the three threads all called";
  EXPECT_GT(calls(), 2 * kSteps);
}

// Writes the inputs file of the inputs module whole, so that a read never sees half of it.
void WriteInputs(const fs::path& file, const std::string& states) {
  const fs::path temporary = file.string() + ".new";
  std::ofstream(temporary, std::ios::binary) << states;
  fs::rename(temporary, file);
}

// What the host makes of a module's inputs: the count and states it reads, and "no inputs
// known" for every way a read can fail. A module without the pair has none.
TEST_F(ModuleHostTest, InputsAreReadOnlyAsFarAsTheModuleReadsThem) {
  Install("Inputs.so");
  Install("Recording.so");
  const fs::path inputs = root_ / "inputs";
  setenv("VELKON_INPUTS_FILE", inputs.c_str(), 1);
  setenv("VELKON_INPUTS_COUNT", "3", 1);
  WriteInputs(inputs, "101");
  ASSERT_EQ(host_->BindModule("Inputs.so"), 12);
  EXPECT_TRUE(host_->HasInputs());
  EXPECT_EQ(host_->InputCount(), 3);
  EXPECT_EQ(host_->ReadInput(1), std::optional<bool>(true));
  EXPECT_EQ(host_->ReadInput(2), std::optional<bool>(false));
  EXPECT_EQ(host_->ReadInput(3), std::optional<bool>(true));
  EXPECT_EQ(host_->ReadInput(4), std::nullopt) << "past the count";
  EXPECT_EQ(host_->ReadInput(0), std::nullopt);
  EXPECT_EQ(host_->ReadInput(-1), std::nullopt);
  uint8_t data[4] = {7, 7, 7, 7};
  EXPECT_EQ(host_->ReadInputs(3, data), crOk);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 4), (std::vector<uint8_t>{1, 0, 1, 7}));
  // More than the module reports is not asked of it.
  uint8_t wide[4] = {7, 7, 7, 7};
  EXPECT_EQ(host_->ReadInputs(4, wide), crTooManyChannels);
  EXPECT_EQ(host_->ReadInputs(0, wide), crNoData);
  EXPECT_EQ(std::vector<uint8_t>(wide, wide + 4), (std::vector<uint8_t>{7, 7, 7, 7}));

  // Every read is a new one: the module's newest states.
  WriteInputs(inputs, "010");
  EXPECT_EQ(host_->ReadInput(1), std::optional<bool>(false));
  EXPECT_EQ(host_->ReadInput(2), std::optional<bool>(true));

  // A failed read knows nothing, and leaves the caller's bytes alone.
  fs::remove(inputs);
  EXPECT_EQ(host_->ReadInput(2), std::nullopt);
  EXPECT_EQ(host_->ReadInputs(3, data), crIoError);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 4), (std::vector<uint8_t>{1, 0, 1, 7}));
  WriteInputs(inputs, "111");
  // A count the module cannot tell now: no inputs for that read.
  setenv("VELKON_INPUTS_COUNT", "-1", 1);
  EXPECT_EQ(host_->InputCount(), 0);
  EXPECT_EQ(host_->ReadInput(1), std::nullopt);
  setenv("VELKON_INPUTS_COUNT", "3", 1);
  EXPECT_EQ(host_->ReadInput(1), std::optional<bool>(true));

  ASSERT_EQ(host_->BindModule("Recording.so"), 12);
  EXPECT_FALSE(host_->HasInputs());
  EXPECT_EQ(host_->InputCount(), 0);
  EXPECT_EQ(host_->ReadInput(1), std::nullopt);
  EXPECT_EQ(host_->ReadInputs(1, data), crNoModule);
  host_->BindModule("");
  EXPECT_FALSE(host_->HasInputs());
  EXPECT_EQ(host_->ReadInput(1), std::nullopt);
  unsetenv("VELKON_INPUTS_FILE");
  unsetenv("VELKON_INPUTS_COUNT");
}

// The program's arrangement, inputs included: the engine's run on the real step timer reads
// the module's inputs at each step's end on the timer's thread. Row 2 waits for input 1 (a
// jump to itself while it is off); once it is on, row 3 branches past row 4 on input 2. The
// test switches the inputs after the module has seen row 2 a few times.
TEST_F(ModuleHostTest, ARunOnTheStepTimerWaitsForAnInputAndBranchesOnAnother) {
  Install("Inputs.so");
  const fs::path inputs = root_ / "inputs";
  const fs::path record = root_ / "record.txt";
  setenv("VELKON_INPUTS_FILE", inputs.c_str(), 1);
  setenv("VELKON_RECORD_FILE", record.c_str(), 1);
  setenv("VELKON_RECORD_CHANNELS", "8", 1);
  WriteInputs(inputs, "01");
  ASSERT_EQ(host_->BindModule("Inputs.so"), 8);

  options_.AutoOffAfter = true;
  TSequence sequence(DefaultStepRuleOf(options_));
  const struct {
    TNextKind kind;
    int32_t target, loops;
  } rows[] = {{TNextKind::nkNext, 0, 1},
              {TNextKind::nkIFGoto, 2, -1},  // waits while input 1 is off
              {TNextKind::nkIFGoto, 5, 2},   // input 2 on: on to row 5
              {TNextKind::nkNext, 0, 1},
              {TNextKind::nkStop, 0, 1}};
  for (size_t i = 0; i < std::size(rows); ++i) {
    auto step = std::make_unique<TStep>(8);
    step->Channels[0] = static_cast<uint8_t>(i + 1);
    step->SetNextKind(rows[i].kind);
    step->NextStep = rows[i].target;
    step->SetLoops(rows[i].loops);
    sequence.Append(std::move(step));
  }
  const TStep off(8);
  TEventLoop loop;
  struct TView final : TSilentRunView {
    explicit TView(TEventLoop& l) : loop(l) {}
    void Status() override {
      if (engine && !engine->Running()) loop.Quit();
    }
    TEventLoop& loop;
    const TRunEngine* engine = nullptr;
  } view(loop);
  std::unique_ptr<TRunEngine> engine;
  std::atomic<bool> readOnOwner = false;
  std::atomic<int> reads = 0;
  const auto owner = std::this_thread::get_id();
  // The timer the run attaches to, as in the program and velkon-cli: every deadline's move is
  // made on the timer's thread.
  TStepTimer timer(loop,
                   [&](const TTickOutput& out) { host_->CallControl(out.Count, out.Bytes(), 0); });
  engine = std::make_unique<TRunEngine>(
      sequence, SwitchOffRuleOf(options_), timer, view,
      [&](int32_t count, const uint8_t* data, int32_t reserved) {
        return host_->CallControl(count, data, reserved);
      },
      off);
  engine->SetInputs([&](int32_t input) {
    if (std::this_thread::get_id() == owner) readOnOwner = true;
    ++reads;
    return host_->ReadInput(input);
  });
  view.engine = engine.get();

  auto recorded = [&] {
    std::vector<std::string> bytes;
    for (const auto& line : ReadLines(record)) {
      std::istringstream fields(line);
      std::string timestamp, count, hex;
      fields >> timestamp >> count >> hex;
      bytes.push_back(hex);
    }
    return bytes;
  };
  // Switches input 1 on once row 2 has gone out five times (or, failing that, after 20 s, so
  // that the run ends and the checks below tell what went wrong).
  std::thread switcher([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
      const auto bytes = recorded();
      if (std::count(bytes.begin(), bytes.end(), "02") >= 5) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    WriteInputs(inputs, "11");
  });
  engine->Start();
  loop.Run();
  switcher.join();

  const std::vector<std::string> bytes = recorded();
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(bytes.begin(), bytes.begin() + 3),
            (std::vector<std::string>{"01", "01", "02"}));
  EXPECT_EQ(std::vector<std::string>(bytes.end() - 3, bytes.end()),
            (std::vector<std::string>{"03", "05", "00"}));
  EXPECT_GE(std::count(bytes.begin(), bytes.end(), "02"), 5) << "row 2 waited";
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), "04"), 0) << "row 4 was jumped over";
  EXPECT_GE(reads, 6);
  EXPECT_FALSE(readOnOwner) << "inputs are read where the run moves on: the timer's thread";
  EXPECT_FALSE(engine->Running());
  unsetenv("VELKON_INPUTS_FILE");
  unsetenv("VELKON_RECORD_FILE");
  unsetenv("VELKON_RECORD_CHANNELS");
}

TEST(DynamicLibraryTest, ReleasesItsLoadExactlyOnce) {
  const fs::path events = fs::path(VELKON_TEST_SCRATCH_DIR) / "dynamic_library_events.txt";
  fs::create_directories(events.parent_path());
  fs::remove(events);
  setenv("VELKON_FIXTURE_EVENTS", events.c_str(), 1);
  {
    DynamicLibrary empty;
    EXPECT_FALSE(empty.IsLoaded());
    EXPECT_EQ(empty.Symbol("Control"), nullptr);
    EXPECT_FALSE(DynamicLibrary("").IsLoaded());
    EXPECT_FALSE(DynamicLibrary(kFixtures + "Missing.so").IsLoaded());

    DynamicLibrary first(kFixtures + "Good.so");
    ASSERT_TRUE(first.IsLoaded());
    EXPECT_NE(first.Symbol("Control"), nullptr);
    EXPECT_EQ(first.Symbol("Config"), nullptr);
    DynamicLibrary moved(std::move(first));
    EXPECT_FALSE(first.IsLoaded());
    EXPECT_TRUE(moved.IsLoaded());
    DynamicLibrary other(kFixtures + "NoTag.so");
    other = std::move(moved);  // NoTag's load is dropped here
    EXPECT_EQ(ReadLines(events), (TEvents{"load Good", "load NoTag", "unload NoTag"}));
  }
  unsetenv("VELKON_FIXTURE_EVENTS");
  EXPECT_EQ(ReadLines(events), (TEvents{"load Good", "load NoTag", "unload NoTag", "unload Good"}));
}

}  // namespace
}  // namespace velkon
