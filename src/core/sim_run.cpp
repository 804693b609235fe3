/*
 * Takes an engine through Init, Run and Finish, stopping at the first that returns 0; each path
 * calls EndRun once, before a failure message is shown or the outcome returned.
 */
#include "sim_run.h"

namespace tarn {

RunOutcome RunSimulation(SimEngine& engine, const SimSettings& settings,
                         const RunContext& context) {
  Frontend& frontend = context.frontend;
  if (engine.Init(context, settings.start_time, settings.end_time, settings.step_time) == 0) {
    engine.EndRun();
    frontend.ShowMessage("仿真初始化失败");
    return RunOutcome::InitFailed;
  }
  if (engine.Run() == 0) {
    engine.EndRun();
    frontend.ShowMessage("仿真运行失败");
    return RunOutcome::RunFailed;
  }
  const int finished = engine.Finish();
  engine.EndRun();
  if (finished == 0) {
    frontend.ShowMessage("仿真后处理失败");
    return RunOutcome::FinishFailed;
  }
  return RunOutcome::Complete;
}

}  // namespace tarn
