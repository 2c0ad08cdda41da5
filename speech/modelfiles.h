#pragma once

#include <string>

namespace tarvelin {

// Cheap checks that keep files which are plainly not models away from the
// runtime: ONNX Runtime and sherpa-onnx stop the whole process on a corrupt
// model or token list instead of reporting an error.

// True when the file is a complete ONNX model: its top-level protobuf fields
// cover the file exactly and include the graph.
bool LooksLikeOnnxModel(const std::string &path);

// True when the file is a non-empty token list whose lines end in a numeric id.
bool LooksLikeTokenList(const std::string &path);

} // namespace tarvelin
