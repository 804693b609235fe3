// User blocks as a user builds and runs them: the README's mass-spring-damper compiled by the
// system's cc and run by tarn-run under two solvers, and the bundled library's step functions
// under every solver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "model/sim_model.h"
#include "model_file/model_reader.h"
#include "support/process.h"
#include "support/recording_frontend.h"
#include "support/saved_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarn::testing {
namespace {

const std::string kExamples = TARN_EXAMPLES;

// The columns of a monitor's CSV file by their titles.
std::map<std::string, std::vector<double>> Columns(const std::string& path) {
  std::istringstream text(ReadFile(path));
  std::string line;
  std::vector<std::string> titles;
  std::map<std::string, std::vector<double>> columns;
  while (std::getline(text, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream cells(line);
    std::string cell;
    for (std::size_t i = 0; std::getline(cells, cell, ','); ++i) {
      if (titles.size() <= i) {
        titles.push_back(cell);
      } else {
        columns[titles[i]].push_back(std::stod(cell));
      }
    }
  }
  return columns;
}

// The first program of that name on PATH.
std::string OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

// m x'' + c x' + k x = F from rest, underdamped: the position and the velocity at t.
struct Oscillator {
  double m, c, k, F;
  std::pair<double, double> At(double t) const {
    const double wn = std::sqrt(k / m);
    const double zeta = c / (2 * std::sqrt(k * m));
    const double root = std::sqrt(1 - zeta * zeta);
    const double wd = wn * root;
    const double decay = std::exp(-zeta * wn * t);
    const double x = F / k * (1 - decay * (std::cos(wd * t) + zeta / root * std::sin(wd * t)));
    const double v = F / k * decay * wn / root * std::sin(wd * t);
    return {x, v};
  }
};

class UserBlockExample : public ::testing::Test {
 protected:
  ProcessResult TarnRun(std::vector<std::string> args) {
    args.insert(args.begin(), TARN_RUN);
    return RunProcess(args, dir.path().string());
  }

  TempDir dir;
};

TEST_F(UserBlockExample, MassSpringDamperBuildsWithCcAndFollowsTheClosedForm) {
  const std::string cc = OnPath("cc");
  ASSERT_FALSE(cc.empty()) << "no cc on PATH";
  // Built as the README says, into the user's own components folder; warnings would be the
  // example's or the header's fault.
  const std::filesystem::path components = dir.path() / "data" / "tarn" / "components";
  std::filesystem::create_directories(components);
  const ScopedEnv data_home("XDG_DATA_HOME", (dir.path() / "data").string());
  const ProcessResult built =
      RunProcess({cc, "-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Werror", "-shared", "-fPIC",
                  "-O2", "-I" TARN_SOURCE_INCLUDE, "-o", (components / "msd.so").string(),
                  kExamples + "/user_block/msd.c"},
                 dir.path().string());
  ASSERT_EQ(built.exit_code, 0) << built.err;
  EXPECT_EQ(built.err, "");

  // The parameters as the example model gives them.
  const std::string model_path = kExamples + "/user_block/msd.msm";
  RecordingFrontend frontend;
  SimModel model;
  SimSettings settings;
  ASSERT_EQ(LoadModelFile(frontend, model_path, model, settings), 1);
  std::map<std::string, double> p;
  for (const BlockParameter& parameter : model.components.at(0)->parameters) {
    p[parameter.name] = std::stod(parameter.value);
  }
  ASSERT_EQ(p.size(), 4u);
  const Oscillator file{p["m"], p["c"], p["k"], p["F"]};

  struct Case {
    std::string solver;
    std::vector<std::string> sets;
    Oscillator oscillator;
    double tolerance;  // of x and v against the closed form
  };
  const Case cases[] = {
      {"rk4", {}, file, 1e-8},
      {"dopri45", {}, file, 2e-6},
      {"rk4", {"--set", "MSD.k=8", "--set", "MSD.F=2.5"}, {file.m, file.c, 8, 2.5}, 1e-6},
  };
  std::map<std::string, std::vector<double>> positions;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.solver + " " + ::testing::PrintToString(c.sets));
    std::filesystem::remove_all(dir.path() / "out");
    std::vector<std::string> args = {"--solver", c.solver, "--monitor-dir", "out"};
    args.insert(args.end(), c.sets.begin(), c.sets.end());
    args.push_back(model_path);
    const ProcessResult run = TarnRun(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    auto columns = Columns(dir.File("out/Curves.csv"));
    const auto& t = columns["time"];
    ASSERT_EQ(t.size(), 1001u);
    EXPECT_DOUBLE_EQ(t.back(), 10.0);
    double x_error = 0, v_error = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      const auto [x, v] = c.oscillator.At(t[i]);
      x_error = std::max(x_error, std::abs(columns["MSD.x"][i] - x));
      v_error = std::max(v_error, std::abs(columns["MSD.v"][i] - v));
    }
    EXPECT_LT(x_error, c.tolerance);
    EXPECT_LT(v_error, c.tolerance);
    if (c.sets.empty()) positions[c.solver] = columns["MSD.x"];
  }
  // The two solvers agree with each other as closely as the looser one with the closed form.
  ASSERT_EQ(positions["rk4"].size(), positions["dopri45"].size());
  for (std::size_t i = 0; i < positions["rk4"].size(); ++i) {
    EXPECT_NEAR(positions["rk4"][i], positions["dopri45"][i], 2e-6) << i;
  }

