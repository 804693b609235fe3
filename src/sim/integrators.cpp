/*
 * Advances the states of an OdeSystem between output times, either with fixed Euler or RK4 steps
 * or through the SUNDIALS solvers ERKStep and CVODE. MakeIntegrator picks the implementation,
 * Start must run before the first Advance and again after a jump, and Advance then calls back into
 * the system for derivatives, bounds and step notices. The library solvers may step past an output
 * time, so Advance steps until that time is covered and interpolates back to it. When a system
 * callback returns false, the run ends with kSystemStopped, which is kept apart from a numerical
 * failure reported through Fail.
 */
#include "integrators.h"

#include <arkode/arkode_erkstep.h>
#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_band.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunlinsol/sunlinsol_spgmr.h>
#include <sunmatrix/sunmatrix_band.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/text_format.h"
#include "sim_engine.h"

namespace tarn {

namespace {

// The library gives up where it would need a step this much smaller than the run's span.
constexpr double kSmallestStepOfSpan = 1e-14;
// Steps within one output interval beyond which a variable-step solver gives up.
constexpr long kMaxStepsPerInterval = 1000000;

// Euler and RK4: each output interval split evenly into steps no longer than the maximum.
class FixedStep final : public Integrator {
 public:
  // RK4 needs three more slopes and a stage vector, while for Euler those stay empty and must not
  // be touched.
  FixedStep(OdeSystem& system, bool rk4, std::int64_t substeps)
      : system_(system), rk4_(rk4), substeps_(substeps) {
    const std::size_t n = system.size();
    x_.resize(n);
    k1_.resize(n);
    if (rk4) {
      k2_.resize(n);
      k3_.resize(n);
      k4_.resize(n);
      stage_.resize(n);
    }
  }

  bool Start(double time, const double* x, double /*stop*/) override {
    time_ = time;
    std::copy(x, x + x_.size(), x_.begin());
    return true;
  }

  // The step comes from the actual interval: going from 2.0 to 2.1 with 4 substeps gives h = 0.025
  // and steps starting at 2.0, 2.025, 2.05 and 2.075. If the system stops the run midway, x is not
  // written and time_ and the statistics stay as they were, though x_ may already have moved.
  Result Advance(double time, double* x) override {
    const double h = (time - time_) / static_cast<double>(substeps_);
    const std::size_t n = x_.size();
    for (std::int64_t i = 0; i < substeps_; ++i) {
      // Computed from the step index rather than by adding h repeatedly, so rounding does not
      // build up over many substeps.
      const double t = time_ + static_cast<double>(i) * h;
      if (!system_.Derivatives(t, x_.data(), k1_.data())) return Result::kSystemStopped;
      if (!rk4_) {
        for (std::size_t j = 0; j < n; ++j) x_[j] += h * k1_[j];
      } else {
        const double half = 0.5 * h;
        // stage_ holds the trial states, so x_ keeps the values from the start of the step until
        // all four slopes are known.
        for (std::size_t j = 0; j < n; ++j) stage_[j] = x_[j] + half * k1_[j];
        if (!system_.Derivatives(t + half, stage_.data(), k2_.data())) {
          return Result::kSystemStopped;
        }
        for (std::size_t j = 0; j < n; ++j) stage_[j] = x_[j] + half * k2_[j];
        if (!system_.Derivatives(t + half, stage_.data(), k3_.data())) {
          return Result::kSystemStopped;
        }
        for (std::size_t j = 0; j < n; ++j) stage_[j] = x_[j] + h * k3_[j];
        if (!system_.Derivatives(t + h, stage_.data(), k4_.data())) return Result::kSystemStopped;
        // Classic weights 1, 2, 2, 1 over 6. For dx/dt = x with x = 1 and h = 1 the slopes are 1,
        // 1.5, 1.75 and 2.75, and the new state is 1 + 10.25 / 6, about 2.708.
        const double sixth = h / 6.0;
        for (std::size_t j = 0; j < n; ++j) {
          x_[j] += sixth * (k1_[j] + 2.0 * (k2_[j] + k3_[j]) + k4_[j]);
        }
      }
      // Accept may change x_ in place, so the next substep starts from the bounded states.
      if (!system_.Accept(t + h, x_.data())) return Result::kSystemStopped;
      // The last substep ends at the output time itself, which StepAccepted does not cover, so it
      // is skipped there.
      if (i + 1 < substeps_ && !system_.StepAccepted(t + h, x_.data())) {
        return Result::kSystemStopped;
      }
    }
    accepted_ += substeps_;
    smallest_ = std::min(smallest_, std::abs(h));
    // Takes the requested time instead of the summed substeps, so the next interval starts exactly
    // where the caller believes it does.
    time_ = time;
    std::copy(x_.begin(), x_.end(), x);
    return Result::kDone;
  }

