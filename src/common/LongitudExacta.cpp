#include "common/LongitudExacta.h"

#include <string_view>

// Compares whole names between commas, so "mov,mp4" matches at "mov" but "movie" does not.
bool LongitudExacta(const char *formatos) {
  if (!formatos)
    return false;
  std::string_view resto(formatos);
  while (!resto.empty()) {
    const std::size_t coma = resto.find(',');
    // Without a comma, coma is npos and substr takes all that remains.
    const std::string_view nombre = resto.substr(0, coma);
    if (nombre == "mov" || nombre == "wav" || nombre == "w64" || nombre == "aiff" ||
        nombre == "flac")
      return true;
    if (coma == std::string_view::npos)
      break;
    resto.remove_prefix(coma + 1);
  }
  return false;
}