  // The library's own check of its parameters stops the run, naming the block.
  const ProcessResult refused = TarnRun({"--set", "MSD.m=-1", model_path});
  EXPECT_NE(refused.exit_code, 0);
  EXPECT_NE(refused.err.find("模块MSD的init函数返回1：质量 m 必须大于 0，而不是 -1"),
            std::string::npos)
      << refused.err;
  // And tarn's: a parameter the library does not declare.
  const ProcessResult unknown = TarnRun({"--set", "MSD.mass=2", model_path});
  EXPECT_NE(unknown.exit_code, 0);
  EXPECT_NE(unknown.err.find("模块MSD的参数mass未在动态链接库msd.so中声明"), std::string::npos)
      << unknown.err;
}

// The README shows the example's source whole, as the file has it.
TEST(UserBlockReadme, ShowsTheExampleAsItIs) {
  const std::string readme = ReadFile(kExamples + "/../README.md");
  const std::string source = ReadFile(kExamples + "/user_block/msd.c");
  ASSERT_FALSE(source.empty());
  EXPECT_NE(readme.find("```c\n" + source + "```\n"), std::string::npos);
}

// The bundled library's first-order lag is a step function with its output wired back: every
// solver runs it alike, as the recurrence y[n] = y[n-1] + h/tau (1 - y[n-1]) from y[-1] = 0 under
// the unit step. That leads the continuous lag 1 - e^(-t/tau) by one step, so it stays within
// h/tau of it, and a little more for Euler's error.
TEST_F(UserBlockExample, StepFunctionsRunUnderEverySolver) {
  const double h = 0.01, tau = 0.5;
  for (const char* solver : {"list", "euler", "rk4", "dopri45", "bdf"}) {
    SCOPED_TRACE(solver);
    std::filesystem::remove_all(dir.path() / "out");
    const ProcessResult run =
        TarnRun({"--solver", solver, "--monitor-dir", "out", kExamples + "/lag.msm"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    auto columns = Columns(dir.File("out/Curves.csv"));
    const auto& t = columns["time"];
    const auto& y = columns["Lag.y"];
    ASSERT_EQ(y.size(), 301u);
    for (std::size_t n = 0; n < y.size(); ++n) {
      EXPECT_NEAR(y[n], 1 - std::pow(1 - h / tau, static_cast<double>(n + 1)), 1e-12) << n;
      EXPECT_NEAR(y[n], 1 - std::exp(-t[n] / tau), 1.25 * h / tau) << n;
    }
  }
}

}  // namespace
}  // namespace tarn::testing
