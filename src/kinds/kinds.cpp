/*
 * Holds the one table of built-in kinds and answers lookups by code, by id and by group. The table
 * is a compile-time array of pointers, so callers get pointers to the shared descriptions, not
 * copies. Searches run from the front, and the table's order also sets the order of the groups and
 * of the kinds within them.
 */
#include "kinds.h"

#include <algorithm>
#include <array>

#include "tarn_continuous.h"
#include "tarn_data_file.h"
#include "tarn_delays.h"
#include "tarn_discrete.h"
#include "tarn_linear.h"
#include "tarn_logic.h"
#include "tarn_math.h"
#include "tarn_math_functions.h"
#include "tarn_nonlinear.h"
#include "tarn_output_filer.h"
#include "tarn_output_monitor.h"
#include "tarn_output_xyplot.h"
#include "tarn_signal_sources.h"
#include "tarn_sources.h"

namespace tarn {

namespace {

// A new kind is one file with its class and description, and one line here.
// clang-format off
constexpr std::array kKinds{
    // 信号源
    &kClockKind, &kSineKind, &kCosineKind, &kConstantKind, &kStepKind, &kRampKind,
    &kPulseGeneratorKind, &kSquareWaveKind, &kChirpKind, &kRandomNumberKind, &kDataFileKind,
    // 数学运算
    &kSumKind, &kProductKind, &kReciprocalKind, &kGainKind, &kDivideKind, &kMathFunctionKind,
    &kExpressionKind, &kMinMaxKind,
    // 非线性
    &kSaturationKind, &kDeadZoneKind, &kRateLimiterKind, &kRelayKind, &kQuantizerKind,
    &kLookup1DKind,
    // 逻辑与判断
    &kCompareKind, &kLogicKind, &kSwitchKind,
    // 连续系统
    &kIntegratorKind, &kTransferFunctionKind, &kStateSpaceKind, &kFirstOrderLagKind, &kPidKind,
    &kDerivativeKind, &kTransportDelayKind,
    // 离散系统
    &kUnitDelayKind, &kZeroOrderHoldKind, &kDiscreteTransferFunctionKind, &kDiscreteIntegratorKind,
    &kDiscreteStateSpaceKind,
    // 输出
    &kFileOutputKind, &kMonitorKind, &kXYPlotKind,
};
// clang-format on

}  // namespace

std::span<const KindDescription* const> Kinds() {
  return kKinds;
}

const KindDescription* FindKind(std::int32_t code, std::string_view dll_path) {
  // A reserved code with a library path belongs to a user library, so no built-in kind may claim
  // it, and CreateBlock then makes a Tarn_user_block. Without a path the same code goes on to the
  // search.
  if (IsReservedKindCode(code) && !dll_path.empty()) return nullptr;
  for (const KindDescription* kind : kKinds) {
    if (kind->code == code) return kind;
  }
  return nullptr;
}

const KindDescription* FindKindById(std::string_view id) {
  for (const KindDescription* kind : kKinds) {
    if (kind->id == id) return kind;
  }
  return nullptr;
}

std::vector<KindGroup> KindGroups() {
  std::vector<KindGroup> groups;
  for (const KindDescription* kind : kKinds) {
    // Groups are matched by name, so a kind listed apart from its group still joins it, and a
    // group stands where its first kind does.
    const auto group = std::find_if(groups.begin(), groups.end(),
                                    [&](const KindGroup& g) { return g.name == kind->group; });
    if (group != groups.end()) {
      group->kinds.push_back(kind);
    } else {
      groups.push_back({kind->group, {kind}});
    }
  }
  return groups;
}

}  // namespace tarn
