/*
 * Builds the reference text in one buffer: block "A" and variable "x" give "A.x".
 */
#include "port_reference.h"

namespace tarn {

std::string PortReference(std::string_view block_name, std::string_view variable_name) {
  std::string out;
  out.reserve(block_name.size() + 1 + variable_name.size());
  out += block_name;
  out += '.';
  out += variable_name;
  return out;
}

}  // namespace tarn