  void AddStats(SolverStats& stats) const override {
    stats.accepted += accepted_;
    // Without a finished interval smallest_ is still infinity, which must not reach the
    // statistics.
    if (accepted_ > 0) stats.min_step = smallest_;
  }

 private:
  OdeSystem& system_;
  bool rk4_;
  std::int64_t substeps_;
  double time_ = 0.0;
  std::vector<double> x_, k1_, k2_, k3_, k4_, stage_;
  std::int64_t accepted_ = 0;
  double smallest_ = std::numeric_limits<double>::infinity();
};

// What both library solvers share: the context, the state vector, the error handler that keeps
// the library's messages for the failure text instead of printing them, and the one-step loop
// that watches the step size.
class LibrarySolver : public Integrator {
 public:
  // The vector needs the context, so creation stops at the first failure. A constructor cannot
  // return an error, so the outcome is left in ok_ for MakeIntegrator to check.
  LibrarySolver(OdeSystem& system, const SimSettings& settings, double span)
      : system_(system), settings_(settings), span_(span) {
    ok_ = SUNContext_Create(nullptr, &context_) == 0;
    if (ok_) y_ = N_VNew_Serial(static_cast<sunindextype>(system.size()), context_);
    ok_ = ok_ && y_ != nullptr;
  }
  // Runs after the derived destructor, which has by then released the solver memory that uses this
  // vector and context. The vector goes before the context it was created in.
  ~LibrarySolver() override {
    if (y_ != nullptr) N_VDestroy(y_);
    if (context_ != nullptr) SUNContext_Free(&context_);
  }
  LibrarySolver(const LibrarySolver&) = delete;
  LibrarySolver& operator=(const LibrarySolver&) = delete;

  bool ok() const { return ok_; }

  // Takes single library steps until reached_ covers the requested time, then interpolates. If a
  // step runs from 0.08 to 0.25, the call for 0.1 interpolates inside it, and the call for 0.2
  // takes no step at all and interpolates again.
  Result Advance(double time, double* x) override {
    long steps = 0;
    while (reached_ < time) {
      if (++steps > kMaxStepsPerInterval) {
        return Fail(reached_, StrPrintf("一个输出步长内超过%ld步", kMaxStepsPerInterval));
      }
      double reached = reached_;
      const int flag = OneStep(time, reached);
      // Must come before the flag test: a stop raised in Rhs also makes the library return a
      // negative flag, and would otherwise be reported as a solver failure.
      if (system_stopped_) return Result::kSystemStopped;
      // Positive flags, such as the one for arriving at the stop time, count as success.
      if (flag < 0) return Fail(CurrentTime(), LibraryText(flag));
      smallest_ = std::min(smallest_, std::abs(LastStep()));
      ++accepted_;
      reached_ = reached;
      // Steps that land on or beyond the output time are not reported here. The system sees the
      // states as the library returned them, before any bounds are applied.
      if (reached < time && !system_.StepAccepted(reached, N_VGetArrayPointer(y_))) {
        return Result::kSystemStopped;
      }
    }
    // Overwrites y_ with the solution interpolated at the output time, since the last step may
    // have ended later.
    if (GetState(time) < 0) return Fail(time, LibraryText(-1));
    const double* y = N_VGetArrayPointer(y_);
    std::copy(y, y + system_.size(), x);
    // Bounds are applied to the caller's copy, so y_ is not altered by them.
    if (!system_.Accept(time, x)) return Result::kSystemStopped;
    return Result::kDone;
  }

