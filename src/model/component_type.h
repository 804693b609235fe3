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
  kTypeRamp = 10007,
  kTypePulseGenerator = 10008,
  kTypeSquareWave = 10009,
  kTypeChirp = 10010,
  kTypeRandomNumber = 10011,
  kTypeDataFile = 10012,
  kTypeGain = 10013,
  kTypeDivide = 10014,
  kTypeMathFunction = 10015,
  kTypeExpression = 10016,
  kTypeMinMax = 10017,
  kTypeSaturation = 10018,
  kTypeDeadZone = 10019,
  kTypeRateLimiter = 10020,
  kTypeRelay = 10021,
  kTypeQuantizer = 10022,
  kTypeLookup1D = 10023,
  kTypeCompare = 10024,
  kTypeLogic = 10025,
  kTypeSwitch = 10026,
  kTypeDerivative = 10027,
  kTypeTransportDelay = 10028,
  kTypeDiscreteTransferFunction = 10029,
  kTypeDiscreteIntegrator = 10030,
  kTypeDiscreteStateSpace = 10031,
  kTypeXYPlot = 10032,
};

// Variable type codes: only "double" is computed with.
enum VariableType : std::int32_t {
  kVariableDouble = 1001,
  kVariableOther = 1010,
};

}  // namespace tarn
