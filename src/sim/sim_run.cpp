#include "sim_run.h"

#include <new>

namespace tarn {

namespace {

RunOutcome OutOfMemory(SimEngine& engine, Frontend& frontend, RunOutcome outcome) {
  engine.EndRun();
  frontend.ShowMessage(kOutOfMemoryMessage);
  return outcome;
}

}  // namespace

RunOutcome RunSimulation(SimEngine& engine, const SimSettings& settings,
                         const RunContext& context) {
  Frontend& frontend = context.frontend;
  try {
    if (engine.Init(context, settings) == 0) {
      engine.EndRun();
      frontend.ShowMessage("仿真初始化失败");
      return RunOutcome::InitFailed;
    }
  } catch (const std::bad_alloc&) {
    return OutOfMemory(engine, frontend, RunOutcome::InitFailed);
  }
  try {
    if (engine.Run() == 0) {
      engine.EndRun();
      frontend.ShowMessage("仿真运行失败");
      return RunOutcome::RunFailed;
    }
  } catch (const std::bad_alloc&) {
    // Run allocates nothing before it reports the start, and reports the end only when it
    // returns, so the frontend's progress display is closed here.
    frontend.OnRunEnd();
    return OutOfMemory(engine, frontend, RunOutcome::RunFailed);
  }
  int finished = 0;
  try {
    finished = engine.Finish();
  } catch (const std::bad_alloc&) {
    return OutOfMemory(engine, frontend, RunOutcome::FinishFailed);
  }
  engine.EndRun();
  if (finished == 0) {
    frontend.ShowMessage("仿真后处理失败");
    return RunOutcome::FinishFailed;
  }
  return RunOutcome::Complete;
}

}  // namespace tarn