  void AddStats(SolverStats& stats) const override {
    stats.accepted += accepted_;
    stats.rejected += rejected_ + Rejections();
    if (accepted_ > 0) {
      // A min_step of zero means nothing has been recorded yet, so it is replaced rather than
      // compared.
      stats.min_step = stats.min_step > 0 ? std::min(stats.min_step, smallest_) : smallest_;
    }
  }

 protected:
  // Callback for both libraries, with data being the solver registered as user data. It sets
  // system_stopped_ so that Advance can tell a stop by the system from a failure of the library.
  static int Rhs(realtype time, N_Vector y, N_Vector dy, void* data) {
    auto& self = *static_cast<LibrarySolver*>(data);
    if (!self.system_.Derivatives(time, N_VGetArrayPointer(y), N_VGetArrayPointer(dy))) {
      self.system_stopped_ = true;
      return -1;  // unrecoverable: the run stops
    }
    return 0;
  }
  static void KeepMessage(int code, const char* /*module*/, const char* /*function*/, char* text,
                          void* data) {
    // Negative codes are errors and warnings are dropped. A later error replaces an earlier one,
    // and Load clears the text on a restart.
    if (code < 0) static_cast<LibrarySolver*>(data)->message_ = text;
  }

  // Loads `x` at `time` into the vector and marks where the solver stands.
  void Load(double time, const double* x) {
    double* y = N_VGetArrayPointer(y_);
    std::copy(x, x + system_.size(), y);
    reached_ = time;
    system_stopped_ = false;
    message_.clear();
  }
  std::string LibraryText(int flag) const {
    return message_.empty() ? StrPrintf("错误代码%d", flag) : message_;
  }
  virtual int OneStep(double toward, double& reached) = 0;
  virtual double LastStep() const = 0;
  virtual double CurrentTime() const = 0;
  virtual int GetState(double time) = 0;
  // Rejections the library counted since its last restart; folded in before each restart.
  virtual long Rejections() const = 0;
  void FoldRejections() { rejected_ += Rejections(); }

  OdeSystem& system_;
  SimSettings settings_;
  double span_;
  SUNContext context_ = nullptr;
  N_Vector y_ = nullptr;
  // Created and freed by the derived class, because ERKStep and CVODE have their own free
  // functions.
  void* memory_ = nullptr;
  bool ok_ = false;
  bool started_ = false;

 private:
  double reached_ = 0.0;
  bool system_stopped_ = false;
  std::string message_;
  std::int64_t accepted_ = 0;
  std::int64_t rejected_ = 0;
  double smallest_ = std::numeric_limits<double>::infinity();
};

// Explicit solver with adaptive steps, using the Dormand-Prince pair of orders 4 and 5 from
// ERKStep. The first Start creates and configures the library memory, and later ones reinitialise
// it and keep the options.
class DormandPrince final : public LibrarySolver {
 public:
  using LibrarySolver::LibrarySolver;
  ~DormandPrince() override {
    if (memory_ != nullptr) ERKStepFree(&memory_);
  }
  DormandPrince(const DormandPrince&) = delete;
  DormandPrince& operator=(const DormandPrince&) = delete;

  bool Start(double time, const double* x, double stop) override {
    Load(time, x);
    if (!started_) {
      memory_ = ERKStepCreate(&Rhs, time, y_, context_);
      if (memory_ == nullptr) return false;
      started_ = true;
      // The error handler goes first so that messages from the following setup calls are captured
      // too.
      if (ERKStepSetErrHandlerFn(memory_, &KeepMessage, this) != 0 ||
          ERKStepSetUserData(memory_, this) != 0 ||
          ERKStepSetTableNum(memory_, ARKODE_DORMAND_PRINCE_7_4_5) != 0 ||
          ERKStepSStolerances(memory_, settings_.rtol, settings_.atol) != 0) {
        return false;
      }
      // An infinite max_step means no limit, which is what the library does when none is set.
      if (std::isfinite(settings_.max_step) && ERKStepSetMaxStep(memory_, settings_.max_step)) {
        return false;
      }
      // Scales with the run: a span of 10 gives a smallest step of 1e-13.
      if (ERKStepSetMinStep(memory_, kSmallestStepOfSpan * span_) != 0) return false;
    } else {
      // Must precede the reinitialisation, which sets the library's counters back to zero and
      // would lose the earlier rejections.
      FoldRejections();
      if (ERKStepReInit(memory_, &Rhs, time, y_) != 0) return false;
    }
    // Needed after creation and after a restart alike, since the stop time comes with the call.
    // Steps may overshoot an output time but not this one.
    return ERKStepSetStopTime(memory_, stop) == 0;
  }

