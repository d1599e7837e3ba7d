// The configuration file's reader: any bytes. What it reads, written back
// (indented, as saved, and compact, as sent), reads again to the same value.

#include "config/app_config.h"
#include "fuzz_support.h"

using namespace velmaro;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  auto config = app_config_from_json(fuzz_text(data, size));
  if (!config) return 0;
  for (const std::string& text : {app_config_to_pretty_json(config.value()), app_config_to_json(config.value())}) {
    auto again = app_config_from_json(text);
    FUZZ_CHECK(again.ok(), "a configuration written by the program does not read back");
    FUZZ_CHECK(again.value() == config.value(), "a configuration reads back different");
  }
  return 0;
}
