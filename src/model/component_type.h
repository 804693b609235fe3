#pragma once

#include <cstdint>

namespace tarn {

// Kind codes of blocks; any code not listed is a block backed by a user library.
enum ComponentType : std::int32_t {
  kTypeClock = 100,
  kTypeSine = 101,
  kTypeCosine = 102,
  kTypeConstant = 103,
  kTypeStep = 104,
  kTypeSum = 201,
  kTypeProduct = 202,
  kTypeReciprocal = 203,
  kTypeFileOutput = 301,
  kTypeMonitor = 302,
  // The first of the codes kept for new built-in kinds (kFirstReservedKindCode).
  kTypeIntegrator = 10000,
  kTypeTransferFunction = 10001,
  kTypeStateSpace = 10002,
  kTypeFirstOrderLag = 10003,
  kTypePid = 10004,
  kTypeUnitDelay = 10005,
  kTypeZeroOrderHold = 10006,
};

// Variable type codes: only "double" is computed with.
enum VariableType : std::int32_t {
  kVariableDouble = 1001,
  kVariableOther = 1010,
};

}  // namespace tarn