 private:
  int OneStep(double toward, double& reached) override {
    return ERKStepEvolve(memory_, toward, y_, &reached, ARK_ONE_STEP);
  }
  double LastStep() const override {
    double h = 0;
    ERKStepGetLastStep(memory_, &h);
    return h;
  }
  double CurrentTime() const override {
    double t = 0;
    ERKStepGetCurrentTime(memory_, &t);
    return t;
  }
  // Derivative order 0 asks for the interpolated solution itself, which is written into y_.
  int GetState(double time) override { return ERKStepGetDky(memory_, time, 0, y_); }
  long Rejections() const override {
    long failures = 0;
    // Statistics may be requested before the first Start, when there is no library memory to ask.
    if (memory_ != nullptr) ERKStepGetNumErrTestFails(memory_, &failures);
    return failures;
  }
};

// Implicit solver for stiff systems, built on CVODE's BDF method. It follows the same start and
// restart pattern as the explicit one, but also owns a linear solver and, except for GMRES, a
// matrix. No Jacobian function is supplied, so CVODE approximates it by differences, which calls
// Rhs additional times.
class Bdf final : public LibrarySolver {
 public:
  Bdf(OdeSystem& system, const SimSettings& settings, double span)
      : LibrarySolver(system, settings, span),
        linear_(
            ChooseLinearSolver(system.size(), system.LowerBandwidth(), system.UpperBandwidth())) {}
  // The integrator memory refers to the linear solver and matrix, so it is released before them.
  ~Bdf() override {
    if (memory_ != nullptr) CVodeFree(&memory_);
    if (solver_ != nullptr) SUNLinSolFree(solver_);
    if (matrix_ != nullptr) SUNMatDestroy(matrix_);
  }
  Bdf(const Bdf&) = delete;
  Bdf& operator=(const Bdf&) = delete;

  bool Start(double time, const double* x, double stop) override {
    Load(time, x);
    if (!started_) {
      memory_ = CVodeCreate(CV_BDF, context_);
      if (memory_ == nullptr) return false;
      started_ = true;
      // The order in this chain matters: CVodeInit has to succeed before tolerances and the linear
      // solver can be attached, and the handler comes first to catch their messages.
      if (CVodeSetErrHandlerFn(memory_, &KeepMessage, this) != 0 ||
          CVodeInit(memory_, &Rhs, time, y_) != 0 || CVodeSetUserData(memory_, this) != 0 ||
          CVodeSStolerances(memory_, settings_.rtol, settings_.atol) != 0 || !SetLinearSolver()) {
        return false;
      }
      if (std::isfinite(settings_.max_step) && CVodeSetMaxStep(memory_, settings_.max_step)) {
        return false;
      }
      if (CVodeSetMinStep(memory_, kSmallestStepOfSpan * span_) != 0) return false;
    } else {
      FoldRejections();
      if (CVodeReInit(memory_, time, y_) != 0) return false;
    }
    return CVodeSetStopTime(memory_, stop) == 0;
  }

