// The built fenwold-cfg as a child process, for the process tests: real standard streams, exit
// statuses, its settings, configuration and state folders in a place of the test's own. A test
// that sets a fault runs the test build, fenwold-cfg-test, which alone has the fault seam.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/path.h"
#include "support/fixtures.h"
#include "support/process.h"

namespace fenwold {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

struct Launch {
  explicit Launch(std::vector<std::string> a) : args(std::move(a)) {}
  std::vector<std::string> args;
  std::string input;
  std::string cwd;  // empty: the test's own
  // The executable to run; empty: the installed program, or with a fault its test build.
  std::string tool;
  std::string stdout_path;    // empty: captured
  bool close_stdout = false;  // start with standard output closed
  std::string fault;          // FENWOLD_TEST_FAULT for the child
};

class ProcessTest : public ::testing::Test {
 protected:
  test::ChildProcess Child(const Launch& launch) {
    test::WriteAll(dir_.File("stdin"), launch.input);
    test::ChildProcess child;
    child.program = !launch.tool.empty()   ? launch.tool
                    : launch.fault.empty() ? FENWOLD_CFG_PATH
                                           : FENWOLD_CFG_TEST_PATH;
    child.args = launch.args;
    child.stdin_path = dir_.File("stdin");
    child.stdout_path = launch.stdout_path.empty() ? dir_.File("stdout") : launch.stdout_path;
    child.stderr_path = dir_.File("stderr");
    child.close_stdout = launch.close_stdout;
    child.cwd = launch.cwd;
    child.environment = settings_.Environment();
    if (!launch.fault.empty()) {
      child.environment.emplace_back("FENWOLD_TEST_FAULT", launch.fault);
      child.environment.emplace_back("FENWOLD_TEST_HOLD_MARK", dir_.File("held"));
    }
    return child;
  }
  Outcome Collect(const Launch& launch, int status) {
    return {status, launch.stdout_path.empty() ? test::ReadAll(dir_.File("stdout")) : "",
            test::ReadAll(dir_.File("stderr"))};
  }
  // Runs the tool with its settings in a place of this test, never the user's.
  Outcome Run(const Launch& launch) { return Collect(launch, test::RunChild(Child(launch))); }
  Outcome Run(std::vector<std::string> args, std::string input = "") {
    Launch launch(std::move(args));
    launch.input = std::move(input);
    return Run(launch);
  }

  test::TempDir dir_;
  std::string config_ = dir_.File("config");
  test::PrivateSettings settings_{config_};
  std::string demo_ = dir_.File("demo");
  std::string gob_ = JoinPath(demo_, "fenwold_pc.gob");
  std::string catalogue_ = JoinPath(demo_, "List.txt");
};

// A demo archive and a patch of letters for it.
class ProcessFaults : public ProcessTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(Run({"make-demo", demo_}).status, 0);
    std::string patch(220349, '\0');
    for (std::size_t i = 0; i < patch.size(); ++i) patch[i] = static_cast<char>('a' + i % 26);
    test::WriteAll(patch_, patch);
    before_ = test::Digest(gob_);
  }
  // Starts the tool with a "hold" fault and waits until it is held there.
  std::unique_ptr<test::RunningChild> StartHeld(Launch launch, const std::string& hold_at) {
    launch.fault = hold_at;
    std::filesystem::remove(PathFromUtf8(dir_.File("held")));
    auto child = std::make_unique<test::RunningChild>(Child(launch));
    EXPECT_TRUE(child->started());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(PathFromUtf8(dir_.File("held")))) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the tool was not held at " << hold_at;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return child;
  }
  Launch On(std::vector<std::string> args) {
    args.insert(args.begin(), {"--gob", gob_, "--catalogue", catalogue_});
    return Launch(std::move(args));
  }
  std::string patch_ = dir_.File("in.cfg");
  std::string before_;
};

}  // namespace fenwold
