// The metadata keys a packet keeps in its own properties (when it was handed on and which
// connector reported it first), and the keys a comment packet adds to its description. The keys
// shared with frame descriptions ("frame.data", "frame.size", "frame.protocol", "frame.name") are
// those of frame/FrameKeys.h.
#pragma once

#include <string>

namespace vormek::connector::keys {

inline const std::string FrameTimestamp = "frame.timestamp";
inline const std::string FrameConnectorDescription = "frame.connector_description";
inline const std::string TagTelegram = "qcl.telegram";
inline const std::string TagLevel = "level";

}  // namespace vormek::connector::keys