 private:
  // A matrix that cannot be created leaves solver_ null, so the single check after the switch
  // covers both failures. What was created before a failure is released by the destructor.
  bool SetLinearSolver() {
    const auto n = static_cast<sunindextype>(system_.size());
    switch (linear_) {
      case LinearSolver::kDense:
        matrix_ = SUNDenseMatrix(n, n, context_);
        if (matrix_ != nullptr) solver_ = SUNLinSol_Dense(y_, matrix_, context_);
        break;
      case LinearSolver::kBand: {
        const auto lower = static_cast<sunindextype>(system_.LowerBandwidth());
        const auto upper = static_cast<sunindextype>(system_.UpperBandwidth());
        // SUNDIALS takes the upper bandwidth before the lower one. Swapping them would still
        // compile but would store the wrong diagonals for an asymmetric band.
        matrix_ = SUNBandMatrix(n, upper, lower, context_);
        if (matrix_ != nullptr) solver_ = SUNLinSol_Band(y_, matrix_, context_);
        break;
      }
      case LinearSolver::kGmres:
        // matrix_ stays null here, which makes CVODE work with Jacobian-vector products instead of
        // a stored matrix.
        solver_ = SUNLinSol_SPGMR(y_, SUN_PREC_NONE, 20, context_);
        break;
    }
    if (solver_ == nullptr) return false;
    return CVodeSetLinearSolver(memory_, solver_, matrix_) == 0;
  }
  int OneStep(double toward, double& reached) override {
    return CVode(memory_, toward, y_, &reached, CV_ONE_STEP);
  }
  double LastStep() const override {
    double h = 0;
    CVodeGetLastStep(memory_, &h);
    return h;
  }
  double CurrentTime() const override {
    double t = 0;
    CVodeGetCurrentTime(memory_, &t);
    return t;
  }
  int GetState(double time) override { return CVodeGetDky(memory_, time, 0, y_); }
  long Rejections() const override {
    long error_tests = 0, convergence = 0;
    if (memory_ == nullptr) return 0;
    CVodeGetNumErrTestFails(memory_, &error_tests);
    CVodeGetNumNonlinSolvConvFails(memory_, &convergence);
    // Convergence failures of the nonlinear solver count as rejections too. The explicit solver
    // has no such solve and reports error test failures alone.
    return error_tests + convergence;
  }

  LinearSolver linear_;
  SUNMatrix matrix_ = nullptr;
  SUNLinearSolver solver_ = nullptr;
};

}  // namespace

// The band test comes before the upper dense limit, so a narrow band wins at any size above
// kDenseStates. With 500 states, bandwidths 10 and 10 give band, while 30 and 30 give dense. With
// 5000 states, 30 and 30 give GMRES.
LinearSolver ChooseLinearSolver(std::size_t states, std::size_t lower, std::size_t upper) {
  if (states <= kDenseStates) return LinearSolver::kDense;
  if (lower + upper <= kBandLimit) return LinearSolver::kBand;
  if (states <= kDenseLimit) return LinearSolver::kDense;
  return LinearSolver::kGmres;
}

const char* LinearSolverName(LinearSolver solver) {
  switch (solver) {
    case LinearSolver::kDense:
      return "dense";
    case LinearSolver::kBand:
      return "band";
    case LinearSolver::kGmres:
      return "gmres";
  }
  // Reached only by a value outside the enumerators.
  return "dense";
}

// The integrator keeps a reference to system, which must therefore outlive it. On success failure
// is left untouched. The library solvers create just their context and vector here, so a refusal
// during later setup shows up as a false return from Start.
std::unique_ptr<Integrator> MakeIntegrator(const SimSettings& settings, OdeSystem& system,
                                           double span, std::string& failure) {
  switch (settings.solver) {
    case Solver::kList:
      break;
    case Solver::kEuler:
    case Solver::kRk4: {
      const double step = std::abs(settings.step_time);
      std::int64_t substeps = 1;
      if (std::isfinite(settings.max_step) && step > settings.max_step) {
        // An output step of 0.1 with a maximum of 0.03 gives 3.33, rounded up to 4 substeps of
        // 0.025.
        substeps = static_cast<std::int64_t>(std::ceil(step / settings.max_step));
        // Rounding may ask for one more than the limit needs.
        if (substeps > 1 && step / static_cast<double>(substeps - 1) <= settings.max_step) {
          --substeps;
        }
      }
      return std::make_unique<FixedStep>(system, settings.solver == Solver::kRk4, substeps);
    }
    case Solver::kDopri45:
    case Solver::kBdf: {
      std::unique_ptr<LibrarySolver> solver;
      if (settings.solver == Solver::kDopri45) {
        solver = std::make_unique<DormandPrince>(system, settings, span);
      } else {
        solver = std::make_unique<Bdf>(system, settings, span);
      }
      // Leaving the switch destroys the half-built solver and ends in the same failure text that
      // kList gets.
      if (!solver->ok()) break;
      return solver;
    }
  }
  failure = "求解器无法创建";
  return nullptr;
}

}  // namespace tarn
