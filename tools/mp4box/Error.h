#pragma once

#include <stdexcept>
#include <string>

namespace mp4box {

// A refusal or failure of the tool: its message (UTF-8, Spanish) is what the user reads.
class ErrorMp4Box : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The message of an FFmpeg error code.
std::string TextoErrorFfmpeg(int codigo);

} // namespace mp4box
