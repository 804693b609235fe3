/*
 * Source blocks that write one value to their first output at each step: the time, a constant or a
 * level that changes at T. Editing changes the parameters only when the frontend returns a result.
 */
#include "tarn_sources.h"

#include "frontend.h"

namespace tarn {

int EditWaveSettings(Frontend& frontend, std::int32_t type, double& A, double& B, double& C) {
  if (const auto result = frontend.EditSinCos({type, A, B, C})) {
    A = result->A;
    B = result->B;
    C = result->C;
  }
  return 1;
}

int Tarn_source_clock::Step(double time, double, double*, double* outputs_array) {
  outputs_array[0] = time;
  return 1;
}

int Tarn_source_const::Step(double, double, double*, double* outputs_array) {
  outputs_array[0] = value;
  return 1;
}

int Tarn_source_const::EditProperties(Frontend& frontend) {
  if (const auto result = frontend.EditConst(value)) value = *result;
  return 1;
}

int Tarn_source_step::Step(double time, double, double*, double* outputs_array) {
  // T itself belongs to the later level: with T = 1, time 0.5 gives A and time 1 gives B.
  outputs_array[0] = time < T ? A : B;
  return 1;
}

int Tarn_source_step::EditProperties(Frontend& frontend) {
  if (const auto result = frontend.EditStep({T, A, B})) {
    T = result->T;
    A = result->A;
    B = result->B;
  }
  return 1;
}

}  // namespace tarn
