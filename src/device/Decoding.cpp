#include "device/Decoding.h"

#include "device/RegisterMap.h"

namespace device {

void byte_to_Integer(float& Nums, std::uint8_t a, std::uint8_t B) {
  int v = a * 256 + B;
  if (v > 32767) v -= 65536;
  Nums = static_cast<float>(v);
}

void type_to_ListIndex(std::uint8_t intype, std::int16_t& outData) {
  outData = -1;
  for (int index = 0; index < registers::kSensorTypeCount; ++index) {
    if (registers::kSensorTypeCodes[index] == intype) {
      outData = static_cast<std::int16_t>(index);
      return;
    }
  }
}

void ListIndex_to_type(std::uint8_t intype, std::uint8_t& outData) {
  if (intype < registers::kSensorTypeCount) outData = registers::kSensorTypeCodes[intype];
}

}  // namespace device
